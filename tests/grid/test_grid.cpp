#include "GridTestSupport.h"
#include "cxGrid.h"
#include "cxGridModels.h"

#include <QAbstractItemView>
#include <QDropEvent>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

class GridTest : public GridFixture {
protected:
    void SetUp() override {
        auto rows = basicGoodsRows();
        rows.push_back({4, QString(), 1, 12.0});
        showGrid(rows);
    }
    // The operator's drag of a section's right edge by dx pixels.
    void dragSectionEdge(int column, int dx) {
        QHeaderView* h = view->header();
        const int edge = h->sectionViewportPosition(column) + h->sectionSize(column) - 1;
        const int y = h->height() / 2;
        QTest::mousePress(h->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
        QTest::mouseMove(h->viewport(), QPoint(edge + dx / 2, y));
        QTest::mouseMove(h->viewport(), QPoint(edge + dx, y));
        QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, QPoint(edge + dx, y));
    }
};

TEST_F(GridTest, ColumnsFollowTheSourceColumns) {
    ASSERT_EQ(view->columnCount(), 4);
    EXPECT_EQ(view->column(2)->fieldName(), QStringLiteral("DEPT"));
    EXPECT_EQ(view->column(2)->caption(), QStringLiteral("Dept"));
    EXPECT_EQ(view->columnByFieldName(QStringLiteral("price"))->index(), 3);
    EXPECT_EQ(view->columnByFieldName(QStringLiteral("VALID")), nullptr);
    EXPECT_EQ(view->column(4), nullptr);

    // Without a UserRole header the shown header names the field.
    model->setHeaderData(1, Qt::Horizontal, QVariant(), Qt::UserRole);
    EXPECT_EQ(view->column(1)->fieldName(), QStringLiteral("Name"));

    view->column(1)->setVisible(false);
    EXPECT_TRUE(static_cast<QTreeView*>(view->itemView())->isColumnHidden(1));
    EXPECT_FALSE(view->column(1)->visible());
}

TEST_F(GridTest, SourceModelMayGoBeforeTheView) {
    view->sortByColumn(1, Qt::AscendingOrder);
    view->groupByColumn(2);
    model.reset();
    QApplication::processEvents();
    EXPECT_TRUE(view->visibleSourceRows().isEmpty());
    EXPECT_EQ(view->focusedSourceRow(), -1);
    EXPECT_EQ(view->columnCount(), 0);
    EXPECT_EQ(view->itemView()->model()->rowCount(), 0);
    grid->repaint();
}

TEST_F(GridTest, SortingChangesTheOrderOfVisibleRowsOnly) {
    EXPECT_EQ(view->visibleSourceRows(), (QList<int>{0, 1, 2, 3, 4}));
    struct Case {
        int column;
        Qt::SortOrder order;
        QList<int> rows;
    } cases[] = {
        {0, Qt::AscendingOrder, {1, 3, 0, 4, 2}},
        {0, Qt::DescendingOrder, {2, 4, 0, 3, 1}},
        // Blanks first, then the locale's order of the names.
        {1, Qt::AscendingOrder, {4, 3, 1, 2, 0}},
        // Numbers by value, not as texts ("410.25" < "60" as text); the
        // row without a price first.
        {3, Qt::AscendingOrder, {3, 4, 0, 1, 2}},
        // Equal keys keep the source order.
        {2, Qt::AscendingOrder, {1, 4, 0, 2, 3}},
    };
    for (const Case& c : cases) {
        view->sortByColumn(c.column, c.order);
        EXPECT_EQ(view->visibleSourceRows(), c.rows) << "column " << c.column;
        EXPECT_EQ(view->header()->sortIndicatorSection(), c.column);
    }
    view->clearSorting();
    EXPECT_EQ(view->visibleSourceRows(), (QList<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(model->item(0, 1)->text(), QStringLiteral("Хлеб")) << "the source keeps its order";
}

TEST_F(GridTest, SortedRowsFollowEditsInsertsAndRemovals) {
    view->sortByColumn(0, Qt::AscendingOrder); // codes 3 1 5 2 4 -> rows 1 3 0 4 2
    model->item(2, 0)->setData(0, Qt::EditRole);
    EXPECT_EQ(view->visibleSourceRows(), (QList<int>{2, 1, 3, 0, 4}));
    model->insertRow(1,
                     {new QStandardItem, new QStandardItem, new QStandardItem, new QStandardItem});
    model->item(1, 0)->setData(10, Qt::EditRole); // source rows after 1 move down one
    EXPECT_EQ(view->visibleSourceRows(), (QList<int>{3, 2, 4, 0, 5, 1}));
    model->removeRows(0, 2);
    EXPECT_EQ(view->visibleSourceRows(), (QList<int>{1, 0, 2, 3}));
    // A change of a later sort key (grouped by DEPT, sorted by code).
    view->groupByColumn(2); // depts now: 1, 2, 3, 1
    model->item(3, 0)->setData(-1, Qt::EditRole);
    EXPECT_EQ(view->visibleSourceRows(), (QList<int>{3, 0, 1, 2}));
}

TEST_F(GridTest, HeaderClickSortsAscendingThenDescending) {
    QHeaderView* h = view->header();
    const int x = h->sectionViewportPosition(0) + 5;
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, h->height() / 2));
    EXPECT_EQ(view->sortColumn(), 0);
    EXPECT_EQ(view->visibleSourceRows().front(), 1);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, h->height() / 2));
    EXPECT_EQ(view->sortOrder(), Qt::DescendingOrder);
    EXPECT_EQ(view->visibleSourceRows().front(), 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      QPoint(x, h->height() / 2));
    EXPECT_EQ(view->sortColumn(), -1);
    EXPECT_EQ(view->visibleSourceRows().front(), 0);
}

TEST_F(GridTest, DraggingASectionEdgeResizesInsteadOfGrouping) {
    QHeaderView* h = view->header();
    const int width = h->sectionSize(0);
    dragSectionEdge(0, 40);
    EXPECT_GT(h->sectionSize(0), width);
    EXPECT_TRUE(view->groupColumns().isEmpty());
    EXPECT_EQ(view->sortColumn(), -1);
}

TEST_F(GridTest, GroupingShowsGroupRowsAndKeepsEveryRowInOrder) {
    view->groupByColumn(2); // DEPT: 1 -> rows 1, 4; 2 -> rows 0, 2; 3 -> row 3
    QAbstractItemModel* shown = view->itemView()->model();
    ASSERT_EQ(shown->rowCount(), 3);
    const QStringList groupTexts{shown->index(0, 0).data().toString(),
                                 shown->index(1, 0).data().toString(),
                                 shown->index(2, 0).data().toString()};
    EXPECT_EQ(groupTexts, (QStringList{QStringLiteral("Dept : 1"), QStringLiteral("Dept : 2"),
                                       QStringLiteral("Dept : 3")}));
    EXPECT_EQ(shown->rowCount(shown->index(0, 0)), 2);
    auto* tree = static_cast<QTreeView*>(view->itemView());
    EXPECT_TRUE(tree->isFirstColumnSpanned(2, QModelIndex())) << "group texts are not cut";
    EXPECT_FALSE(tree->isFirstColumnSpanned(0, shown->index(0, 0)));
    EXPECT_EQ(shown->rowCount(shown->index(2, 0)), 1);
    EXPECT_EQ(shown->index(0, 1, shown->index(1, 0)).data().toString(), QStringLiteral("Хлеб"));
    EXPECT_TRUE(static_cast<QTreeView*>(view->itemView())->isColumnHidden(2));
    EXPECT_EQ(view->visibleSourceRows(), (QList<int>{1, 4, 0, 2, 3}));

    // Sorting applies inside each group.
    view->sortByColumn(3, Qt::DescendingOrder);
    EXPECT_EQ(view->visibleSourceRows(), (QList<int>{1, 4, 2, 0, 3}));
    view->setGroupOrder(2, Qt::DescendingOrder);
    EXPECT_EQ(view->visibleSourceRows(), (QList<int>{3, 2, 0, 1, 4}));
    EXPECT_EQ(shown->index(0, 0).data().toString(), QStringLiteral("Dept : 3"));

    // An edit that moves a row to another group rebuilds the groups.
    model->item(3, 2)->setData(2, Qt::EditRole);
    EXPECT_EQ(shown->rowCount(), 2);
    EXPECT_EQ(view->visibleSourceRows(), (QList<int>{2, 0, 3, 1, 4}));

    view->ungroupColumn(2);
    EXPECT_EQ(view->itemView()->model()->rowCount(), 5);
    EXPECT_FALSE(static_cast<QTreeView*>(view->itemView())->isColumnHidden(2));
    EXPECT_EQ(view->visibleSourceRows(), (QList<int>{2, 1, 0, 4, 3}));
}

TEST_F(GridTest, NestedGroupsKeepExpandedGroupsOpenAcrossChanges) {
    view->groupByColumn(2);
    view->groupByColumn(1);
    auto* tree = static_cast<QTreeView*>(view->itemView());
    QAbstractItemModel* shown = tree->model();
    ASSERT_EQ(shown->rowCount(), 3);
    const QModelIndex dept2 = shown->index(1, 0);
    ASSERT_EQ(shown->rowCount(dept2), 2); // names Сыр and Хлеб
    EXPECT_EQ(shown->index(0, 0, dept2).data().toString(), QStringLiteral("Name : Сыр"));
    tree->expand(dept2);
    // A focused row inside a collapsed group opens its groups.
    view->setFocusedSourceRow(0);
    EXPECT_EQ(view->focusedSourceRow(), 0);
    EXPECT_TRUE(tree->isExpanded(tree->currentIndex().parent()));

    model->item(2, 3)->setData(1.0, Qt::EditRole); // a change outside the grouped columns
    model->appendRow({new QStandardItem(QStringLiteral("9")),
                      new QStandardItem(QStringLiteral("Чай")),
                      new QStandardItem(QStringLiteral("2")), new QStandardItem});
    const QModelIndex again = shown->index(1, 0);
    EXPECT_EQ(shown->rowCount(again), 3);
    EXPECT_TRUE(tree->isExpanded(again)) << "the group stays open after the rebuild";
    EXPECT_FALSE(tree->isExpanded(shown->index(0, 0)));
}

TEST_F(GridTest, GroupByBoxShowsItsCaptionAndAcceptsADroppedHeader) {
    QWidget* box = view->groupByBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(view->groupByBoxVisible());
    auto* mime = new QMimeData;
    mime->setData("application/x-korvela-grid-column", "1");
    QDropEvent drop(QPointF(20, 10), Qt::MoveAction, mime, Qt::LeftButton, {});
    QDragEnterEvent enter(QPoint(20, 10), Qt::MoveAction, mime, Qt::LeftButton, {});
    QApplication::sendEvent(box, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QApplication::sendEvent(box, &drop);
    EXPECT_EQ(view->groupColumns(), (QList<int>{1}));
    delete mime;

    // A click on the group button turns its order round.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(view->groupOrder(1), Qt::DescendingOrder);
    EXPECT_EQ(view->visibleSourceRows(), (QList<int>{0, 2, 1, 3, 4}));
    // Dragging the group button out of the box ungroups.
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(10, box->height() + 40));
    EXPECT_TRUE(view->groupColumns().isEmpty());

    view->setGroupByBoxVisible(false);
    EXPECT_FALSE(view->groupByBoxVisible());
}

// When the source's columns change, the fields still there keep their
// columns' settings (an extra hidden field shown to the view, say).
TEST_F(GridTest, ColumnSettingsFollowTheirFieldsWhenTheSourceColumnsChange) {
    view->column(1)->setWidth(180);
    view->column(2)->setVisible(false);
    view->column(3)->setSummaryKind(TcxSummaryKind::Sum);
    model->insertColumn(0);
    model->setHeaderData(0, Qt::Horizontal, QStringLiteral("VALID"), Qt::UserRole);
    ASSERT_EQ(view->columnCount(), 5);
    EXPECT_EQ(view->columnByFieldName(QStringLiteral("NAME"))->width(), 180);
    EXPECT_EQ(view->header()->sectionSize(2), 180);
    EXPECT_FALSE(view->columnByFieldName(QStringLiteral("DEPT"))->visible());
    EXPECT_TRUE(view->header()->isSectionHidden(3));
    EXPECT_EQ(view->columnByFieldName(QStringLiteral("PRICE"))->summaryKind(), TcxSummaryKind::Sum);
    EXPECT_TRUE(view->column(0)->visible());
    EXPECT_EQ(view->column(0)->width(), 0);
}

// A grouped column's button in the box shows its group order.
TEST_F(GridTest, GroupButtonShowsTheGroupOrder) {
    view->groupByColumn(1);
    QWidget* box = view->groupByBox();
    const QImage ascending = box->grab().toImage();
    view->setGroupOrder(1, Qt::DescendingOrder);
    EXPECT_NE(box->grab().toImage(), ascending);
    view->setGroupOrder(1, Qt::AscendingOrder);
    EXPECT_EQ(box->grab().toImage(), ascending);
}

// Every way a column stops being grouped shows it again where it was, with
// the width it had (the operator's own width, not none).
TEST_F(GridTest, UngroupedColumnComesBackWithItsWidth) {
    QHeaderView* h = view->header();
    h->resizeSection(2, 137); // as the operator's drag would
    const int others = h->sectionSize(1);
    using Ungroup = void (*)(TcxGridTableView*);
    const std::pair<const char*, Ungroup> ways[] = {
        {"ungroupColumn", [](TcxGridTableView* v) { v->ungroupColumn(2); }},
        {"clearGrouping", [](TcxGridTableView* v) { v->clearGrouping(); }},
        {"header menu",
         [](TcxGridTableView* v) {
             std::unique_ptr<QMenu> menu(v->createHeaderMenu(2));
             for (QAction* a : menu->actions())
                 if (a->text() == cxGetResourceString(&cxSGridGroupByThisField))
                     a->trigger();
         }},
        {"dragged out of the box",
         [](TcxGridTableView* v) {
             QWidget* box = v->groupByBox();
             QTest::mousePress(box, Qt::LeftButton, {}, QPoint(10, 10));
             QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(10, box->height() + 40));
         }},
    };
    for (const auto& [name, ungroup] : ways) {
        view->groupByColumn(2);
        ASSERT_TRUE(h->isSectionHidden(2)) << name;
        ungroup(view);
        ASSERT_TRUE(view->groupColumns().isEmpty()) << name;
        EXPECT_FALSE(h->isSectionHidden(2)) << name;
        EXPECT_EQ(h->sectionSize(2), 137) << name;
        EXPECT_EQ(h->sectionSize(1), others) << name;
        EXPECT_EQ(h->visualIndex(2), 2) << name;
    }
    // A column removed while grouped stays removed, and comes back sized.
    view->groupByColumn(2);
    view->column(2)->setVisible(false);
    view->clearGrouping();
    EXPECT_TRUE(h->isSectionHidden(2));
    view->column(2)->setVisible(true);
    EXPECT_EQ(h->sectionSize(2), 137);
}

// With auto width the shown columns fill the view exactly, in proportion to
// their widths, as the view is resized, columns come and go, and the
// operator drags an edge.
TEST_F(GridTest, AutoWidthColumnsShareTheViewsWidth) {
    QHeaderView* h = view->header();
    QWidget* viewport = view->treeView()->viewport();
    const int widths[] = {60, 200, 40, 100};
    for (int c = 0; c < 4; ++c)
        view->column(c)->setWidth(widths[c]);
    view->setColumnAutoWidth(true);
    auto shownTotal = [&] {
        int sum = 0;
        for (int c = 0; c < 4; ++c)
            sum += h->isSectionHidden(c) ? 0 : h->sectionSize(c);
        return sum;
    };
    for (int gridWidth : {640, 900, 400, 640}) {
        grid->resize(gridWidth, 400);
        QApplication::processEvents();
        EXPECT_EQ(shownTotal(), viewport->width()) << gridWidth;
        EXPECT_NEAR(h->sectionSize(1), viewport->width() * 200.0 / 400, 1.5) << gridWidth;
        EXPECT_NEAR(h->sectionSize(0), viewport->width() * 60.0 / 400, 1.5) << gridWidth;
    }
    EXPECT_EQ(view->column(1)->width(), 200) << "fitting keeps the shares";

    view->groupByColumn(2);
    EXPECT_EQ(shownTotal(), viewport->width()) << "grouped";
    view->clearGrouping();
    view->column(3)->setVisible(false);
    EXPECT_EQ(shownTotal(), viewport->width()) << "column removed";
    view->column(3)->setVisible(true);
    EXPECT_EQ(shownTotal(), viewport->width()) << "column back";
    EXPECT_NEAR(h->sectionSize(1), viewport->width() * 200.0 / 400, 1.5);

    // The operator widens the first column by dragging its edge: it keeps
    // the new width, the columns right of it give the room.
    const int before = h->sectionSize(0);
    dragSectionEdge(0, 40);
    EXPECT_EQ(h->sectionSize(0), before + 40);
    EXPECT_EQ(shownTotal(), viewport->width());
    // The new sizes are the new shares: a wider grid keeps the proportions.
    const double share = double(h->sectionSize(0)) / viewport->width();
    grid->resize(900, 400);
    QApplication::processEvents();
    EXPECT_EQ(shownTotal(), viewport->width());
    EXPECT_NEAR(double(h->sectionSize(0)) / viewport->width(), share, 0.01);
    EXPECT_FALSE(view->treeView()->horizontalScrollBar()->isVisible());
}

} // namespace
