/*
 * Tests the main window TFmMain and the settings window TFmParams, each built over a config.ini in
 * the test's own temporary folder. They cover what the windows show, the goods grid's fields and
 * columns, the menu layout, the grid's Russian texts, and accessible names across grid states.
 * They also check how commands and refused cell edits behave. Before any window exists, the
 * fixture points the settings at that file and resets the global device address and port. It
 * destroys the window before pointing the settings away again. A MessageRecorder made with the
 * fixture lets tests check whether no message, or exactly one, was shown.
 */
#include "AccessibleWalk.h"
#include "DataSet.h"
#include "MessageRecorder.h"
#include "cxGrid.h"
#include "cxResourceStrings.h"
#include "fMain.h"
#include "fParams.h"
#include "uParams.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A main window over a config.ini of the test's own (never connected to).
class MainWindowTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Made with the fixture, before any window exists; tests read its shown list.
    std::unique_ptr<MessageRecorder> rec = std::make_unique<MessageRecorder>();
    // Empty until create(); held here so TearDown can destroy the window at a known point.
    std::unique_ptr<TFmMain> form;

    void SetUp() override {
        // DeviceAddress and DevicePort are globals shared by all tests, so each test starts from
        // the defaults instead of what an earlier one read.
        SetParamsFile(dir.filePath(QStringLiteral("config.ini")));
        DeviceAddress = kDefaultDeviceAddress;
        DevicePort = kDefaultDevicePort;
    }
    void TearDown() override {
        // The window goes first, while the settings still point at this test's file. Then the path
        // is cleared so no later code uses a folder about to be removed with dir.
        form.reset();
        SetParamsFile(QString());
    }
    TFmMain& create() {
        // The new window is built before any earlier one is destroyed by the assignment.
        form = std::make_unique<TFmMain>();
        return *form;
    }
};

TEST_F(MainWindowTest, FreshStartShowsAnEmptyWindow) {
    TFmMain& w = create();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Korvela Utility"));
    EXPECT_TRUE(w.uiInfoPanel->text().isEmpty());
    EXPECT_TRUE(w.uiStatusPanel->text().isEmpty());
    EXPECT_TRUE(w.uiStatusBar->currentMessage().isEmpty());
    EXPECT_TRUE(w.dsMemTable->Active());
    EXPECT_EQ(w.dsMemTable->RecordCount(), 0);
    EXPECT_EQ(w.uiView->itemView()->model()->rowCount(), 0);
    EXPECT_EQ(w.uiView->noDataText(), QStringLiteral("Нет данных для показа"));
    EXPECT_TRUE(w.FilePath.isEmpty());
    EXPECT_TRUE(rec->shown.empty());

    ASSERT_NE(w.GoodsFifo, nullptr);
    EXPECT_EQ(zt_buf_getused(w.GoodsFifo), 0);
    // A fresh buffer has nothing used and the full 128000 free.
    EXPECT_EQ(zt_buf_getfree(w.GoodsFifo), 128000);
}

TEST_F(MainWindowTest, SizesOfTheWindowAndItsPanels) {
    TFmMain& w = create();
    w.show();
    EXPECT_EQ(w.centralWidget()->width(), 617);
    // The window's client height counts the status bar: 434 is the central widget's height plus
    // 19.
    EXPECT_EQ(w.centralWidget()->height() + w.uiStatusBar->height(), 434);
    EXPECT_EQ(w.uiInfoPanel->height(), 41);
    EXPECT_EQ(w.uiStatusBar->height(), 19);
    EXPECT_EQ(w.uiStatusPanel->width(), 100);
    // The info panel sits above the grid.
    EXPECT_LT(w.uiInfoPanel->geometry().bottom(), w.uiGrid->geometry().top());
}

TEST_F(MainWindowTest, GoodsTableHasItsFieldsAndColumns) {
    TFmMain& w = create();
    const struct {
        const char* field;
        const char* caption;
        int expectedColumn;
        // A pointer to the int member holding that field's column index, read below as
        // w.*f.position.
        int TFmMain::*position;
    } fields[] = {
        {"INTCODE", "Вн. код", 0, &TFmMain::ColIntCode},
        {"NAME", "Наименование", 1, &TFmMain::ColName},
        {"BARCODE", "Штрихкод", 2, &TFmMain::ColBarcode},
        {"DEPT", "Отдел", 3, &TFmMain::ColDept},
        {"PRICE", "Цена", 4, &TFmMain::ColPrice},
    };
    for (const auto& f : fields) {
        // The column index members must follow the table's order, 0 through 4.
        EXPECT_EQ(w.*f.position, f.expectedColumn) << f.field;
        TcxGridColumn* column = w.uiView->columnByFieldName(QString::fromLatin1(f.field));
        ASSERT_NE(column, nullptr) << f.field;
        EXPECT_EQ(column->caption(), QString::fromUtf8(f.caption)) << f.field;
        EXPECT_TRUE(column->visible()) << f.field;
    }
    ASSERT_NE(w.dsMemTable->FindField(QStringLiteral("VALID")), nullptr);
    TcxGridColumn* valid = w.uiView->columnByFieldName(QStringLiteral("VALID"));
    // VALID is in the data set but must not appear as a visible column: either there is none or it
    // is hidden.
    EXPECT_TRUE(valid == nullptr || !valid->visible());
}

TEST_F(MainWindowTest, FormCreateReadsTheSettings) {
    QFile ini(dir.filePath(QStringLiteral("config.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // Written before create(), so only the window's construction can have read these values.
    ini.write("[device]\naddress=127.0.0.1\nport=5000\n");
    ini.close();
    create();
    EXPECT_EQ(DeviceAddress, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(DevicePort, 5000);
}

TEST_F(MainWindowTest, CaptionNamesTheGoodsFile) {
    TFmMain& w = create();
    // One path is plain and one has Cyrillic letters and a blank, both shown unchanged inside the
    // brackets.
    for (const char* path : {"/home/operator/goods.csv", "/tmp/товары 2.csv"}) {
        w.FilePath = QString::fromUtf8(path);
        w.UpdateCaption();
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Korvela Utility [") + QString::fromUtf8(path) +
                                       QStringLiteral("]"));
    }
}

// A screen reader walking the main window from the top, in each state of
// the goods grid, meets no control it can call only by its kind, and hears
// the grid as the goods.
TEST_F(MainWindowTest, EveryShowingControlHasANameInEveryGridState) {
    TFmMain& w = create();
    w.show();
    // Waiting until the window is active makes focus, and so the editor check below, real.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    TcxGridTableView* view = w.uiView;
    struct State {
        const char* name;
        std::function<void()> enter;
    };
    // The states run in order and each builds on the one before. The rows from "plain" stay, and
    // the editor opens after the new row is dropped.
    const State states[] = {
        {"empty", [] {}},
        {"plain",
         [&] {
             w.dsMemTable->AppendRecord(
                 {1, QStringLiteral("Хлеб"), QStringLiteral("4600000000013"), 1, 25.5});
             // The second row has no barcode, so the non-blank filter in a later state has a row
             // to hide.
             w.dsMemTable->AppendRecord({2, QStringLiteral("Молоко"), QVariant(), 2, 60.0});
         }},
        {"new row",
         [&] {
             // Down from the last row opens a new one.
             QTreeView* tree = view->treeView();
             tree->setCurrentIndex(tree->model()->index(1, w.ColName));
             QTest::keyClick(tree, Qt::Key_Down);
             // A nonnegative newRow means the key opened a new row.
             EXPECT_GE(w.dsDataSource->newRow(), 0);
         }},
        {"open editor",
         [&] {
             QTest::keyClick(view->treeView(), Qt::Key_Escape); // the new row goes
             view->treeView()->setCurrentIndex(view->treeView()->model()->index(0, w.ColPrice));
             QTest::keyClick(view->treeView(), Qt::Key_F2);
         }},
        {"sorted",
         [&] {
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); // the editor closes
             view->sortByColumn(w.ColPrice, Qt::DescendingOrder);
         }},
        {"filtered", [&] { view->chooseFilterDropDownItem(w.ColBarcode, 3); }}, // (Непустые)
        {"grouped", [&] { view->groupByColumn(w.ColDept); }},
    };
    for (const State& state : states) {
        SCOPED_TRACE(state.name);
        state.enter();
        // Pending events run first, so the walk sees the grid as this state left it.
        QApplication::processEvents();
        const QStringList nameless = NamelessControls(&w);
        EXPECT_TRUE(nameless.isEmpty()) << nameless.join(u'\n').toStdString();
        bool grid = false;
        for (const TAccessibleNode& n : WalkAccessible(&w))
            grid = grid || (n.showing && n.object == view->itemView() &&
                            n.name == QStringLiteral("Товары"));
        EXPECT_TRUE(grid) << "the goods grid is heard by its name";
        // Only in this state does a cell editor hold the focus.
        if (std::string(state.name) == "open editor") {
            // A screen reader meets the cell's editor as it takes the focus.
            QAccessibleInterface* editor =
                QAccessible::queryAccessibleInterface(QApplication::focusWidget());
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(editor->role(), QAccessible::EditableText);
            EXPECT_EQ(editor->text(QAccessible::Name), QStringLiteral("Цена"));
        }
    }
    // Destroying the window with its grid grouped is a fault of its own
    // (the group box reads a column that is gone); it is not tried here.
    view->clearGrouping();
}

// The settings window: the address editor's four fields are named, each for
// its byte, and the port by its label.
TEST_F(MainWindowTest, SettingsWindowNamesTheAddressBytes) {
    // No parent, so the window is tested on its own and destroyed at the end of the test.
    TFmParams params(nullptr);
    params.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&params));
    const QStringList nameless = NamelessControls(&params);
    EXPECT_TRUE(nameless.isEmpty()) << nameless.join(u'\n').toStdString();
    QStringList heard;
    // Only showing editable fields are kept, in walk order: the four address bytes, then the port.
    for (const TAccessibleNode& n : WalkAccessible(&params))
        if (n.showing && n.role == QAccessible::EditableText)
            heard << n.name;
    EXPECT_EQ(heard, (QStringList{"IP-адрес, байт 1", "IP-адрес, байт 2", "IP-адрес, байт 3",
                                  "IP-адрес, байт 4", "Порт:"}));
}

TEST_F(MainWindowTest, MainMenuHasEveryCommand) {
    TFmMain& w = create();
    struct Item {
        const char* menu; // object name of the menu, "" for the menu bar itself
        const char* menuCaption;
        const char* name;
        const char* caption;
    };
    const Item items[] = {
        {"N1", "Файл", "cmOpenFile", "Открыть"},
        {"N1", "Файл", "cmSaveFile", "Сохранить"},
        {"N1", "Файл", "cmSaveFileAs", "Сохранить как..."},
        {"N1", "Файл", "N2", ""},
        {"N1", "Файл", "cmExit", "Выход"},
        {"N3", "ККМ", "cmDownload", "Загрузить из ККМ"},
        {"N3", "ККМ", "cmUpload", "Выгрузить в ККМ"},
        {"N5", "Дополнительно", "cmUsers", "Кассиры"},
        {"N5", "Дополнительно", "cmDepts", "Отделы"},
        {"N5", "Дополнительно", "cmTaxes", "Налоги"},
        {"N5", "Дополнительно", "cmTexts", "Тексты"},
        {"N5", "Дополнительно", "cmLimits", "Ограничения"},
        {"N5", "Дополнительно", "cmNetwork", "Локальная сеть"},
        {"", "", "cmParams", "Настройки"},
        {"N6", "Журналы", "cmShiftLog", "Смены"},
    };
    // The menu bar in order: four menus and the settings command.
    QStringList bar;
    // The top-level actions in order; "Настройки" is a plain command on the bar, not a menu.
    for (QAction* a : w.uiMainMenu->actions())
        bar << a->text();
    EXPECT_EQ(bar, (QStringList{QStringLiteral("Файл"), QStringLiteral("ККМ"),
                                QStringLiteral("Дополнительно"), QStringLiteral("Настройки"),
                                QStringLiteral("Журналы")}));
    EXPECT_EQ(w.uiMainMenu->objectName(), QStringLiteral("uiMainMenu"));

    // Each menu's items in order, with their object names.
    std::map<std::string, QStringList> expectedNames;
    for (const Item& item : items) {
        // An empty menu name means the item sits on the bar itself and has no submenu.
        if (item.menu[0] == '\0') {
            QAction* a = w.uiMainMenu->findChild<QAction*>(QString::fromLatin1(item.name));
            ASSERT_NE(a, nullptr) << item.name;
            EXPECT_EQ(a->menu(), nullptr);
            EXPECT_EQ(a->text(), QString::fromUtf8(item.caption));
            continue;
        }
        // Names are gathered per menu in table order, for the order check below.
        expectedNames[item.menu] << QString::fromLatin1(item.name);
        QMenu* menu = w.findChild<QMenu*>(QString::fromLatin1(item.menu));
        ASSERT_NE(menu, nullptr) << item.menu;
        EXPECT_EQ(menu->title(), QString::fromUtf8(item.menuCaption)) << item.menu;
        QAction* a = nullptr;
        // The loop keeps the last action with that name, so a duplicate name would still find one.
        for (QAction* candidate : menu->actions())
            if (candidate->objectName() == QLatin1String(item.name))
                a = candidate;
        ASSERT_NE(a, nullptr) << item.name;
        EXPECT_EQ(a->text(), QString::fromUtf8(item.caption)) << item.name;
        // N2 has an empty caption and must be a separator; every other item must not be.
        EXPECT_EQ(a->isSeparator(), item.caption[0] == '\0') << item.name;
    }
    for (const auto& [menuName, names] : expectedNames) {
        QStringList got;
        // Each menu must hold exactly the listed items in that order, nothing more.
        for (QAction* a : w.findChild<QMenu*>(QString::fromStdString(menuName))->actions())
            got << a->objectName();
        EXPECT_EQ(got, names) << menuName;
    }
}

// The texts LocalizeGrid must give, where they are the program's own.
TEST_F(MainWindowTest, LocalizeGridPutsEveryGridTextIntoRussian) {
    // Every text is cleared to a null string first, so any text present after create() was set by
    // the window's construction.
    for (TcxResourceString* rs : cxAllResourceStrings())
        cxSetResourceString(rs, QString());
    TFmMain& w = create();

    // A sample of the texts, each checked word for word.
    const std::pair<TcxResourceString*, const char*> telling[] = {
        {&scxGridGroupByBoxCaption, "Перенесите заголовок колонки сюда для группировки по колонке"},
        {&scxGridNoDataInfoText, "Нет данных для показа"},
        {&scxGridFilterCustomizeButtonCaption, "Настройка..."},
        {&cxSFilterOperatorEqual, "равно"},
        {&cxSFilterOperatorLike, "как"},
        {&cxSFilterOperatorInList, "входит в"},
        {&cxSFilterBlankCaption, "пусто"},
        {&cxSFilterOperatorIsNull, "пусто"},
        {&cxSFilterBoxBlanksCaption, "(Пустые)"},
        {&cxSFilterAddCondition, "Добавить &_условие"},
        {&cxSFilterFooterAddCondition, "нажмиет кнопку чтобы добавить новое условие"},
        {&cxSFilterControlDialogNewFile, "новый_фильтр.flt"},
        {&cxSFilterControlDialogFileExt, "flt"},
        {&cxSFilterControlDialogFileFilter, "Фильтры (*.flt)|*.flt"},
        {&cxSGridCountMenuItem, "Количество строк"},
        {&cxSGridMaxMenuItem, "Максимальная велична"},
        {&cxSGridNone, "Не определять"},
        {&cxSGridSortColumnAsc, "Сортировать по возрастанию"},
        {&cxSFilterBoxAllCaption, "(Все)"},
        {&cxSFilterBoxCustomCaption, "(Настройка...)"},
        {&cxSFilterBoxNonBlanksCaption, "(Непустые)"},
        {&cxSFilterDialogOperationAnd, "И"},
        {&cxSFilterDialogOperationOr, "ИЛИ"},
    };
    for (const auto& [rs, text] : telling)
        EXPECT_EQ(cxGetResourceString(rs), QString::fromUtf8(text)) << rs->identifier;

    // Every one of the 96 texts was replaced, and no English word is left.
    ASSERT_EQ(cxAllResourceStrings().size(), 96u);
    const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{2,}"));
    for (const TcxResourceString* rs : cxAllResourceStrings()) {
        // A null text would mean the construction left this resource as it was cleared.
        EXPECT_FALSE(rs->text.isNull()) << rs->identifier;
        QString shown = cxGetResourceString(rs);
        // The filter file extension is the one Latin word allowed.
        shown.remove(QStringLiteral("flt"));
        // Two or more Latin letters in a row count as an English word; a single letter or a symbol
        // does not.
        EXPECT_FALSE(shown.contains(latinWord)) << rs->identifier << ": " << shown.toStdString();
    }
    // The view reads its texts when it shows them.
    EXPECT_EQ(w.uiView->noDataText(), QStringLiteral("Нет данных для показа"));
}

// A text the table refuses while the operator edits a cell is shown in the
// exception box; the cell keeps its value and the window goes on.
TEST_F(MainWindowTest, RefusedCellEntryEndsInTheExceptionBox) {
    TFmMain& w = create();
    // The handler refuses any text whose number is zero or less, which includes text that is not a
    // number.
    w.dsMemTableINTCODE->OnSetText = [](TField& field, const QString& text) {
        if (text.toInt() <= 0)
            throw Exception(QStringLiteral("Некорректное значение поля <Вн.код>"));
        field.SetAsInteger(text.toInt());
    };
    w.dsMemTable->Append();
    w.dsMemTableINTCODE->SetAsInteger(7);
    // One posted record with code 7 gives the cell a value to keep or replace.
    w.dsMemTable->Post();

    QAbstractItemView* view = w.uiView->itemView();
    const QModelIndex cell = view->model()->index(0, w.ColIntCode);
    QLineEdit editor;
    // "0" is refused, then "12" is accepted into the same cell.
    for (const char* typed : {"0", "12"}) {
        editor.setText(QString::fromLatin1(typed));
        // The delegate writes straight into the model, the same write a closing cell editor makes.
        view->itemDelegate()->setModelData(&editor, view->model(), cell);
    }
    // Shown once the view is done with its editor, not inside the write.
    EXPECT_TRUE(rec->shown.empty());
    QCoreApplication::processEvents();
    // Only the refusal is shown; the accepted "12" adds no message.
    ASSERT_EQ(rec->shown.size(), 1u);
    EXPECT_EQ(rec->shown[0].kind, TMessageRequest::Kind::Exception);
    EXPECT_EQ(rec->shown[0].icon, TMessageIcon::Critical);
    EXPECT_EQ(rec->shown[0].text, QStringLiteral("Некорректное значение поля <Вн.код>"));
    w.dsMemTable->First();
    // The refused "0" never replaced the value, and "12" then did.
    EXPECT_EQ(w.dsMemTableINTCODE->AsInteger(), 12);
}

TEST_F(MainWindowTest, ExitClosesWithoutAsking) {
    TFmMain& w = create();
    w.dsMemTable->Append();
    w.dsMemTableNAME->SetAsString(QStringLiteral("Хлеб"));
    // A posted record is the case where a window might ask before closing; this one must not.
    w.dsMemTable->Post();
    w.show();
    ASSERT_TRUE(w.isVisible());
    w.cmExit->trigger();
    EXPECT_FALSE(w.isVisible());
    // No message of any kind was shown on exit.
    EXPECT_TRUE(rec->shown.empty());
}

// "Настройки" opens the settings window modally over the main window and
// destroys it when it closes.
TEST_F(MainWindowTest, SettingsCommandOpensTheSettingsWindow) {
    TFmMain& w = create();
    w.show();
    QPointer<TFmParams> seen;
    QWidget* owner = nullptr;
    // The timer fires only once an event loop runs, which here is the settings window's modal
    // loop. Closing whatever modal it finds lets trigger return even when the check fails.
    QTimer::singleShot(0, [&] {
        seen = qobject_cast<TFmParams*>(QApplication::activeModalWidget());
        if (seen) {
            owner = seen->parentWidget();
            seen->uiCloseBtn->click();
        } else if (QWidget* other = QApplication::activeModalWidget()) {
            other->close();
        }
    });
    w.cmParams->trigger();
    // The settings window's parent is the main window.
    EXPECT_EQ(owner, &w);
    // The QPointer is null only once the window has been deleted, after trigger returned.
    EXPECT_TRUE(seen.isNull()) << "the window outlives its command";
    EXPECT_TRUE(rec->shown.empty());
}

} // namespace
