// Group rows with hidden columns, the master level of a master-detail grid
// (a whole table view), and what the grid tells assistive tools.
#include "GridTestSupport.h"
#include "cxGrid.h"
#include "cxGridMasterDetail.h"
#include "cxGridModels.h"

#include <QAccessible>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// Pixels of a rectangle of the image that differ from its first pixel.
int inkIn(const QImage& image, const QRect& r) {
    const QRect area = r.intersected(image.rect());
    if (area.isEmpty())
        return 0;
    const QRgb ground = image.pixel(area.topLeft());
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ink += image.pixel(x, y) != ground;
    return ink;
}

template <class T> T* shownPopup() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<T*>(w); p && p->isVisible())
            return p;
    return nullptr;
}

// The operator's right click at a point of a widget; the menu it opened.
QMenu* contextMenuAt(QWidget* widget, const QPoint& at) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &event);
    return shownPopup<QMenu>();
}

QAction* actionNamed(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

class GroupHiddenColumnTest : public GridFixture {};

// Whatever column is hidden, the group rows show their text in the first
// column shown, and the rows under them are there.
TEST_F(GroupHiddenColumnTest, GroupRowsShowTheirTextInTheFirstShownColumn) {
    showGrid(basicGoodsRows());
    QTreeView* tree = view->treeView();
    for (int hidden : {0, 1}) {
        SCOPED_TRACE(hidden);
        view->clearGrouping();
        for (int c = 0; c < view->columnCount(); ++c)
            view->column(c)->setVisible(c != hidden);
        // "Group by this column" from the header's menu on Price.
        QHeaderView* h = view->header();
        QMenu* menu = contextMenuAt(h->viewport(),
                                    QPoint(h->sectionViewportPosition(3) + 10, h->height() / 2));
        ASSERT_NE(menu, nullptr);
        QAction* group = actionNamed(menu, cxGetResourceString(&cxSGridGroupByThisField));
        ASSERT_NE(group, nullptr);
        group->trigger();
        menu->close();
        QApplication::processEvents();

        QAbstractItemModel* shown = tree->model();
        ASSERT_EQ(shown->rowCount(), 4); // 25.5, 60, 410.25 and the blank price
        const int first = h->logicalIndex(0) == hidden ? h->logicalIndex(1) : h->logicalIndex(0);
        const QModelIndex g = shown->index(1, first);
        EXPECT_EQ(g.data().toString(), QStringLiteral("Price : 25.5"));
        tree->expand(g.siblingAtColumn(0));
        EXPECT_EQ(shown->rowCount(g.siblingAtColumn(0)), 1);
        // The text is drawn: the row carries ink right of its branch mark.
        const QImage image = tree->viewport()->grab().toImage();
        const QRect row = tree->visualRect(g);
        ASSERT_FALSE(row.isEmpty());
        EXPECT_GT(inkIn(image, QRect(row.left() + 2, row.top() + 2, 60, row.height() - 4)), 10);
    }
}

// The master level of a master-detail grid, with its detail rows.
class MasterLevelTest : public ::testing::Test {
protected:
    void SetUp() override {
        gridTestApp();
        master = makeGoodsModel(basicGoodsRows());
        // Items: INTCODE as the link, NAME and DEPT, PRICE.
        detail = makeGoodsModel({{3, QStringLiteral("a"), 1, 1.0},
                                 {3, QStringLiteral("b"), 1, 2.0},
                                 {1, QStringLiteral("c"), 1, 3.0},
                                 {7, QStringLiteral("d"), 1, 4.0}});
        grid = std::make_unique<TcxGridMasterDetailView>();
        grid->resize(640, 420);
        grid->setMasterModel(master.get());
        grid->setDetailModel(detail.get());
        grid->setKeyFields(QStringLiteral("INTCODE"), QStringLiteral("INTCODE"));
        grid->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
        view = grid->masterView();
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != grid.get() && w->isVisible())
                w->close();
        grid.reset();
    }
    QPoint sectionPoint(int column, int dx = 10) const {
        QHeaderView* h = view->header();
        return {h->sectionViewportPosition(column) + dx, h->height() / 2};
    }

    std::unique_ptr<QStandardItemModel> master;
    std::unique_ptr<QStandardItemModel> detail;
    std::unique_ptr<TcxGridMasterDetailView> grid;
    TcxGridTableView* view = nullptr;
};

TEST_F(MasterLevelTest, HeaderSortsFiltersAndOpensItsMenu) {
    grid->setMasterExpanded(0, true); // code 3: two items
    ASSERT_NE(grid->detailView(0), nullptr);

    QHeaderView* h = view->header();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, sectionPoint(0));
    EXPECT_EQ(view->visibleSourceRows(), (QList<int>{1, 3, 0, 2}));
    ASSERT_NE(grid->detailView(0), nullptr) << "an open detail stays open when sorted";
    EXPECT_EQ(grid->detailView(0)->visibleSourceRows().size(), 2);

    // The filter button of Dept, then its value 2.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, sectionPoint(2, h->sectionSize(2) - 10));
    auto* popup = shownPopup<QListWidget>();
    ASSERT_NE(popup, nullptr);
    const QList<QListWidgetItem*> two = popup->findItems(QStringLiteral("2"), Qt::MatchExactly);
    ASSERT_EQ(two.size(), 1);
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {},
                      popup->visualItemRect(two.front()).center());
    EXPECT_EQ(view->visibleSourceRows(), (QList<int>{0, 2}));
    EXPECT_TRUE(view->filterPanel()->isVisible());
    EXPECT_NE(grid->detailView(0), nullptr);

    // The header's menu, with the grid's own items.
    QMenu* menu = contextMenuAt(h->viewport(), sectionPoint(1));
    ASSERT_NE(menu, nullptr);
    QAction* desc = actionNamed(menu, cxGetResourceString(&cxSGridSortColumnDesc));
    ASSERT_NE(desc, nullptr);
    desc->trigger();
    menu->close();
    EXPECT_EQ(view->sortColumn(), 1);
    EXPECT_EQ(view->visibleSourceRows(), (QList<int>{0, 2})); // Хлеб, Сыр

    // The footer has its own menu too.
    view->setFooterVisible(true);
    QApplication::processEvents();
    QWidget* footer = view->footer();
    QMenu* footerMenu = contextMenuAt(
        footer, QPoint(view->treeView()->viewport()->x() + h->sectionViewportPosition(3) + 10,
                       footer->height() / 2));
    ASSERT_NE(footerMenu, nullptr);
    actionNamed(footerMenu, cxGetResourceString(&cxSGridSumMenuItem))->trigger();
    footerMenu->close();
    EXPECT_EQ(view->footerText(3), QLocale().toString(435.75, 'f', 2));
}

TEST_F(MasterLevelTest, InsertAndCtrlDeleteFollowTheDataOptions) {
    QTreeView* tree = view->treeView();
    tree->setFocus();
    view->setFocusedSourceRow(1);
    QTest::keyClick(tree, Qt::Key_Insert);
    EXPECT_EQ(master->rowCount(), 4) << "inserting is off until asked for";

    int asked = 0;
    bool answer = false;
    view->setDataOptions({.editing = true, .inserting = true, .deleting = true});
    view->setDeleteConfirmation([&](int rows) {
        asked = rows;
        return answer;
    });
    QTest::keyClick(tree, Qt::Key_Insert);
    ASSERT_EQ(master->rowCount(), 5);
    EXPECT_FALSE(master->index(1, 0).data(Qt::EditRole).isValid()) << "a new row before row 1";
    EXPECT_EQ(view->focusedSourceRow(), 1);

    QTest::keyClick(tree, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(master->rowCount(), 5) << "refused";
    answer = true;
    QTest::keyClick(tree, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(master->rowCount(), 4);
    EXPECT_EQ(master->index(1, 1).data().toString(), QStringLiteral("Молоко"));
}

// A detail follows its master row's key, and the rows of its key as they come.
TEST_F(MasterLevelTest, DetailFollowsItsMasterKey) {
    grid->setMasterExpanded(1, true); // code 1: one item
    TcxGridTableView* d = grid->detailView(1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->visibleSourceRows().size(), 1);
    master->item(1, 0)->setData(7, Qt::EditRole);
    ASSERT_EQ(grid->detailView(1), d);
    EXPECT_EQ(d->visibleSourceRows().size(), 1);
    EXPECT_EQ(d->model()->index(0, 1).data().toString(), QStringLiteral("d"));
    master->item(1, 0)->setData(3, Qt::EditRole);
    EXPECT_EQ(d->visibleSourceRows().size(), 2);
    detail->appendRow({new QStandardItem(QStringLiteral("3")), new QStandardItem("e"),
                       new QStandardItem("1"), new QStandardItem("5")});
    detail->item(4, 0)->setData(3, Qt::EditRole);
    EXPECT_EQ(d->visibleSourceRows().size(), 3);
}

// What a screen reader hears: the group-by box's caption, the no-data text
// and the cells of the shown columns only.
TEST_F(GroupHiddenColumnTest, AssistiveToolsGetTheShownTexts) {
    showGrid({});
    QApplication::processEvents();
    auto nameOf = [](QObject* o) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(o);
        return a ? a->text(QAccessible::Name) : QString();
    };
    auto* box = view->groupByBox()->findChild<QLabel*>(QStringLiteral("groupByBoxCaption"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(nameOf(box), cxGetResourceString(&scxGridGroupByBoxCaption));
    auto* noData = view->treeView()->findChild<QLabel*>(QStringLiteral("noDataText"));
    ASSERT_NE(noData, nullptr);
    EXPECT_TRUE(noData->isVisible());
    EXPECT_EQ(nameOf(noData), cxGetResourceString(&scxGridNoDataInfoText));
    cxSetResourceString(&scxGridNoDataInfoText, QStringLiteral("Нет данных для показа"));
    view->treeView()->viewport()->repaint();
    EXPECT_EQ(nameOf(noData), QStringLiteral("Нет данных для показа"));

    model->appendRow({new QStandardItem("1"), new QStandardItem("x"), new QStandardItem("2"),
                      new QStandardItem("3")});
    view->treeView()->viewport()->repaint();
    EXPECT_FALSE(noData->isVisible());

    // A hidden column is not read out.
    view->column(2)->setVisible(false);
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(view->itemView());
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table->tableInterface(), nullptr);
    QStringList cells;
    for (int c = 0; c < table->tableInterface()->columnCount(); ++c)
        if (QAccessibleInterface* cell = table->tableInterface()->cellAt(0, c))
            cells << cell->text(QAccessible::Name);
    EXPECT_EQ(cells, (QStringList{"1", "x", "", "3"}));
    view->column(2)->setVisible(true);
    EXPECT_EQ(table->tableInterface()->cellAt(0, 2)->text(QAccessible::Name), QStringLiteral("2"));
}

} // namespace
