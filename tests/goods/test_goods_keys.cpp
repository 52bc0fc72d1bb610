// The goods grid as the operator drives it: each case is a sequence of keys,
// clicks and commands typed into the real grid (keys go to the open cell
// editor, or to the grid when none is open), and the table, the message boxes
// and the focused cell it must leave.  Message boxes behave as real modal
// ones do: they take the focus and run events while they are up.
#include "GoodsWindow.h"

#include "Dialogs.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeView>

#include <optional>
#include <string>
#include <vector>

namespace {

const QVariant kNull;
const QString kIntCodeMsg = QStringLiteral("Некорректное значение поля <Вн.код>");
const QString kDeptMsg = QStringLiteral("Некорректное значение поля <Отдел>");
const QString kPriceMsg = QStringLiteral("Некорректное значение поля <Цена>");

struct Row {
    QVariant code, name, barcode, dept, price;
};

std::string Show(const QVariant& v) {
    return v.isValid() ? v.toString().toStdString() : std::string("-");
}

std::string Show(const std::vector<Row>& rows) {
    std::string out;
    for (const Row& r : rows) {
        out += "(" + Show(r.code) + ", " + Show(r.name) + ", " + Show(r.barcode) + ", " +
               Show(r.dept) + ", " + Show(r.price) + ") ";
    }
    return out;
}

bool Same(const QVariant& a, const QVariant& b) {
    if (a.isValid() != b.isValid()) {
        return false;
    }
    return !a.isValid() || a.toString() == b.toString();
}

bool Same(const std::vector<Row>& a, const std::vector<Row>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (!Same(a[i].code, b[i].code) || !Same(a[i].name, b[i].name) ||
            !Same(a[i].barcode, b[i].barcode) || !Same(a[i].dept, b[i].dept) ||
            !Same(a[i].price, b[i].price)) {
            return false;
        }
    }
    return true;
}

struct Step {
    enum Kind {
        Click,
        ClickBelowRows,
        Key,
        Type,
        Command,
        Popup,
        Close,
        Focus,
        Filter,
        Group,
        Sort
    } kind;
    int row = -1;
    const char* field = nullptr;
    int key = 0;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
    const char* text = nullptr; // Type: UTF-8; Command: the action's name
};

Step Click(int row, const char* field) {
    return {Step::Click, row, field};
}
Step ClickBelowRows() {
    return {Step::ClickBelowRows};
}
Step Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    return {Step::Key, -1, nullptr, key, mods};
}
Step Type(const char* text) {
    return {Step::Type, -1, nullptr, 0, Qt::NoModifier, text};
}
Step Command(const char* action) {
    return {Step::Command, -1, nullptr, 0, Qt::NoModifier, action};
}
// The grid's popup menu opened by the menu key, then a click on the item.
Step Popup(const char* action) {
    return {Step::Popup, -1, nullptr, 0, Qt::NoModifier, action};
}
Step CloseWindow() {
    return {Step::Close};
}
// The focus on a table row (by its place in the table, wherever the view
// shows it) and a cell of it.
Step Focus(int row, const char* field) {
    return {Step::Focus, row, field};
}
// The column's filter drop-down item chosen, as a click on it does.
Step Filter(const char* field, int item) {
    return {Step::Filter, item, field};
}
Step Group(const char* field) {
    return {Step::Group, -1, field};
}
// A click on the column's header: sorted by it, ascending.
Step Sort(const char* field) {
    return {Step::Sort, -1, field};
}

struct KeyCase {
    std::string name;
    std::vector<Row> rows;
    std::vector<Step> steps;
    std::vector<Row> expected;
    std::vector<QString> boxes;
    // The focused cell afterwards, and the text of its open editor (none: no
    // editor may be open).
    int row;
    const char* field;
    std::optional<QString> editor;
    // Keys come faster than the event loop runs: events are run only at the end.
    bool fast = false;
    // The grid's new row afterwards (a row being typed into, not stored yet).
    int newRow = -1;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

// Warnings Qt logs while a case runs; an item view complaining about an
// editor it does not know is a fault.
std::vector<std::string>* gWarnings = nullptr;
QtMessageHandler gPreviousHandler = nullptr;

void CollectWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (gWarnings != nullptr && type != QtDebugMsg && type != QtInfoMsg &&
        text.contains(QStringLiteral("editor"), Qt::CaseInsensitive)) {
        gWarnings->push_back(text.toStdString());
    }
    if (gPreviousHandler != nullptr) {
        gPreviousHandler(type, context, text);
    }
}

class GridKeys : public ::testing::TestWithParam<KeyCase> {
protected:
    void SetUp() override {
        gWarnings = &warnings;
        gPreviousHandler = qInstallMessageHandler(CollectWarnings);
        previousHook = SetMessageHook([this](const TMessageRequest& r) { return ModalBox(r); });
    }
    void TearDown() override {
        SetMessageHook(std::move(previousHook));
        qInstallMessageHandler(gPreviousHandler);
        gWarnings = nullptr;
    }

    // Records the box, then does what a modal box does to the window under
    // it: takes the focus and runs events until it is answered (Yes to a
    // question).
    int ModalBox(const TMessageRequest& r) {
        boxes.push_back(r.text);
        QWidget box;
        box.setWindowModality(Qt::ApplicationModal);
        box.show();
        box.activateWindow();
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
        box.close();
        if (window != nullptr) {
            window->activateWindow();
        }
        QCoreApplication::processEvents();
        return (r.buttons & mbYes) != 0 ? mrYes : mrOk;
    }

    QTreeView* Tree() { return window->uiView->treeView(); }
    int Column(const char* field) {
        return window->uiView->columnByFieldName(QString::fromLatin1(field))->index();
    }
    QLineEdit* OpenEditor() {
        const QModelIndex current = Tree()->currentIndex();
        return current.isValid() ? qobject_cast<QLineEdit*>(Tree()->indexWidget(current)) : nullptr;
    }
    // Keys go where the operator's keys go: the open editor, else the grid.
    QWidget* KeyTarget() {
        QLineEdit* editor = OpenEditor();
        return editor != nullptr ? static_cast<QWidget*>(editor) : Tree();
    }

    void Run(const Step& s) {
        switch (s.kind) {
        case Step::Click: {
            const QModelIndex cell = Tree()->model()->index(s.row, Column(s.field));
            QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                              Tree()->visualRect(cell).center());
            break;
        }
        case Step::ClickBelowRows:
            QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                              Tree()->viewport()->rect().bottomLeft() + QPoint(20, -10));
            break;
        case Step::Key:
            QTest::keyClick(KeyTarget(), static_cast<Qt::Key>(s.key), s.mods);
            break;
        case Step::Type:
            for (const QChar c : QString::fromUtf8(s.text)) {
                QTest::keyClick(KeyTarget(), c.toLatin1());
            }
            break;
        case Step::Command: {
            auto* action = window->findChild<QAction*>(QString::fromLatin1(s.text));
            ASSERT_NE(action, nullptr) << s.text;
            action->trigger();
            break;
        }
        case Step::Popup: {
            const QRect cell = Tree()->visualRect(Tree()->currentIndex());
            QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, cell.center(),
                                      Tree()->viewport()->mapToGlobal(cell.center()));
            QApplication::sendEvent(Tree()->viewport(), &menuKey);
            QMenu* menu = window->uiTableMenu;
            ASSERT_TRUE(menu->isVisible());
            auto* action = window->findChild<QAction*>(QString::fromLatin1(s.text));
            ASSERT_NE(action, nullptr) << s.text;
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                              menu->actionGeometry(action).center());
            break;
        }
        case Step::Close:
            window->close();
            break;
        case Step::Focus:
            window->uiView->setFocusedSourceRow(s.row);
            Tree()->setCurrentIndex(Tree()->currentIndex().siblingAtColumn(Column(s.field)));
            break;
        case Step::Filter:
            window->uiView->chooseFilterDropDownItem(Column(s.field), s.row);
            break;
        case Step::Group:
            window->uiView->groupByColumn(Column(s.field));
            break;
        case Step::Sort: {
            QHeaderView* header = Tree()->header();
            const int section = Column(s.field);
            QTest::mouseClick(
                header->viewport(), Qt::LeftButton, Qt::NoModifier,
                QPoint(header->sectionViewportPosition(section) + 8, header->height() / 2));
            break;
        }
        }
    }

    // The window shown with these rows, the grid focused.
    void Open(GoodsWindow& w, const std::vector<Row>& rows) {
        window = w.window.get();
        for (const Row& r : rows) {
            w.AddRow({r.code, r.name, r.barcode, r.dept, r.price});
        }
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        Tree()->setFocus();
    }

    // The rows the grid shows: the stored ones, and a new row still being
    // typed into where it stands.
    std::vector<Row> Table(GoodsWindow& w) {
        TDataSetModel* model = w.window->dsDataSource;
        const auto value = [model](int r, const char* field) {
            return model->index(r, model->columnOf(QString::fromLatin1(field)))
                .data(TDataSetModel::ValueRole);
        };
        std::vector<Row> rows;
        for (int r = 0; r < model->rowCount(); ++r) {
            rows.push_back({value(r, "INTCODE"), value(r, "NAME"), value(r, "BARCODE"),
                            value(r, "DEPT"), value(r, "PRICE")});
        }
        return rows;
    }

    std::vector<std::string> warnings;
    std::vector<QString> boxes;
    TFmMain* window = nullptr;
    TMessageHook previousHook;
};

TEST_P(GridKeys, LeaveTheExpectedTable) {
    const KeyCase& c = GetParam();
    GoodsWindow w;
    Open(w, c.rows);
    if (HasFatalFailure()) {
        return;
    }

    for (const Step& s : c.steps) {
        Run(s);
        if (!c.fast) {
            QCoreApplication::processEvents();
        }
    }
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const std::vector<Row> table = Table(w);
    EXPECT_TRUE(Same(table, c.expected))
        << "table: " << Show(table) << "\nwanted: " << Show(c.expected);
    const QModelIndex current = Tree()->currentIndex();
    std::vector<std::string> shown, wanted;
    for (const QString& b : boxes) {
        shown.push_back(b.toStdString());
    }
    for (const QString& b : c.boxes) {
        wanted.push_back(b.toStdString());
    }
    EXPECT_EQ(shown, wanted);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->dsDataSource->newRow(), c.newRow);
    // The focused row is the highlighted one: the popup's commands act on it.
    const int focused = window->uiView->focusedSourceRow();
    if (current.isValid()) {
        EXPECT_EQ(window->uiView->selectedSourceRows(), QList<int>{focused});
    }
    EXPECT_EQ(focused, c.row);
    EXPECT_EQ(current.column(), Column(c.field));
    QLineEdit* editor = OpenEditor();
    if (c.editor) {
        ASSERT_NE(editor, nullptr) << "the cell's editor is closed";
        EXPECT_EQ(editor->text(), *c.editor);
    } else {
        EXPECT_EQ(editor, nullptr) << "an editor is open with " << editor->text().toStdString();
    }
    window = nullptr;
}

const Row kHleb{1, "Hleb", kNull, 1, 10.0};
const Row kMoloko{2, "Moloko", kNull, 2, 20.0};
const Row kKefir{3, "Kefir", kNull, 3, 30.0};
const QString kDeleteQuestion = QStringLiteral("Подтвердите удаление");

// Closing the main window ends cleanly whatever state its grid is in: the
// window goes, and so do its table and grid, with no fault on the way.
TEST_F(GridKeys, ClosesCleanlyInEachGridState) {
    const struct {
        const char* name;
        std::vector<Step> steps;
    } states[] = {
        {"grouped", {Step{Step::Group, -1, "DEPT"}}},
        {"grouped with a new row",
         {Step{Step::Group, -1, "DEPT"}, Step{Step::Focus, 1, "NAME"}, Key(Qt::Key_Down),
          Type("5")}},
        {"filtered with an open editor",
         {Step{Step::Filter, 4, "DEPT"}, Step{Step::Focus, 0, "NAME"}, Type("Baton")}},
        {"a new row with a typed value",
         {Step{Step::Focus, 1, "NAME"}, Key(Qt::Key_Down), Type("9")}},
        {"an untouched new row", {Step{Step::Focus, 1, "NAME"}, Key(Qt::Key_Down)}},
    };
    for (const auto& st : states) {
        SCOPED_TRACE(st.name);
        auto w = std::make_unique<GoodsWindow>();
        Open(*w, {kHleb, kMoloko});
        ASSERT_FALSE(HasFatalFailure());
        for (const Step& s : st.steps) {
            Run(s);
            QCoreApplication::processEvents();
        }
        window->close();
        QCoreApplication::processEvents();
        EXPECT_FALSE(window->isVisible());
        window = nullptr;
        w.reset();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(boxes.empty());
}

// A refused DEPT typed on the first of two rows, then committed by one way or
// another: one box, the rows as they were, the editor back with the text.
KeyCase RefusedDept(const std::string& name, std::vector<Step> commit) {
    std::vector<Step> steps{Click(0, "DEPT"), Type("17")};
    steps.insert(steps.end(), commit.begin(), commit.end());
    return {name,   {kHleb, kMoloko},    steps, {kHleb, kMoloko}, {kDeptMsg}, 0,
            "DEPT", QStringLiteral("17")};
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, GridKeys,
    ::testing::Values(
        // Refused entries: the box once, nothing lost, the editor kept.
        KeyCase{"NewRowCodeZeroEnter",
                {},
                {ClickBelowRows(), Key(Qt::Key_Down), Type("0"), Key(Qt::Key_Return)},
                {{kNull, kNull, kNull, kNull, kNull}},
                {kIntCodeMsg},
                0,
                "INTCODE",
                QStringLiteral("0"),
                false,
                0},
        KeyCase{"DeptSeventeenKeypadEnter",
                {kHleb},
                {Click(0, "DEPT"), Type("17"), Key(Qt::Key_Enter, Qt::KeypadModifier)},
                {kHleb},
                {kDeptMsg},
                0,
                "DEPT",
                QStringLiteral("17")},
        KeyCase{"PriceMinusOneEnterAboveARow",
                {kHleb, kMoloko},
                {Click(0, "PRICE"), Type("-1"), Key(Qt::Key_Return)},
                {kHleb, kMoloko},
                {kPriceMsg},
                0,
                "PRICE",
                QStringLiteral("-1")},
        KeyCase{"RefusedThenCorrected",
                {},
                {Key(Qt::Key_Down), Type("0"), Key(Qt::Key_Return), Key(Qt::Key_Backspace),
                 Type("5"), Key(Qt::Key_Return)},
                {{5, kNull, kNull, kNull, kNull}},
                {kIntCodeMsg},
                0,
                "NAME",
                std::nullopt,
                false,
                0},
        // A new row nobody typed into goes when the operator leaves it or
        // presses Escape on it; a row with one typed value is kept.
        KeyCase{"DownPastTheEndThenUpAddsNoRow",
                {kHleb, kMoloko},
                {Click(1, "NAME"), Key(Qt::Key_Down), Key(Qt::Key_Down), Key(Qt::Key_Down),
                 Key(Qt::Key_Down), Key(Qt::Key_Up), Key(Qt::Key_Up), Key(Qt::Key_Up),
                 Key(Qt::Key_Up), Key(Qt::Key_Up), Key(Qt::Key_Up)},
                {kHleb, kMoloko},
                {},
                0,
                "INTCODE",
                std::nullopt},
        KeyCase{"EscapeOnANewRowAfterDown",
                {kHleb, kMoloko},
                {Click(1, "NAME"), Key(Qt::Key_Down), Key(Qt::Key_Escape)},
                {kHleb, kMoloko},
                {},
                1,
                "INTCODE",
                std::nullopt},
        KeyCase{"EscapeOnANewRowAfterThePopupAppend",
                {kHleb, kMoloko},
                {Click(0, "NAME"), Popup("pmAppend"), Key(Qt::Key_Escape)},
                {kHleb, kMoloko},
                {},
                1,
                "INTCODE",
                std::nullopt},
        KeyCase{"EscapeAfterEscapeInARefusedNewRow",
                {kHleb, kMoloko},
                {Click(1, "NAME"), Key(Qt::Key_Down), Type("0"), Key(Qt::Key_Return),
                 Key(Qt::Key_Escape), Key(Qt::Key_Escape)},
                {kHleb, kMoloko},
                {kIntCodeMsg},
                1,
                "INTCODE",
                std::nullopt},
        KeyCase{"NewRowWithOneTypedValueIsKeptOnUp",
                {kHleb, kMoloko},
                {Click(1, "NAME"), Key(Qt::Key_Down), Type("5"), Key(Qt::Key_Up)},
                {kHleb, kMoloko, {5, kNull, kNull, kNull, kNull}},
                {},
                1,
                "INTCODE",
                std::nullopt},
        KeyCase{"NewRowWithATypedNameIsKeptOnAClickAbove",
                {kHleb},
                {Click(0, "NAME"), Popup("pmAppend"), Key(Qt::Key_Tab), Type("Kefir"),
                 Click(0, "DEPT")},
                {kHleb, {kNull, "Kefir", kNull, kNull, kNull}},
                {},
                0,
                "DEPT",
                std::nullopt},
        // Ctrl with Home or End moves the highlight with the focus, and the
        // popup's "Удалить" deletes the row the operator sees highlighted.
        KeyCase{"CtrlHomeThenPopupDelete",
                {kHleb, kMoloko, kKefir},
                {Click(2, "NAME"), Key(Qt::Key_Home, Qt::ControlModifier), Popup("pmDelete")},
                {kMoloko, kKefir},
                {kDeleteQuestion},
                0,
                "INTCODE",
                std::nullopt},
        KeyCase{"CtrlHomeOnTheFirstRowDropsAWiderHighlight",
                {kHleb, kMoloko, kKefir},
                {Click(1, "INTCODE"), Key(Qt::Key_Up, Qt::ShiftModifier),
                 Key(Qt::Key_Home, Qt::ControlModifier), Popup("pmDelete")},
                {kMoloko, kKefir},
                {kDeleteQuestion},
                0,
                "INTCODE",
                std::nullopt},
        // A command that drops an untouched new row leaves the focused row
        // highlighted, so the popup's "Удалить" acts on it.
        KeyCase{"CheckDropsANewRowThenPopupDelete",
                {kHleb, kMoloko},
                {Click(1, "NAME"), Key(Qt::Key_Down), Command("pmValidate"), Popup("pmDelete")},
                {kHleb},
                {kDeleteQuestion},
                0,
                "INTCODE",
                std::nullopt},
        KeyCase{"FilterAllDropsANewRowThenPopupDelete",
                {kHleb, kMoloko},
                {Click(1, "NAME"), Key(Qt::Key_Down), Filter("NAME", 0), Popup("pmDelete")},
                {kHleb},
                {kDeleteQuestion},
                0,
                "INTCODE",
                std::nullopt},
        // Grouping and sorting keep the focused row and cell.
        KeyCase{"GroupingAndSortingKeepTheFocusedCell",
                {kHleb, kMoloko, kKefir},
                {Click(1, "PRICE"), Sort("NAME"), Group("DEPT"), Sort("INTCODE")},
                {kHleb, kMoloko, kKefir},
                {},
                1,
                "PRICE",
                std::nullopt},
        KeyCase{"PageKeysAndCtrlUpMoveTheHighlight",
                {kHleb, kMoloko, kKefir},
                {Click(0, "NAME"), Key(Qt::Key_PageDown), Key(Qt::Key_Up, Qt::ControlModifier),
                 Key(Qt::Key_PageUp), Key(Qt::Key_Down, Qt::ControlModifier)},
                {kHleb, kMoloko, kKefir},
                {},
                1,
                "NAME",
                std::nullopt},
        KeyCase{"CtrlEndThenPopupDelete",
                {kHleb, kMoloko, kKefir},
                {Click(0, "NAME"), Key(Qt::Key_End, Qt::ControlModifier), Popup("pmDelete")},
                {kHleb, kMoloko},
                {kDeleteQuestion},
                1,
                "INTCODE",
                std::nullopt},
        RefusedDept("RefusedTab", {Key(Qt::Key_Tab)}),
        RefusedDept("RefusedShiftTab", {Key(Qt::Key_Backtab, Qt::ShiftModifier)}),
        RefusedDept("RefusedDown", {Key(Qt::Key_Down)}),
        RefusedDept("RefusedPageDown", {Key(Qt::Key_PageDown)}),
        RefusedDept("RefusedClickOnAnotherRow", {Click(1, "NAME")}),
        RefusedDept("RefusedCheckCommand", {Command("pmValidate")}),
        RefusedDept("RefusedUploadCommand", {Command("cmUpload")}),
        RefusedDept("RefusedAppendCommand", {Command("pmAppend")}),
        RefusedDept("RefusedCloseWindow", {CloseWindow()}),
        // Each try to store a refused text is answered, once.
        KeyCase{"RefusedEnterThenTab",
                {kHleb, kMoloko},
                {Click(0, "DEPT"), Type("17"), Key(Qt::Key_Return), Key(Qt::Key_Tab)},
                {kHleb, kMoloko},
                {kDeptMsg, kDeptMsg},
                0,
                "DEPT",
                QStringLiteral("17")},
        // Tab, Enter and Shift+Tab stay in the row, with or without an editor.
        KeyCase{"TabInsideEditorsStaysInTheRow",
                {kHleb, kMoloko},
                {Click(0, "NAME"), Key(Qt::Key_F2), Type("Baton"), Key(Qt::Key_Tab),
                 Type("4006381333931"), Key(Qt::Key_Tab)},
                {{1, "Baton", "4006381333931", 1, 10.0}, kMoloko},
                {},
                0,
                "DEPT",
                std::nullopt},
        KeyCase{"TabInsideEditorsOnTheLastRow",
                {kHleb, kMoloko},
                {Click(1, "NAME"), Key(Qt::Key_F2), Type("Kefir"), Key(Qt::Key_Tab),
                 Type("4600000000008"), Key(Qt::Key_Tab), Key(Qt::Key_F2), Type("3"),
                 Key(Qt::Key_Tab), Key(Qt::Key_Tab)},
                {kHleb, {2, "Kefir", "4600000000008", 3, 20.0}},
                {},
                1,
                "PRICE",
                std::nullopt},
        KeyCase{"TabEnterShiftTabWithoutEditor",
                {kHleb, kMoloko},
                {Click(0, "INTCODE"), Key(Qt::Key_Tab), Key(Qt::Key_Return),
                 Key(Qt::Key_Enter, Qt::KeypadModifier), Key(Qt::Key_Tab), Key(Qt::Key_Tab),
                 Key(Qt::Key_Backtab, Qt::ShiftModifier), Key(Qt::Key_Backtab, Qt::ShiftModifier)},
                {kHleb, kMoloko},
                {},
                0,
                "DEPT",
                std::nullopt},
        KeyCase{"ShiftTabInsideAnEditor",
                {kHleb, kMoloko},
                {Click(1, "INTCODE"), Type("7"), Key(Qt::Key_Backtab, Qt::ShiftModifier), Type("5"),
                 Key(Qt::Key_Return)},
                {{1, "Hleb", kNull, 1, 5.0}, {7, "Moloko", kNull, 2, 20.0}},
                {},
                1,
                "INTCODE",
                std::nullopt},
        // Five values at typing speed, each followed by Return and Right.
        KeyCase{"FastReturnRightOnTwoRows",
                {{kNull, kNull, kNull, kNull, kNull}, {kNull, kNull, kNull, kNull, kNull}},
                {Click(0, "INTCODE"), Type("7"), Key(Qt::Key_Return), Key(Qt::Key_Right),
                 Type("12345670"), Key(Qt::Key_Return), Key(Qt::Key_Right), Type("2.5"),
                 Key(Qt::Key_Return), Key(Qt::Key_Right), Type("Moloko"), Key(Qt::Key_Return),
                 Key(Qt::Key_Right), Type("3"), Key(Qt::Key_Return), Key(Qt::Key_Right)},
                {{7, kNull, "12345670", kNull, 2.5}, {kNull, "Moloko", kNull, 3, kNull}},
                {},
                1,
                "PRICE",
                std::nullopt,
                true}),
    [](const ::testing::TestParamInfo<KeyCase>& param) { return param.param.name; });

// A new row typed into under each state of the grid: plain, a filter that
// hides the new row's values (Отдел = 1), grouped by Отдел, sorted by Отдел.
// Each starts on the last row the view shows and makes the new row with Down.
struct GridState {
    const char* name;
    std::vector<Step> setup;
    int last; // the table row shown last
};

const Row kSmetana{3, "Smetana", kNull, 1, 30.0};
const std::vector<Row> kThree{kHleb, kMoloko, kSmetana};

std::vector<KeyCase> NewRowCases() {
    const GridState states[] = {
        {"Plain", {}, 2},
        {"Filtered", {Filter("DEPT", 4)}, 2}, // the first value: 1
        {"Grouped", {Group("DEPT")}, 1},
        {"Sorted", {Sort("DEPT")}, 1},
    };
    const Row typed{7, "Abc", kNull, kNull, kNull};
    const Row typedWithPrice{7, "Abc", kNull, kNull, 5.0};
    const Row blank{kNull, kNull, kNull, kNull, kNull};
    std::vector<KeyCase> out;
    for (const GridState& st : states) {
        auto steps = [&](std::vector<Step> keys) {
            std::vector<Step> all = st.setup;
            all.push_back(Focus(st.last, "INTCODE"));
            all.push_back(Key(Qt::Key_Down));
            all.insert(all.end(), keys.begin(), keys.end());
            return all;
        };
        auto with = [](std::vector<Row> rows, const Row& r) {
            rows.push_back(r);
            return rows;
        };
        const std::string name = st.name;
        // Values typed with Enter between them land in their cells; Up
        // stores the row and leaves the focus on the row above it.
        out.push_back({name + "TypeEnterThenUp",
                       kThree,
                       steps({Type("7"), Key(Qt::Key_Return), Type("Abc"), Key(Qt::Key_Return),
                              Key(Qt::Key_Up)}),
                       with(kThree, typed),
                       {},
                       st.last,
                       "BARCODE",
                       std::nullopt});
        // Tab past the last cell stays in the row (also where the grouped
        // column is hidden); Down stores it and makes the next new row.
        out.push_back({name + "TabToTheLastCellThenDown",
                       kThree,
                       steps({Type("7"), Key(Qt::Key_Tab), Type("Abc"), Key(Qt::Key_Tab),
                              Key(Qt::Key_Tab), Key(Qt::Key_Tab), Key(Qt::Key_Tab),
                              Key(Qt::Key_Tab), Type("5"), Key(Qt::Key_Return), Key(Qt::Key_Down)}),
                       with(with(kThree, typedWithPrice), blank),
                       {},
                       4,
                       "INTCODE",
                       std::nullopt,
                       false,
                       4});
        // Escape gives up the open editor's text only; the row with a typed
        // value stays, unstored, with the focus in it.
        out.push_back({name + "TypeThenEscape",
                       kThree,
                       steps({Type("7"), Key(Qt::Key_Return), Type("Abc"), Key(Qt::Key_Escape),
                              Key(Qt::Key_Escape)}),
                       with(kThree, {7, kNull, kNull, kNull, kNull}),
                       {},
                       3,
                       "NAME",
                       std::nullopt,
                       false,
                       3});
        // An untouched new row goes on Up and on Escape.
        for (const auto& [how, key] :
             {std::pair{"Up", Qt::Key_Up}, std::pair{"Escape", Qt::Key_Escape}}) {
            out.push_back({name + "NothingTypedThen" + how,
                           kThree,
                           steps({Key(key)}),
                           kThree,
                           {},
                           st.last,
                           "INTCODE",
                           std::nullopt});
        }
    }
    // Under a "(Пустые)" barcode filter, a barcode typed into the new row
    // stays in it until the row is left; then the filter hides it.
    const Row noBarcode{1, "Hleb", kNull, 1, 10.0};
    out.push_back({"BlankBarcodeFilterTypeABarcode",
                   {noBarcode, noBarcode, noBarcode},
                   {Filter("BARCODE", 2), Focus(2, "INTCODE"), Key(Qt::Key_Down), Key(Qt::Key_Tab),
                    Key(Qt::Key_Tab), Type("12345670"), Key(Qt::Key_Return), Key(Qt::Key_Up)},
                   {noBarcode, noBarcode, noBarcode, {kNull, kNull, "12345670", kNull, kNull}},
                   {},
                   2,
                   "DEPT",
                   std::nullopt});
    // Grouped by Отдел (hidden): a whole row typed over a stored one lands
    // in its cells, the focus going from cell to cell and then on to the
    // next row of the group.
    out.push_back({"GroupedTypeOverAStoredRow",
                   kThree,
                   {Group("DEPT"), Focus(0, "INTCODE"), Type("77"), Key(Qt::Key_Tab),
                    Type("Newname"), Key(Qt::Key_Tab), Type("4006381333931"), Key(Qt::Key_Tab),
                    Type("12.5"), Key(Qt::Key_Return)},
                   {{77, "Newname", "4006381333931", 1, 12.5}, kMoloko, kSmetana},
                   {},
                   2,
                   "INTCODE",
                   std::nullopt});
    return out;
}

INSTANTIATE_TEST_SUITE_P(NewRowInEachState, GridKeys, ::testing::ValuesIn(NewRowCases()),
                         [](const ::testing::TestParamInfo<KeyCase>& param) {
                             return param.param.name;
                         });

} // namespace
