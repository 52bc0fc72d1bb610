/*
 * Tests the grid's row filter from end to end: a filter is set on a column directly, through the
 * header's drop-down, the filter panel or the filter dialog, and the test reads
 * `visibleSourceRows()` to see which source rows are left. Most tests start from
 * `GridFilterTest`'s six-row goods table. Two goods share the word for bread in different case,
 * one name is blank and one price is missing, so case-blind matching and blank handling show up in
 * the results. The date test builds its own one-column model around today's date. Resource strings
 * changed by a test are put back to empty by the fixture's `TearDown`.
 */
#include "AccessibleWalk.h"
#include "GridTestSupport.h"
#include "cxFilterDialog.h"
#include "cxGrid.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeView>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

using Op = TcxFilterOperator;

// Fixture over six goods rows with codes 3, 1, 5, 2, 4, 6, departments 2, 1, 2, 3, 1, 1, and
// prices 25.5, 60, 410.25, none, 12, 30.
class GridFilterTest : public GridFixture {
protected:
    void SetUp() override {
        showGrid({
            {3, QStringLiteral("Хлеб белый"), 2, 25.5},
            {1, QStringLiteral("Молоко"), 1, 60.0},
            {5, QStringLiteral("Сыр"), 2, 410.25},
            {2, QStringLiteral("Квас"), 3, QVariant()},
            {4, QString(), 1, 12.0},
            {6, QStringLiteral("хлеб ржаной"), 1, 30.0},
        });
    }

    // Builds a column filter with a single condition in the order operator, first value, second
    // value, value list. The list is the member read back later as `values`.
    TcxColumnFilter one(Op op, QVariant v = {}, QVariant v2 = {}, QVariantList list = {}) {
        TcxColumnFilter f;
        f.conditions.push_back({op, std::move(v), std::move(v2), std::move(list)});
        return f;
    }
};

TEST_F(GridFilterTest, ConditionsChooseTheRowsShown) {
    struct Case {
        const char* what;
        int column;
        TcxColumnFilter filter;
        QList<int> rows;
    } cases[] = {
        {"equal number", 2, one(Op::Equal, 1), {1, 4, 5}},
        {"typed number text", 3, one(Op::Greater, QStringLiteral("30")), {1, 2}},
        {"not equal keeps blanks", 3, one(Op::NotEqual, 60.0), {0, 2, 3, 4, 5}},
        {"less than skips blanks", 3, one(Op::Less, 30.0), {0, 4}},
        {"between either order", 0, one(Op::Between, 4, 2), {0, 3, 4}},
        {"not between", 0, one(Op::NotBetween, 2, 4), {1, 2, 5}},
        {"in list", 0, one(Op::InList, {}, {}, {1, 5, 7}), {1, 2}},
        {"like is case-blind, % and _", 1, one(Op::Like, QStringLiteral("хлеб%")), {0, 5}},
        {"like single character", 1, one(Op::Like, QStringLiteral("С_р")), {2}},
        {"like treats regex signs as text", 1, one(Op::Like, QStringLiteral("Сыр.*")), {}},
        {"not like keeps blanks", 1, one(Op::NotLike, QStringLiteral("%а%")), {0, 1, 2, 4}},
        {"contains", 1, one(Op::Contains, QStringLiteral("ЛО")), {1}},
        {"begins with", 1, one(Op::BeginsWith, QStringLiteral("кв")), {3}},
        {"ends with", 1, one(Op::EndsWith, QStringLiteral("ной")), {5}},
        {"blank", 1, one(Op::IsNull), {4}},
        {"blank number", 3, one(Op::IsNull), {3}},
        {"not blank", 3, one(Op::IsNotNull), {0, 1, 2, 4, 5}},
        {"between without a bound shows nothing", 0, one(Op::Between, 2), {}},
    };
    for (const Case& c : cases) {
        // Cleared first, because filters on different columns would otherwise join with the
        // previous case's filter.
        view->clearFilter();
        view->setColumnFilter(c.column, c.filter);
        EXPECT_EQ(view->visibleSourceRows(), c.rows) << c.what;
    }
    view->clearFilter();
    // Clearing leaves all six rows visible again.
    EXPECT_EQ(view->visibleSourceRows().size(), 6);
}

TEST(GridDateFilter, PeriodsCountFromToday) {
    gridTestApp();
    const QDate today = QDate::currentDate();
    // Qt numbers Monday as 1, so this is Monday of this week. On a Thursday (4) it is today minus
    // 3 days.
    const QDate weekStart = today.addDays(1 - today.dayOfWeek());
    QStandardItemModel model(0, 1);
    // Rows 0 to 6 hold today, yesterday, tomorrow, last Sunday, next Monday, the last day of the
    // previous month and the first of January of next year. Row 7 is added below with no date.
    const QList<QDate> dates{today,
                             today.addDays(-1),
                             today.addDays(1),
                             weekStart.addDays(-1), // Sunday of last week
                             weekStart.addDays(7),  // Monday of next week
                             QDate(today.year(), today.month(), 1).addDays(-1),
                             QDate(today.year() + 1, 1, 1)};
    for (const QDate& d : dates) {
        auto* it = new QStandardItem;
        it->setData(d, Qt::EditRole);
        model.appendRow(it);
    }
    model.appendRow(new QStandardItem); // no date
    TcxGridTableView view;
    view.setModel(&model);
    // Replaces column 0's filter with one period operator that needs no value, then returns the
    // rows it keeps.
    auto contains = [&](Op op) {
        TcxColumnFilter f;
        f.conditions.push_back({op, {}, {}, {}});
        view.setColumnFilter(0, f);
        return view.visibleSourceRows();
    };
    auto has = [](const QList<int>& rows, int r) { return rows.contains(r); };
    EXPECT_EQ(contains(Op::Today), (QList<int>{0}));
    EXPECT_EQ(contains(Op::Yesterday), (QList<int>{1}));
    EXPECT_EQ(contains(Op::Tomorrow), (QList<int>{2}));
    const QList<int> lastWeek = contains(Op::LastWeek);
    EXPECT_TRUE(has(lastWeek, 3));
    EXPECT_FALSE(has(lastWeek, 0));
    EXPECT_EQ(has(lastWeek, 1), today.dayOfWeek() == 1) << "yesterday is last week on Mondays";
    EXPECT_TRUE(has(contains(Op::NextWeek), 4));
    EXPECT_FALSE(has(contains(Op::ThisWeek), 4));
    // The day before the first of this month is always in the previous month, so row 5 belongs to
    // LastMonth and not to ThisMonth.
    EXPECT_TRUE(has(contains(Op::LastMonth), 5));
    EXPECT_FALSE(has(contains(Op::ThisMonth), 5));
    EXPECT_EQ(contains(Op::NextYear), (QList<int>{6}));
    EXPECT_FALSE(has(contains(Op::ThisYear), 6));

    // Dates sort by time and typed dates compare as dates.
    view.clearFilter();
    view.sortByColumn(0, Qt::AscendingOrder);
    const QList<int> sorted = view.visibleSourceRows();
    // The blank row sorts first. The loop below therefore starts at position 2, comparing
    // positions 1 and 2 onward, so the blank row's index 7 is never looked up in `dates`, which
    // has only seven entries.
    EXPECT_EQ(sorted.front(), 7) << "no date first";
    for (int i = 2; i < sorted.size(); ++i)
        EXPECT_LE(dates[sorted[i - 1]], dates[sorted[i]]);
    TcxColumnFilter typed;
    // The typed text is today in day.month.year form. It is compared as a date, so only row 0
    // matches.
    typed.conditions.push_back({Op::Equal, today.toString(QStringLiteral("dd.MM.yyyy")), {}, {}});
    view.setColumnFilter(0, typed);
    EXPECT_EQ(view.visibleSourceRows(), (QList<int>{0}));
}

TEST_F(GridFilterTest, ColumnsJoinByAndConditionsByTheChosenJoin) {
    TcxColumnFilter dept;
    dept.orJoin = true;
    // Departments 2 or 3 keep rows 0, 2 and 3. Adding price above 20 drops row 3, whose price is
    // blank. With an and join, a department cannot equal both 2 and 3, so no row is left.
    dept.conditions = {{Op::Equal, 2, {}, {}}, {Op::Equal, 3, {}, {}}};
    view->setColumnFilter(2, dept);
    EXPECT_EQ(view->visibleSourceRows(), (QList<int>{0, 2, 3}));
    view->setColumnFilter(3, one(Op::Greater, 20.0));
    EXPECT_EQ(view->visibleSourceRows(), (QList<int>{0, 2}));
    dept.orJoin = false;
    view->setColumnFilter(2, dept);
    EXPECT_TRUE(view->visibleSourceRows().isEmpty());

    // Sorting works on the filtered rows; the source changes are filtered too.
    view->clearFilter();
    view->setColumnFilter(2, one(Op::Equal, 1));
    view->sortByColumn(3, Qt::DescendingOrder);
    // Department 1 keeps rows 1, 4 and 5. Sorted by price descending (60, 30, 12) they come as 1,
    // 5, 4.
    EXPECT_EQ(view->visibleSourceRows(), (QList<int>{1, 5, 4}));
    model->item(2, 2)->setData(1, Qt::EditRole);
    // The edit moves row 2 into department 1. Its price of 410.25 puts it first.
    EXPECT_EQ(view->visibleSourceRows(), (QList<int>{2, 1, 5, 4}));
}

TEST_F(GridFilterTest, DropDownOffersFixedItemsThenDistinctValues) {
    const QStringList items = view->filterDropDownItems(2);
    // The four fixed items come first, then the column's distinct values in ascending order. On
    // departments, item 5 is therefore the value 2.
    EXPECT_EQ(items, (QStringList{QStringLiteral("(All)"), QStringLiteral("(Custom...)"),
                                  QStringLiteral("(Blanks)"), QStringLiteral("(NonBlanks)"),
                                  QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    struct Case {
        int column;
        int item;
        QList<int> rows;
    } cases[] = {
        {2, 5, {0, 2}},             // value 2
        {1, 2, {4}},                // (Blanks)
        {3, 3, {0, 1, 2, 4, 5}},    // (NonBlanks)
        {2, 0, {0, 1, 2, 3, 4, 5}}, // (All) clears the column's filter
    };
    for (const Case& c : cases) {
        view->clearFilter();
        // Gives (All) a filter to clear; on its own, Equal 3 would show only row 3.
        if (c.item == 0)
            view->setColumnFilter(c.column, one(Op::Equal, 3));
        view->chooseFilterDropDownItem(c.column, c.item);
        EXPECT_EQ(view->visibleSourceRows(), c.rows) << "column " << c.column << " item " << c.item;
    }
    // Texts in the drop-down are read when it is built.
    cxSetResourceString(&cxSFilterBoxBlanksCaption, QStringLiteral("(Пустые)"));
    // The new caption shows because the list is rebuilt on each call.
    EXPECT_EQ(view->filterDropDownItems(0).at(2), QStringLiteral("(Пустые)"));
    cxSetResourceString(&cxSFilterBoxBlanksCaption, QString());

    // (Custom...) opens the filter dialog for that column.
    view->chooseFilterDropDownItem(1, 1);
    // The dialog is looked up among the view's children.
    auto* dlg = view->findChild<TcxFilterDialog*>();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->column(), 1);
    dlg->reject();
}

TEST_F(GridFilterTest, FilterButtonInTheHeaderOpensTheDropDown) {
    QHeaderView* h = view->header();
    // The right edge of the department header. Ten pixels left of it is the filter button, not the
    // sorting area.
    const int right = h->sectionViewportPosition(2) + h->sectionSize(2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(right - 10, h->height() / 2));
    EXPECT_EQ(view->sortColumn(), -1) << "the filter button does not sort";
    QListWidget* popup = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* list = qobject_cast<QListWidget*>(w); list && list->isVisible())
            popup = list;
    ASSERT_NE(popup, nullptr);
    // Seven items: four fixed items and the departments 1, 2, 3. Item 6 is department 3, which
    // keeps only row 3.
    ASSERT_EQ(popup->count(), 7);
    EXPECT_EQ(popup->item(6)->text(), QStringLiteral("3"));
    const QRect r = popup->visualItemRect(popup->item(6));
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(view->visibleSourceRows(), (QList<int>{3}));
    EXPECT_FALSE(popup->isVisible());
}

// However narrow a column, a click on most of its header sorts: its filter
// button is a small button at the right edge, which still opens the drop-down.
TEST_F(GridFilterTest, NarrowHeadersSortAndKeepASmallFilterButton) {
    QHeaderView* h = view->header();
    auto shownList = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* list = qobject_cast<QListWidget*>(w); list && list->isVisible())
                return list;
        return static_cast<QListWidget*>(nullptr);
    };
    // Lowered so that a width of 25 is not raised to the header's minimum; the assertion below
    // checks the width was kept.
    h->setMinimumSectionSize(16);
    for (const int width : {25, 32, 60, 150}) {
        SCOPED_TRACE(width);
        // Cleared so that each width's middle click is checked from an unsorted view.
        view->clearSorting();
        view->column(2)->setWidth(width);
        QApplication::processEvents();
        ASSERT_EQ(h->sectionSize(2), width);
        const int left = h->sectionViewportPosition(2);
        const int y = h->height() / 2;
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(left + width / 2, y));
        EXPECT_EQ(view->sortColumn(), 2) << "a click in the middle sorts";
        EXPECT_EQ(shownList(), nullptr);

        // The button: the points of the header that open the drop-down.
        int first = -1, last = -1;
        // Every x across the section is clicked. Points that open the drop-down mark the button's
        // extent; the other clicks only sort.
        for (int x = left; x < left + width; ++x) {
            QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, y));
            if (QListWidget* list = shownList()) {
                // Closed before the next click, since a click while a drop-down is open closes it
                // instead of reaching the header.
                list->close();
                QApplication::processEvents();
                last = x;
                if (first < 0)
                    first = x;
            }
        }
        ASSERT_GE(first, 0) << "the filter button is there";
        // For a width of 25 the button may span at most 9 points; for 150, at most 51.
        EXPECT_LE(last - first + 1, std::max(width / 3, 1) + 1) << "at most a third";
        // For a width of 25 the button's first point must lie more than 12 pixels from the left
        // edge.
        EXPECT_GT(first - left, width / 2) << "at the right edge";
    }
}

// The shown filter drop-down, if any.
QListWidget* ShownDropDown() {
    // Returns the first visible top-level list widget. Only the filter drop-down is such a widget
    // here.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* list = qobject_cast<QListWidget*>(w); list && list->isVisible())
            return list;
    return nullptr;
}

// The drop-down lets go of the keyboard and the mouse as the context menus
// do.  Keys and presses go through the window, as the operator's do, so the
// open drop-down gets them first.
TEST_F(GridFilterTest, DropDownClosesOnEscapeAndOnAClickOutside) {
    QTreeView* tree = view->treeView();
    QHeaderView* h = view->header();
    QWindow* window = grid->windowHandle();
    ASSERT_NE(window, nullptr);
    // A point of the header's filter button, in the window.
    auto button = [&](int column) {
        const int right = h->sectionViewportPosition(column) + h->sectionSize(column);
        // A point 6 pixels inside the column's right edge, mapped into grid coordinates for clicks
        // sent to the window.
        return h->viewport()->mapTo(grid.get(), QPoint(right - 6, h->height() / 2));
    };
    auto rowPoint = [&](int row) {
        const QRect r = tree->visualRect(tree->model()->index(row, 1));
        return tree->viewport()->mapTo(grid.get(), r.center());
    };
    auto open = [&](int column) {
        QTest::mouseClick(window, Qt::LeftButton, {}, button(column));
        return ShownDropDown();
    };
    // The tree gets focus and row 0 is made current, so later key presses show whether the grid
    // has the keyboard back.
    tree->setFocus();
    view->setFocusedSourceRow(0);
    ASSERT_EQ(tree->currentIndex().row(), 0);

    {
        SCOPED_TRACE("Escape");
        QListWidget* dropDown = open(2);
        ASSERT_NE(dropDown, nullptr);
        // A screen reader hears the list by the column it filters.
        EXPECT_TRUE(NamelessControls(dropDown).isEmpty());
        // The list's first accessible entry carries the caption of the column it filters, here
        // Dept.
        EXPECT_EQ(WalkAccessible(dropDown).front().name, QStringLiteral("Dept"));
        QTest::keyClick(window, Qt::Key_Escape);
        EXPECT_EQ(ShownDropDown(), nullptr);
        // Down moves the current row from 0 to 1 only if the grid, not the closed list, gets the
        // key.
        QTest::keyClick(window, Qt::Key_Down);
        EXPECT_EQ(tree->currentIndex().row(), 1) << "the grid has the keys again";
        EXPECT_EQ(view->visibleSourceRows().size(), 6) << "no filter was chosen";
    }
    {
        SCOPED_TRACE("a click on a row");
        ASSERT_NE(open(2), nullptr);
        QTest::mousePress(window, Qt::LeftButton, {}, rowPoint(3));
        // The press and release are split so the press that closes the drop-down is delivered on
        // to the row before the release.
        QApplication::processEvents(); // the press goes on to the row
        QTest::mouseRelease(window, Qt::LeftButton, {}, rowPoint(3));
        EXPECT_EQ(ShownDropDown(), nullptr);
        EXPECT_EQ(tree->currentIndex().row(), 3) << "the click reached the row";
        QTest::keyClick(window, Qt::Key_Up);
        EXPECT_EQ(tree->currentIndex().row(), 2) << "and the keys the grid";
    }
    {
        SCOPED_TRACE("a click on another column's button");
        QPointer<QListWidget> first = open(2); // it deletes itself once closed
        ASSERT_NE(first, nullptr);
        // The two columns' item counts differ, so the count checked below tells the second list
        // from the first.
        ASSERT_NE(view->filterDropDownItems(1).size(), first->count());
        QTest::mouseClick(window, Qt::LeftButton, {}, button(1));
        QApplication::processEvents();
        EXPECT_TRUE(!first || !first->isVisible());
        QListWidget* second = ShownDropDown();
        ASSERT_NE(second, nullptr) << "that column's drop-down opened";
        EXPECT_EQ(second->count(), view->filterDropDownItems(1).size());
    }
    {
        SCOPED_TRACE("a click on its own button");
        // The second drop-down from the block above is still open. A click on its own button
        // closes it and opens nothing.
        QTest::mouseClick(window, Qt::LeftButton, {}, button(1));
        QApplication::processEvents();
        EXPECT_EQ(ShownDropDown(), nullptr) << "closed, not opened again";
        EXPECT_EQ(view->visibleSourceRows().size(), 6);
    }
}

// The drop-down shows all its items with no blank row under them, stays on
// the screen near its edge, and Enter chooses the highlighted item.
TEST_F(GridFilterTest, DropDownFitsItsItemsAndStaysOnTheScreen) {
    // The screen's usable area, excluding areas such as task bars.
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    auto openAt = [&](const QPoint& pos) -> QListWidget* {
        view->showFilterDropDown(2, pos);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* list = qobject_cast<QListWidget*>(w); list && list->isVisible())
                return list;
        return nullptr;
    };
    // One point near the top-left corner and the bottom-right corner itself, where the list must
    // move to stay inside.
    for (const QPoint& pos : {room.topLeft() + QPoint(10, 10), room.bottomRight()}) {
        QListWidget* popup = openAt(pos);
        ASSERT_NE(popup, nullptr);
        ASSERT_EQ(popup->count(), 7);
        EXPECT_TRUE(room.contains(popup->frameGeometry())) << pos.x() << "," << pos.y();
        const QRect last = popup->visualItemRect(popup->item(6));
        EXPECT_LE(last.bottom(), popup->viewport()->height()) << "every item shown";
        // The space under the last item is less than one item's height.
        EXPECT_LT(popup->viewport()->height() - last.bottom(), last.height()) << "no blank row";
        for (int i = 0; i < 5; ++i) // from "(All)" onto "2"
            QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
        EXPECT_FALSE(popup->isVisible());
        EXPECT_EQ(view->visibleSourceRows(), (QList<int>{0, 2})) << "DEPT equal to 2";
        view->clearFilter();
        // Events are processed so the closed list no longer counts as visible before the next
        // opening.
        QApplication::processEvents();
    }
}

// A column with a filter shows the mark of its filter button, also while
// sorted by it; the other columns show none until hovered.
TEST_F(GridFilterTest, FilteredColumnShowsItsFilterMark) {
    QHeaderView* h = view->header();
    auto buttonArea = [&](int column) {
        const int right = h->sectionViewportPosition(column) + h->sectionSize(column);
        // Grabs an 18-pixel-wide strip ending 2 pixels left of the column's right edge, where the
        // filter button is drawn.
        return h->viewport()->grab(QRect(right - 20, 0, 18, h->height())).toImage();
    };
    // Lets the header paint before the unfiltered picture is taken.
    QApplication::processEvents();
    const QImage plain = buttonArea(2);
    for (bool sorted : {false, true}) {
        if (sorted)
            view->sortByColumn(2, Qt::AscendingOrder);
        view->setColumnFilter(2, one(Op::Equal, 2));
        EXPECT_NE(buttonArea(2), plain) << "sorted " << sorted;
        // Columns 1 and 0 both have no filter, so their button strips must look alike.
        EXPECT_EQ(buttonArea(1), buttonArea(0)) << "no mark on columns without a filter";
        view->clearFilter();
    }
    view->clearSorting();
    EXPECT_EQ(buttonArea(2), plain);
}

TEST_F(GridFilterTest, FilterPanelShowsTheFilterAndClearsIt) {
    EXPECT_FALSE(view->filterPanel()->isVisible());
    cxSetResourceString(&cxSFilterOperatorEqual, QStringLiteral("равно"));
    cxSetResourceString(&cxSFilterOrCaption, QStringLiteral("или"));
    TcxColumnFilter f;
    f.orJoin = true;
    f.conditions = {{Op::Equal, QStringLiteral("Сыр"), {}, {}}, {Op::IsNull, {}, {}, {}}};
    view->setColumnFilter(1, f);
    EXPECT_TRUE(view->filterPanel()->isVisible());
    // Only the operator word and the or word come from the changed strings. The column caption and
    // the blank wording are as shown.
    EXPECT_EQ(view->filterText(), QStringLiteral("Name равно 'Сыр' или Name is blank"));
    // Several columns are joined by "and"; a column's own conditions are
    // bracketed when there are more of them.
    view->setColumnFilter(0, one(Op::Between, 2, 4));
    view->setColumnFilter(2, one(Op::InList, {}, {}, {1, 3}));
    // A single condition, as on Code or Dept, is not bracketed. Name's two conditions are.
    EXPECT_EQ(view->filterText(),
              QStringLiteral("Code between 2 and 4 and (Name равно 'Сыр' или Name is blank) and "
                             "Dept in (1, 3)"));
    // An empty filter removes the column's filter, leaving only Name's.
    view->setColumnFilter(0, {});
    view->setColumnFilter(2, {});
    auto labels = view->filterPanel()->findChildren<QLabel*>();
    // The panel shows the filter text in its single label.
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front()->text(), view->filterText());

    // The button's caption is read when the panel is painted.
    cxSetResourceString(&scxGridFilterCustomizeButtonCaption, QStringLiteral("Настройка..."));
    view->filterPanel()->repaint();
    EXPECT_EQ(view->filterCustomizeButton()->text(), QStringLiteral("Настройка..."));
    QTest::mouseClick(view->filterCustomizeButton(), Qt::LeftButton);
    auto* dlg = view->findChild<TcxFilterDialog*>();
    ASSERT_NE(dlg, nullptr);
    // The button opens the dialog on the one filtered column, Name, with its two conditions
    // loaded.
    EXPECT_EQ(dlg->column(), 1);
    EXPECT_EQ(dlg->conditionCount(), 2);
    dlg->reject();

    // Switching the filter off shows every row but keeps the filter.
    auto* enabled = view->filterPanel()->findChild<QCheckBox*>();
    ASSERT_NE(enabled, nullptr);
    // Name equal to Сыр or blank keeps rows 2 and 4.
    EXPECT_EQ(view->visibleSourceRows(), (QList<int>{2, 4}));
    // The check box switches the filter off and on. The panel stays visible, and the rows come
    // back when it is switched on again.
    enabled->click();
    EXPECT_EQ(view->visibleSourceRows().size(), 6);
    EXPECT_TRUE(view->filterPanel()->isVisible());
    enabled->click();
    EXPECT_EQ(view->visibleSourceRows(), (QList<int>{2, 4}));
    view->clearFilter();
    EXPECT_FALSE(view->filterPanel()->isVisible());
    EXPECT_EQ(view->visibleSourceRows().size(), 6);
    // Resets every string at once. `TearDown` does the same for both string lists.
    for (TcxResourceString* rs : cxAllResourceStrings())
        cxSetResourceString(rs, QString());
}

TEST_F(GridFilterTest, FilterDialogAppliesConditionsJoinedByAndOr) {
    cxSetResourceString(&cxSFilterDialogOperationOr, QStringLiteral("ИЛИ"));
    TcxFilterDialog* dlg = view->openFilterDialog(3);
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->conditionCount(), 1) << "an empty filter starts with one condition";
    // Price below 20 or between 400 and 500 keeps 12 (row 4) and 410.25 (row 2).
    dlg->setCondition(0, Op::Less, QStringLiteral("20"));
    dlg->addCondition();
    dlg->setCondition(1, Op::Between, QStringLiteral("400"), QStringLiteral("500"));
    dlg->setOrJoin(true);
    auto radios = dlg->findChildren<QAbstractButton*>();
    EXPECT_TRUE(std::any_of(radios.begin(), radios.end(), [](QAbstractButton* b) {
        return b->text() == QStringLiteral("ИЛИ") && b->isChecked();
    }));
    QTest::mouseClick(dlg->applyButton(), Qt::LeftButton);
    EXPECT_EQ(view->visibleSourceRows(), (QList<int>{2, 4}));
    EXPECT_TRUE(dlg->isVisible()) << "Apply keeps the dialog open";

    // A value that is not a number is refused and nothing changes.
    dlg->setCondition(0, Op::Equal, QStringLiteral("abc"));
    QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    // The dialog shows the invalid-value text and keeps its last applied filter.
    EXPECT_EQ(dlg->errorText(), cxGetResourceString(&cxSFilterDialogInvalidValue));
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(view->visibleSourceRows(), (QList<int>{2, 4}));

    // OK with all conditions removed clears the column's filter.
    dlg->clearConditions();
    QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(view->visibleSourceRows().size(), 6);
    cxSetResourceString(&cxSFilterDialogOperationOr, QString());
}

TEST_F(GridFilterTest, FilterDialogLoadsTheColumnsFilterAndSwitchesColumns) {
    view->setColumnFilter(0, one(Op::InList, {}, {}, {1, 5}));
    TcxFilterDialog* dlg = view->openFilterDialog(1);
    EXPECT_EQ(dlg->conditionCount(), 1);
    dlg->setCondition(0, Op::Contains, QStringLiteral("о"));
    // Switching to column 0 loads that column's InList filter with two values, replacing the
    // unapplied Contains condition.
    dlg->setColumn(0);
    EXPECT_EQ(dlg->columnBox()->currentText(), QStringLiteral("Code"));
    ASSERT_EQ(dlg->conditionCount(), 1);
    TcxColumnFilter loaded;
    ASSERT_TRUE(dlg->buildFilter(&loaded));
    ASSERT_EQ(loaded.conditions.size(), 1u);
    EXPECT_EQ(loaded.conditions[0].op, Op::InList);
    EXPECT_EQ(loaded.conditions[0].values.size(), 2);
    // Values separated by a semicolon form the list. Codes 1 and 3 are rows 1 and 0.
    dlg->setCondition(0, Op::InList, QStringLiteral("1;3"));
    ASSERT_TRUE(dlg->apply());
    EXPECT_EQ(view->visibleSourceRows(), (QList<int>{0, 1}));
    dlg->reject();
}

} // namespace
