// The editor windows as a screen reader meets them: each window, opened by
// the main window's command, walked from the window down; no control the
// operator works with is read by its kind alone ("edit", "list", "button").
#include "AccessibleWalk.h"
#include "EditorFixture.h"
#include "fMain.h"

#include <QAction>
#include <QTest>

#include <functional>

namespace {

struct Window {
    const char* name;
    std::function<void(TFmMain&)> open;
    // Names the walk must hear on showing controls: the labelled fields, and
    // those without a label named for what they do or hold.
    QStringList heard;
};

const Window kWindows[] = {
    {"cashiers",
     [](TFmMain& m) { m.cmUsers->trigger(); },
     {"Кассиры", "Имя:", "ШК:", "Пароль:", "Сменить", "Автостарт (S):", "Применить"}},
    {"departments",
     [](TFmMain& m) { m.cmDepts->trigger(); },
     {"Отделы", "Название:", "Налог:", "Разрядность:"}},
    {"taxes",
     [](TFmMain& m) { m.cmTaxes->trigger(); },
     {"Налоги", "Название:", "Ставка:", "Калькулятор", "включенный"}},
    {"texts",
     [](TFmMain& m) { m.cmTexts->trigger(); },
     {"ИНН предприятия:", "Наименование предприятия, строка 1", "Адрес предприятия, строка 5",
      "Заголовок чека, строка 1", "Подвал чека, строка 6", "Очистить"}},
    {"limits",
     [](TFmMain& m) { m.cmLimits->trigger(); },
     {"Количество отделов:", "Отдел по умолчанию:", "Максимальная цена:", "Максим. внесение:",
      "Максим. кол-во:", "Калькулятор", "Закрыть"}},
    {"network",
     [](TFmMain& m) { m.cmNetwork->trigger(); },
     {"IP адрес:", "Маска подсети:", "Шлюз:", "Адрес DNS сервера:"}},
    {"macros", [](TFmMain& m) { m.N6Click(); }, {"Макрос", "Ошибки нажатий", "Send"}},
};

class AccessibilityTest : public EditorTest {};

TEST_F(AccessibilityTest, EveryShowingControlOfEveryEditorHasAName) {
    TFmMain main;
    for (const Window& w : kWindows) {
        SCOPED_TRACE(w.name);
        shownForms.clear();
        std::vector<TAccessibleNode> nodes;
        QStringList nameless;
        onShown = [&](QDialog& form) {
            form.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
            nodes = WalkAccessible(&form);
            nameless = NamelessControls(&form);
        };
        w.open(main);
        ASSERT_EQ(shownForms.size(), 1u) << Messages().join(u'\n').toStdString();
        EXPECT_TRUE(nameless.isEmpty()) << nameless.join(u'\n').toStdString();
        QStringList named;
        for (const TAccessibleNode& n : nodes)
            if (n.showing && IsInteractiveRole(n.role))
                named << n.name;
        for (const QString& name : w.heard)
            EXPECT_TRUE(named.contains(name)) << name.toStdString();
    }
    EXPECT_TRUE(rec->shown.empty()) << Messages().join(u'\n').toStdString();
}

} // namespace
