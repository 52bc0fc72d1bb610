// Footer summaries, popup menus, cell styles, selection and editing.
#include "GridTestSupport.h"
#include "cxGrid.h"
#include "cxGridModels.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// A source that refuses some values the way the data set's entry filters do.
class RefusingModel : public QStandardItemModel {
public:
    using QStandardItemModel::QStandardItemModel;
    // Throws instead of returning false for an edit-role "0", so a write that reaches the source
    // of an edited cell can end in an exception. Every other value or role goes on to the standard
    // model unchanged.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (role == Qt::EditRole && value.toString() == QStringLiteral("0"))
            throw std::runtime_error("refused");
        return QStandardItemModel::setData(index, value, role);
    }
};

// Each test starts from the basic goods rows already shown in the fixture's grid.
class GridViewTest : public GridFixture {
protected:
    void SetUp() override { showGrid(basicGoodsRows()); }

    // Depth-first search by exact text. It goes into submenus, so items such as "Align Right"
    // under "Alignment" are found too. It returns the first match, or null if no item matches.
    QAction* actionNamed(QMenu* menu, const QString& text) {
        for (QAction* a : menu->actions()) {
            if (a->text() == text)
                return a;
            if (a->menu())
                if (QAction* sub = actionNamed(a->menu(), text))
                    return sub;
        }
        return nullptr;
    }

    QTreeView* tree() { return view->treeView(); }
};

// Each footer text is built from the rows now shown. Prices are 25.5, 60, 410.25 and a blank, so
// Sum is 495.75, Count is 4 and Average is 495.75 / 3 = 165.25.
TEST_F(GridViewTest, FooterSummariesFollowTheShownRows) {
    view->setFooterVisible(true);
    EXPECT_TRUE(view->footer()->isVisible());
    // Expected texts are formatted with the default locale and two decimals, as the footer is
    // expected to show them.
    const QLocale l;
    struct Case {
        int column;
        TcxSummaryKind kind;
        QString text;
    } cases[] = {
        {3, TcxSummaryKind::Sum, l.toString(495.75, 'f', 2)},
        {3, TcxSummaryKind::Average, l.toString(165.25, 'f', 2)}, // blank price left out
        {3, TcxSummaryKind::Min, l.toString(25.5, 'f', 2)},
        {3, TcxSummaryKind::Max, l.toString(410.25, 'f', 2)},
        {3, TcxSummaryKind::Count, QStringLiteral("4")},
        {0, TcxSummaryKind::Sum, QStringLiteral("11")},
        {1, TcxSummaryKind::Min, QStringLiteral("Квас")},
        {3, TcxSummaryKind::None, QString()},
    };
    // The cases run in order on the same columns, so the last one leaves column 3 with no summary
    // and an empty footer.
    for (const Case& c : cases) {
        view->column(c.column)->setSummaryKind(c.kind);
        EXPECT_EQ(view->footerText(c.column), c.text) << int(c.kind);
    }
    // Filtered-out rows are not summed.
    view->column(3)->setSummaryKind(TcxSummaryKind::Sum);
    // The Dept == 2 condition keeps source rows 0 and 2: 25.5 + 410.25 = 435.75.
    TcxColumnFilter f;
    f.conditions.push_back({TcxFilterOperator::Equal, 2, {}, {}});
    view->setColumnFilter(2, f);
    EXPECT_EQ(view->footerText(3), l.toString(435.75, 'f', 2));
    // A changed source value updates the footer with no further call: 4.5 + 410.25 = 414.75.
    model->item(0, 3)->setData(4.5, Qt::EditRole);
    EXPECT_EQ(view->footerText(3), l.toString(414.75, 'f', 2));
}

TEST_F(GridViewTest, GroupFootersSummariseEachGroup) {
    view->column(3)->setSummaryKind(TcxSummaryKind::Sum);
    view->groupByColumn(2);
    view->setGroupFootersVisible(true);
    QAbstractItemModel* shown = tree()->model();
    // Top-level row 1 is taken to be the group for department 2.
    const QModelIndex dept2 = shown->index(1, 0);
    // The group's children are its two data rows, then the footer row last.
    ASSERT_EQ(shown->rowCount(dept2), 3) << "two rows and the footer";
    EXPECT_EQ(view->groupModel()->rowKind(shown->index(2, 0, dept2)), TcxGridGroupModel::FooterRow);
    EXPECT_EQ(shown->index(2, 3, dept2).data().toString(), QLocale().toString(435.75, 'f', 2));
    // A footer row maps to no source row, so the view gives -1 for it.
    EXPECT_EQ(view->sourceRowOf(shown->index(2, 3, dept2)), -1);
    // Only data rows are listed, in group order: the first group's row 1, then 0 and 2, then 3.
    // Footers are left out.
    EXPECT_EQ(view->visibleSourceRows(), (QList<int>{1, 0, 2, 3}));
    view->setGroupFootersVisible(false);
    EXPECT_EQ(shown->rowCount(shown->index(1, 0)), 2);
}

TEST_F(GridViewTest, HeaderMenuItemsReadTheirTextsAndAct) {
    // Overridden texts must show up in a menu built after this point. Items not overridden keep
    // their English defaults.
    cxSetResourceString(&cxSGridSortColumnAsc, QStringLiteral("Сортировать по возрастанию"));
    cxSetResourceString(&cxSGridGroupByThisField, QStringLiteral("Группировать по этому полю"));
    std::unique_ptr<QMenu> menu(view->createHeaderMenu(3));
    QStringList texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            texts << a->text();
    EXPECT_EQ(texts,
              (QStringList{QStringLiteral("Сортировать по возрастанию"), "Sort Descending",
                           "Clear Sorting", QStringLiteral("Группировать по этому полю"),
                           "Group By Box", "Footer", "Group Footers", "Remove This Column",
                           "Field Chooser", "Alignment", "Best Fit", "Best Fit (all columns)"}));
    // Nothing is sorted yet, so clearing the sort is disabled.
    EXPECT_FALSE(actionNamed(menu.get(), "Clear Sorting")->isEnabled());
    EXPECT_TRUE(actionNamed(menu.get(), "Group By Box")->isChecked());

    // Sorting Price descending gives 410.25 (row 2), 60 (row 1), 25.5 (row 0), and the blank last
    // (row 3).
    actionNamed(menu.get(), "Sort Descending")->trigger();
    EXPECT_EQ(view->visibleSourceRows(), (QList<int>{2, 1, 0, 3}));
    actionNamed(menu.get(), QStringLiteral("Группировать по этому полю"))->trigger();
    EXPECT_EQ(view->groupColumns(), (QList<int>{3}));
    actionNamed(menu.get(), "Footer")->trigger();
    EXPECT_TRUE(view->footerVisible());
    actionNamed(menu.get(), "Group By Box")->trigger();
    EXPECT_FALSE(view->groupByBoxVisible());
    // Found through the recursive search, since this item sits in the Alignment submenu.
    actionNamed(menu.get(), "Align Right")->trigger();
    EXPECT_EQ(view->column(3)->alignment(), Qt::AlignRight);

    // A fresh menu reads the current state: the Price sort from above makes "Clear Sorting"
    // enabled.
    menu.reset(view->createHeaderMenu(1));
    EXPECT_TRUE(actionNamed(menu.get(), "Clear Sorting")->isEnabled());
    actionNamed(menu.get(), "Clear Sorting")->trigger();
    EXPECT_EQ(view->sortColumn(), -1);
    // Removing a column hides it both in the column object and in the tree.
    actionNamed(menu.get(), "Remove This Column")->trigger();
    EXPECT_FALSE(view->column(1)->visible());
    EXPECT_TRUE(tree()->isColumnHidden(1));
    // Grouping is cleared so row 0 shows as a plain data row that best fit can measure.
    view->clearGrouping(); // best fit measures the rows on screen
    const int before = tree()->columnWidth(0);
    // A value of sixty characters is wider than the column's current width, so best fit has to
    // widen it.
    model->item(0, 0)->setText(QString(60, QLatin1Char('8')));
    actionNamed(menu.get(), "Best Fit (all columns)")->trigger();
    EXPECT_GT(tree()->columnWidth(0), before);
}

// The alignment submenu checks one item: the column's own alignment, else
// the way its cells are drawn.
TEST_F(GridViewTest, AlignmentMenuChecksTheAlignmentInUse) {
    // The cells of column 3 carry a right alignment, while the column itself sets none.
    for (int r = 0; r < model->rowCount(); ++r)
        model->item(r, 3)->setData(int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
    // A new menu is built for each call, so the checked item reflects the alignment at that
    // moment.
    auto checked = [&](int column) {
        std::unique_ptr<QMenu> menu(view->createHeaderMenu(column));
        QStringList out;
        for (const char* name : {"Align Left", "Align Right", "Center"})
            if (actionNamed(menu.get(), QString::fromLatin1(name))->isChecked())
                out << QString::fromLatin1(name);
        return out;
    };
    // Name has neither a column alignment nor a cell alignment, so left is checked.
    EXPECT_EQ(checked(1), QStringList{"Align Left"});
    EXPECT_EQ(checked(3), QStringList{"Align Right"});
    // The column's own alignment wins over the alignment its cells are drawn with.
    view->column(3)->setAlignment(Qt::AlignHCenter);
    EXPECT_EQ(checked(3), QStringList{"Center"});
}

TEST_F(GridViewTest, FieldChooserBringsBackRemovedColumns) {
    // Columns 1 and 2 are hidden, but only column 1 may be offered back, so the list holds Name
    // alone.
    view->column(1)->setVisible(false);
    view->column(2)->setVisible(false);
    view->column(2)->setVisibleForCustomization(false);
    cxSetResourceString(&cxSGridFieldChooser, QStringLiteral("Выбор полей"));
    QWidget* chooser = view->showFieldChooser();
    EXPECT_EQ(chooser->windowTitle(), QStringLiteral("Выбор полей"));
    auto* list = chooser->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 1) << "a column kept out of customisation is not offered";
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Name"));
    // The signal is emitted directly instead of simulating a mouse double click.
    emit list->itemDoubleClicked(list->item(0));
    EXPECT_TRUE(view->column(1)->visible());
    EXPECT_FALSE(tree()->isColumnHidden(1));
    // A column that is shown again leaves the chooser's list.
    EXPECT_EQ(list->count(), 0);
}

TEST_F(GridViewTest, FooterMenuSetsTheSummaryAndOffersSumOnlyForNumbers) {
    cxSetResourceString(&cxSGridCountMenuItem, QStringLiteral("Количество строк"));
    // Column 1 holds text, so Sum and Average are disabled. None is checked because no summary has
    // been set.
    std::unique_ptr<QMenu> menu(view->createFooterMenu(1));
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << a->text();
    EXPECT_EQ(texts, (QStringList{"Sum", "Min", "Max", QStringLiteral("Количество строк"),
                                  "Average", "None"}));
    EXPECT_FALSE(actionNamed(menu.get(), "Sum")->isEnabled());
    EXPECT_FALSE(actionNamed(menu.get(), "Average")->isEnabled());
    EXPECT_TRUE(actionNamed(menu.get(), "None")->isChecked());
    actionNamed(menu.get(), QStringLiteral("Количество строк"))->trigger();
    EXPECT_EQ(view->column(1)->summaryKind(), TcxSummaryKind::Count);
    // Price is numeric, so Sum is enabled there.
    menu.reset(view->createFooterMenu(3));
    EXPECT_TRUE(actionNamed(menu.get(), "Sum")->isEnabled());
}

TEST_F(GridViewTest, StyleCallbackColoursCellsOfItsSourceRow) {
    // Static, so the pointer handed back by the callback stays valid whenever the view paints.
    static const TcxStyle red{QColor(Qt::red), QColor(), QFont(), false};
    std::vector<std::pair<int, int>> asked;
    // The callback is asked with source coordinates, not view positions, and null means the
    // default look.
    view->setStyleCallback([&](int row, int column) -> const TcxStyle* {
        asked.emplace_back(row, column);
        return row == 2 && column == 1 ? &red : nullptr;
    });
    view->sortByColumn(0, Qt::DescendingOrder); // source row 2 is shown first
    // Selection and the current cell are cleared so a highlight cannot hide the cell's background
    // colour.
    tree()->clearSelection();
    tree()->setCurrentIndex(QModelIndex());
    QApplication::processEvents();
    const QImage image = tree()->viewport()->grab().toImage();
    auto colourAt = [&](int viewRow, int column) {
        const QRect r = tree()->visualRect(tree()->model()->index(viewRow, column));
        // Samples 2 pixels inside the cell's left edge at mid-height, where the background shows
        // and not the text.
        return QColor(image.pixel(r.left() + 2, r.center().y()));
    };
    EXPECT_EQ(colourAt(0, 1), QColor(Qt::red));
    EXPECT_NE(colourAt(0, 0), QColor(Qt::red));
    EXPECT_NE(colourAt(1, 1), QColor(Qt::red));
    // The callback saw (2, 1) in source coordinates even though that row is drawn at view row 0.
    EXPECT_TRUE(std::find(asked.begin(), asked.end(), std::make_pair(2, 1)) != asked.end());
}

TEST_F(GridViewTest, FocusAndSelectionAreSourceRows) {
    view->sortByColumn(0, Qt::AscendingOrder); // shown: 1, 3, 0, 2
    view->setFocusedSourceRow(0);
    EXPECT_EQ(view->focusedSourceRow(), 0);
    // In the order 1, 3, 0, 2, source row 0 sits at view row 2.
    EXPECT_EQ(tree()->currentIndex().row(), 2);
    tree()->selectionModel()->select(tree()->model()->index(0, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    tree()->selectionModel()->select(tree()->model()->index(3, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // View rows 0 and 3 are source rows 1 and 2, and focused row 0 counts as well. The list comes
    // out in shown order.
    EXPECT_EQ(view->selectedSourceRows(), (QList<int>{1, 0, 2}));
    // Group rows are not rows of the source.
    view->groupByColumn(2);
    tree()->expandAll();
    // Selecting all also selects group rows, but only the four data rows are reported.
    tree()->selectAll();
    EXPECT_EQ(view->selectedSourceRows().size(), 4);
    EXPECT_EQ(view->sourceRowOf(tree()->model()->index(0, 0)), -1);
    // Focus by source row still works once that row lies inside a group.
    view->setFocusedSourceRow(3);
    EXPECT_EQ(view->focusedSourceRow(), 3);
}

TEST_F(GridViewTest, EditsGoThroughTheSourceAndRefusalsAreGuarded) {
    // A one-column source whose only cell starts as "7".
    RefusingModel refusing(0, 1);
    refusing.appendRow(new QStandardItem(QStringLiteral("7")));
    view->setModel(&refusing);
    QApplication::processEvents();
    const QModelIndex cell = tree()->model()->index(0, 0);
    // The editor is looked up first as the cell's index widget, then as the focused widget.
    auto typeInto = [&](const QString& typed) {
        tree()->setCurrentIndex(cell);
        tree()->edit(cell);
        auto* editor = qobject_cast<QLineEdit*>(tree()->indexWidget(cell));
        if (editor == nullptr)
            editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        editor->setText(typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents(); // the delegate commits through a queued call
    };
    typeInto(QStringLiteral("12"));
    EXPECT_EQ(refusing.item(0, 0)->text(), QStringLiteral("12"));
    typeInto(QStringLiteral("0")); // the default guard swallows the refusal
    EXPECT_EQ(refusing.item(0, 0)->text(), QStringLiteral("12"));

    QString shown;
    // Replaces the default guard. The guard receives the write as a callable, and this one keeps
    // the exception's message.
    view->setEditGuard([&](const std::function<void()>& write) {
        try {
            write();
        } catch (const std::exception& e) {
            shown = QString::fromLatin1(e.what());
        }
    });
    typeInto(QStringLiteral("0"));
    EXPECT_EQ(shown, QStringLiteral("refused"));
    // The exception comes before the base setData, so the cell keeps "12".
    EXPECT_EQ(refusing.item(0, 0)->text(), QStringLiteral("12"));
}

// A source that keeps what reaches setData, as the data set's entry filters
// receive it.
class RecordingModel : public QStandardItemModel {
public:
    using QStandardItemModel::QStandardItemModel;
    // Records every edit-role value before passing it on, so a test can check its exact type and
    // text.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (role == Qt::EditRole)
            written.push_back(value);
        return QStandardItemModel::setData(index, value, role);
    }
    std::vector<QVariant> written;
};

// Every cell opens a plain line edit starting with the value as one would
// type it, and whatever is typed reaches the source as that text: a spin
// box would round a third decimal away, refuse a sign or a word, and so
// decide in the entry filter's place.
TEST_F(GridViewTest, CellsAreEditedAsTypedTextInALineEdit) {
    // One row of four cells: an int, a word, an empty cell and a double.
    RecordingModel source(1, 4);
    const QVariant values[] = {42, QStringLiteral("Хлеб"), QVariant(), 1234.5};
    for (int c = 0; c < 4; ++c) {
        auto* item = new QStandardItem;
        if (values[c].isValid())
            item->setData(values[c], Qt::EditRole);
        // Every cell but the word is right-aligned, and the editor is expected to copy that
        // alignment.
        if (c != 1)
            item->setData(int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
        source.setItem(0, c, item);
    }
    view->setModel(&source);
    QApplication::processEvents();
    // Uses the system decimal point, so the start texts and typed texts match what the editor
    // shows and accepts.
    const QString point = QLocale::system().decimalPoint();
    const struct {
        int column;
        QString startText;
        Qt::Alignment alignment;
    } cells[] = {
        {0, QStringLiteral("42"), Qt::AlignRight},
        {1, QStringLiteral("Хлеб"), Qt::AlignLeft},
        {2, QString(), Qt::AlignRight},
        {3, QStringLiteral("1234") + point + QStringLiteral("5"), Qt::AlignRight},
    };
    // A sign, a number with more decimals than usual, a word, and nothing. Each must arrive at the
    // source unchanged.
    const QString typed[] = {QStringLiteral("-1"),
                             QStringLiteral("999999") + point + QStringLiteral("991"),
                             QStringLiteral("abc"), QString()};
    // Every column is tried with every typed text: 4 × 4 edits.
    for (const auto& cell : cells) {
        for (const QString& text : typed) {
            const QModelIndex idx = tree()->model()->index(0, cell.column);
            tree()->setCurrentIndex(idx);
            tree()->edit(idx);
            auto* editor = qobject_cast<QLineEdit*>(tree()->indexWidget(idx));
            ASSERT_NE(editor, nullptr) << cell.column << " " << text.toStdString();
            EXPECT_EQ(editor->alignment() & Qt::AlignHorizontal_Mask, cell.alignment);
            EXPECT_EQ(editor->text(), cell.startText) << cell.column;
            editor->setText(text);
            QTest::keyClick(editor, Qt::Key_Return);
            QApplication::processEvents();
            ASSERT_FALSE(source.written.empty()) << cell.column << " " << text.toStdString();
            // The value stays a string and is not converted to a number on the way to the source.
            EXPECT_EQ(source.written.back().typeId(), QMetaType::QString);
            EXPECT_EQ(source.written.back().toString(), text) << cell.column;
            source.written.clear();
            // Back to the value the next round starts from.
            source.item(0, cell.column)->setData(values[cell.column], Qt::EditRole);
        }
    }
}

TEST_F(GridViewTest, ShownTextsAreReadWhenShown) {
    auto grabBox = [&] { return view->groupByBox()->grab().toImage(); };
    const QImage english = grabBox();
    cxSetResourceString(
        &scxGridGroupByBoxCaption,
        QStringLiteral("Перенесите заголовок колонки сюда для группировки по колонке"));
    // A new caption must change the pixels of the group-by box.
    EXPECT_NE(grabBox(), english);
    // Setting the caption to an empty string makes the box draw exactly as it did before the
    // change.
    cxSetResourceString(&scxGridGroupByBoxCaption, QString());
    EXPECT_EQ(grabBox(), english);

    EXPECT_EQ(view->noDataText(), QStringLiteral("<No data to display>"));
    cxSetResourceString(&scxGridNoDataInfoText, QStringLiteral("Нет данных для показа"));
    EXPECT_EQ(view->noDataText(), QStringLiteral("Нет данных для показа"));
    // Painted over the grid while it shows no row, also when a filter hides all.
    auto grabRows = [&] { return tree()->viewport()->grab().toImage(); };
    // No code equals 99, so every row is filtered out and the no-data text is painted.
    TcxColumnFilter none;
    none.conditions.push_back({TcxFilterOperator::Equal, 99, {}, {}});
    view->setColumnFilter(0, none);
    const QImage withText = grabRows();
    // Clearing the text must change what is painted over the empty rows.
    cxSetResourceString(&scxGridNoDataInfoText, QString());
    EXPECT_NE(grabRows(), withText);
}

} // namespace
