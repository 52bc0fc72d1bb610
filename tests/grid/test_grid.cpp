#include "GridTestSupport.h"
#include "cxGrid.h"
#include "cxGridModels.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        gridTestApp();
        model = makeGoodsModel({
            {3, QStringLiteral("Хлеб"), 2, 25.5},
            {1, QStringLiteral("Молоко"), 1, 60.0},
            {5, QStringLiteral("Сыр"), 2, 410.25},
            {2, QStringLiteral("Квас"), 3, QVariant()},
            {4, QString(), 1, 12.0},
        });
        grid = std::make_unique<TcxGrid>();
        grid->resize(600, 400);
        view = grid->view();
        view->setModel(model.get());
        grid->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    }

    std::unique_ptr<QStandardItemModel> model;
    std::unique_ptr<TcxGrid> grid;
    TcxGridTableView* view = nullptr;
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

} // namespace
