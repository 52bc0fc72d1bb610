// The goods grid as the main window sets it up: typed values sort and total
// as numbers, the columns fill the grid, and typed text reaches the goods
// table's entry filters.
#include "AccessibleWalk.h"
#include "DataSet.h"
#include "ExceptionBox.h"
#include "MessageRecorder.h"
#include "cxGrid.h"
#include "fMain.h"
#include "uParams.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

class MainGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Points the parameters file into the temporary directory, so anything the form stores
        // while a test runs lands there; TearDown points it back to an empty name after the form
        // is gone.
        SetParamsFile(dir.filePath(QStringLiteral("config.ini")));
        form = std::make_unique<TFmMain>();
        form->show();
        // Waiting until the window is exposed gives the header and viewport their real sizes
        // before any test measures column widths.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        view = form->uiView;
        // Prices whose texts sort otherwise than their numbers.
        const double prices[] = {32.5, 79.9, 1234.0, 199.99};
        // Codes run 1 to 4 in array order, so source rows 0 to 3 carry the prices 32.5, 79.9,
        // 1234.0 and 199.99.
        int code = 1;
        for (double price : prices) {
            TJvMemoryData* t = form->dsMemTable;
            t->Append();
            form->dsMemTableINTCODE->SetAsInteger(code++);
            form->dsMemTableNAME->SetAsString(QStringLiteral("Товар"));
            form->dsMemTableDEPT->SetAsInteger(1);
            form->dsMemTablePRICE->SetAsFloat(price);
            // Post commits each appended record before the next Append.
            t->Post();
        }
    }
    void TearDown() override {
        // The form is destroyed first, while the parameters file still points into the temporary
        // directory.
        form.reset();
        SetParamsFile(QString());
    }

    // Finds a menu item by the grid's current text for the resource string and returns nullptr
    // when none matches; the tests dereference the result, so the item has to be there.
    QAction* action(QMenu* menu, const TcxResourceString& rs) {
        for (QAction* a : menu->actions())
            if (a->text() == cxGetResourceString(&rs))
                return a;
        return nullptr;
    }

    // Types into a cell of the grid's shown row as the operator does.
    QLineEdit* startEdit(int viewRow, int column) {
        QTreeView* tree = view->treeView();
        const QModelIndex idx = tree->model()->index(viewRow, column);
        tree->setCurrentIndex(idx);
        tree->edit(idx);
        // The editor is read back from indexWidget, so this returns nullptr when editing did not
        // start or the editor is not a QLineEdit; callers assert on that.
        return qobject_cast<QLineEdit*>(tree->indexWidget(idx));
    }

    QTemporaryDir dir;
    MessageRecorder messages; // answers every box
    std::unique_ptr<TFmMain> form;
    TcxGridTableView* view = nullptr;
};

TEST_F(MainGridTest, PricesSortAndTotalAsNumbers) {
    const int price = form->ColPrice;
    ASSERT_GE(price, 0);
    // As numbers, descending gives 1234 (row 2), 199.99 (row 3), 79.9 (row 1), 32.5 (row 0); as
    // texts, "79.9" > "32.5" > "199.99" > "1234" would give {1, 0, 3, 2}.
    view->sortByColumn(price, Qt::DescendingOrder);
    EXPECT_EQ(view->visibleSourceRows(), (QList<int>{2, 3, 1, 0}));
    QAbstractItemModel* shown = view->itemView()->model();
    // Each shown cell must read the field's display text for the source row the view maps that
    // shown row to.
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(shown->index(r, price).data().toString(),
                  form->dsMemTablePRICE->DisplayTextAt(view->visibleSourceRows()[r]));
    view->sortByColumn(price, Qt::AscendingOrder);
    // Ascending order is the exact reverse of the descending one.
    EXPECT_EQ(view->visibleSourceRows(), (QList<int>{0, 1, 3, 2}));

    // The footer offers sums and averages of prices, not of names.
    std::unique_ptr<QMenu> menu(view->createFooterMenu(price));
    EXPECT_TRUE(action(menu.get(), cxSGridSumMenuItem)->isEnabled());
    EXPECT_TRUE(action(menu.get(), cxSGridAvgMenuItem)->isEnabled());
    menu.reset(view->createFooterMenu(form->ColName));
    EXPECT_FALSE(action(menu.get(), cxSGridSumMenuItem)->isEnabled());

    view->setFooterVisible(true);
    // Expected totals are formatted with the default locale and two decimals, so they match
    // whatever decimal separator the machine uses.
    const QLocale locale;
    const struct {
        TcxSummaryKind kind;
        QString text;
    } totals[] = {
        {TcxSummaryKind::Sum, locale.toString(1546.39, 'f', 2)},
        {TcxSummaryKind::Average, locale.toString(386.5975, 'f', 2)},
        {TcxSummaryKind::Max, locale.toString(1234.0, 'f', 2)},
    };
    for (const auto& t : totals) {
        view->column(price)->setSummaryKind(t.kind);
        EXPECT_EQ(view->footerText(price), t.text);
    }
    // Every row has department 1, so four rows sum to 4, with no decimals.
    view->column(form->ColDept)->setSummaryKind(TcxSummaryKind::Sum);
    EXPECT_EQ(view->footerText(form->ColDept), QStringLiteral("4"));
}

TEST_F(MainGridTest, ColumnsFillTheGridAndComeBackAfterGrouping) {
    QHeaderView* h = view->header();
    QWidget* viewport = view->treeView()->viewport();
    // Adds up the widths of the shown sections; a hidden section counts as zero.
    auto shownTotal = [&] {
        int sum = 0;
        for (int c = 0; c < h->count(); ++c)
            sum += h->isSectionHidden(c) ? 0 : h->sectionSize(c);
        return sum;
    };
    // With no grouping, the shown columns exactly fill the viewport width.
    EXPECT_EQ(shownTotal(), viewport->width());
    EXPECT_GT(h->sectionSize(form->ColName), h->sectionSize(form->ColDept));
    for (int c = 0; c < h->count(); ++c)
        EXPECT_EQ(h->sectionResizeMode(c), QHeaderView::Interactive) << "the operator resizes";
    // Department width is kept so it can be compared after grouping is undone.
    const int dept = h->sectionSize(form->ColDept);
    // Whatever grouping does to the department section, the sections still shown must fill the
    // viewport.
    view->groupByColumn(form->ColDept);
    EXPECT_EQ(shownTotal(), viewport->width());
    view->clearGrouping();
    EXPECT_FALSE(h->isSectionHidden(form->ColDept));
    // After ungrouping, the department column is shown again at the width it had before.
    EXPECT_EQ(h->sectionSize(form->ColDept), dept);
    EXPECT_EQ(shownTotal(), viewport->width());
    form->resize(900, form->height());
    // Lets the resize and the relayout it triggers run before the widths are measured again.
    QApplication::processEvents();
    EXPECT_EQ(shownTotal(), viewport->width());
}

// A screen reader hears the shown goods columns, not the hidden error bits,
// and the grid's own Russian texts.
TEST_F(MainGridTest, AssistiveToolsGetTheShownColumnsAndTexts) {
    // Assistive tools read the item view's model.
    const QAbstractItemModel* shown = view->itemView()->model();
    // The VALID column has an index in the grid, but neither its cells nor its header give the
    // item model any data.
    const int valid = view->columnByFieldName(QStringLiteral("VALID"))->index();
    EXPECT_FALSE(shown->index(0, valid).data().isValid());
    EXPECT_FALSE(shown->headerData(valid, Qt::Horizontal).isValid());
    // The first shown row is the record with internal code 1.
    EXPECT_EQ(shown->index(0, form->ColIntCode).data().toString(), QStringLiteral("1"));
    EXPECT_EQ(shown->headerData(form->ColIntCode, Qt::Horizontal).toString(),
              QStringLiteral("Вн. код"));
    // The caption label is found by object name; its accessible Name has to carry the caption
    // text.
    auto* box = view->groupByBox()->findChild<QLabel*>(QStringLiteral("groupByBoxCaption"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name),
              QStringLiteral("Перенесите заголовок колонки сюда для группировки по колонке"));
    form->dsMemTable->EmptyTable();
    // repaint() paints at once rather than queuing an update, so the no-data label is in place
    // before it is looked up.
    view->treeView()->viewport()->repaint();
    auto* noData = view->treeView()->findChild<QLabel*>(QStringLiteral("noDataText"));
    ASSERT_NE(noData, nullptr);
    EXPECT_TRUE(noData->isVisible());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(noData)->text(QAccessible::Name),
              QStringLiteral("Нет данных для показа"));
}

// True when any walked node's name or description equals the text exactly.
bool Hears(const std::vector<TAccessibleNode>& heard, const QString& text) {
    return std::any_of(heard.begin(), heard.end(), [&](const TAccessibleNode& h) {
        return h.name == text || h.description == text;
    });
}

// From the top-level window a screen reader reaches the empty grid's text,
// the filter panel's buttons by their Russian names (also while the panel is
// hidden, before any filter was set) and no nameless button there.
TEST_F(MainGridTest, AccessibilityWalkFromTheWindowHearsEveryText) {
    const QString noData = QStringLiteral("Нет данных для показа");
    QWidget* panel = view->filterPanel();
    // Counts the button-like nodes that lie under the filter panel and requires each one to have a
    // non-blank name, and exactly three of them in all.
    auto expectNamedPanelButtons = [panel](const std::vector<TAccessibleNode>& heard) {
        int buttons = 0;
        for (int i = 0; i < int(heard.size()); ++i) {
            const TAccessibleNode& h = heard[std::size_t(i)];
            // Nodes outside the panel, or with any other role, are skipped.
            if (!UnderObject(heard, i, panel) ||
                (h.role != QAccessible::PushButton && h.role != QAccessible::CheckBox &&
                 h.role != QAccessible::Button))
                continue;
            ++buttons;
            EXPECT_FALSE(h.name.trimmed().isEmpty()) << "a nameless button in the filter panel";
        }
        EXPECT_EQ(buttons, 3) << "clear, on/off and customize";
    };

    // The first walk happens with four rows and the panel still hidden, so there is no no-data
    // text, yet the Russian caption of the customize button is already heard and the English one
    // is not.
    std::vector<TAccessibleNode> heard = WalkAccessible(form.get());
    EXPECT_FALSE(Hears(heard, noData)) << "the grid has rows";
    EXPECT_TRUE(Hears(heard, QStringLiteral("Настройка...")));
    EXPECT_FALSE(Hears(heard, QStringLiteral("Customize...")));
    expectNamedPanelButtons(heard);

    form->dsMemTable->EmptyTable();
    heard = WalkAccessible(form.get());
    EXPECT_TRUE(Hears(heard, noData));

    // One record comes back, so the no-data text goes away again; the QVariant() leaves that field
    // empty.
    form->dsMemTable->AppendRecord({7, QStringLiteral("Хлеб"), QVariant(), 1, 10.0});
    view->chooseFilterDropDownItem(form->ColName, 3); // (Непустые)
    // Choosing a filter item sets a filter; processing events lets the filter panel become visible
    // before it is checked.
    QApplication::processEvents();
    ASSERT_TRUE(panel->isVisible());
    heard = WalkAccessible(form.get());
    EXPECT_FALSE(Hears(heard, noData));
    EXPECT_TRUE(Hears(heard, QStringLiteral("Очистить фильтр")));
    expectNamedPanelButtons(heard);
}

// Whatever the operator types reaches the field's entry filter as typed; a
// refusal is shown and leaves the value.
TEST_F(MainGridTest, TypedTextGoesThroughTheEntryFilters) {
    std::vector<QString> filtered;
    // Logs every text it receives; it refuses "-1" and an empty text by throwing with the field's
    // name, which the recorder then sees as a shown message, and otherwise stores the text.
    auto filter = [&](TField& field, const QString& text) {
        filtered.push_back(text);
        if (text == QStringLiteral("-1") || text.isEmpty())
            throw Exception(QStringLiteral("refused ") + field.FieldName());
        field.SetAsString(text);
    };
    form->dsMemTableINTCODE->OnSetText = filter;
    form->dsMemTableDEPT->OnSetText = filter;
    form->dsMemTablePRICE->OnSetText = filter;
    // The start and typed prices use the system decimal point, so they match the editor's display
    // of 32.5 and are read back in the same locale.
    const QString point = QLocale::system().decimalPoint();
    const struct {
        int column;
        QString startText;
        QString typed;
        bool refused;
    } cases[] = {
        {form->ColPrice, QStringLiteral("32") + point + QStringLiteral("5"),
         QStringLiteral("999999") + point + QStringLiteral("99"), false},
        {form->ColPrice, QStringLiteral("32") + point + QStringLiteral("5"), QStringLiteral("-2"),
         false},
        {form->ColPrice, QStringLiteral("32") + point + QStringLiteral("5"), QStringLiteral("-1"),
         true},
        {form->ColIntCode, QStringLiteral("1"), QStringLiteral("-5"), false},
        {form->ColDept, QStringLiteral("1"), QString(), true},
    };
    for (const auto& c : cases) {
        TField* field = form->dsDataSource->fieldAt(c.column);
        ASSERT_NE(field, nullptr);
        // Row 0's value before editing is used to check that a refusal kept it, and to put it back
        // after an accepted edit.
        const QVariant before = field->ValueAt(0);
        QLineEdit* editor = startEdit(0, c.column);
        ASSERT_NE(editor, nullptr) << c.typed.toStdString();
        EXPECT_EQ(editor->text(), c.startText);
        editor->setText(c.typed);
        // Return commits the editor; processing events lets the commit, and any message box it
        // raises, run to completion.
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        ASSERT_FALSE(filtered.empty());
        // The filter must get exactly the typed text, not a reformatted one.
        EXPECT_EQ(filtered.back(), c.typed);
        // Clearing the log means each case sees only the texts of its own edit.
        filtered.clear();
        if (c.refused) {
            ASSERT_FALSE(messages.shown.empty()) << c.typed.toStdString();
            EXPECT_EQ(messages.shown.back().text, QStringLiteral("refused ") + field->FieldName());
            EXPECT_EQ(field->ValueAt(0), before);
            // The refused text waits in its cell's editor; Escape gives it up.
            QTreeView* tree = view->treeView();
            // The editor still sits on the current index, holding the refused text.
            auto* again = qobject_cast<QLineEdit*>(tree->indexWidget(tree->currentIndex()));
            ASSERT_NE(again, nullptr);
            EXPECT_EQ(again->text(), c.typed);
            QTest::keyClick(again, Qt::Key_Escape);
        } else {
            // An accepted text reads back unchanged as the field's text.
            EXPECT_EQ(field->TextAt(0), c.typed);
            // Back to the value the next case starts from.
            form->dsMemTable->SetRecNo(1);
            // Edit has to come before SetValue, and Post commits the restored value.
            form->dsMemTable->Edit();
            field->SetValue(before);
            form->dsMemTable->Post();
        }
        // Clearing the messages makes each refusal check see only its own box.
        messages.shown.clear();
    }
}

// A key typed on a selected cell opens its editor with that key in place of
// the value, as a table editor does; Enter hands the text to the filter.
TEST_F(MainGridTest, TypingOnACellReplacesItsValue) {
    std::vector<QString> filtered;
    form->dsMemTablePRICE->OnSetText = [&](TField& field, const QString& text) {
        filtered.push_back(text);
        field.SetAsString(text);
    };
    QTreeView* tree = view->treeView();
    tree->setFocus();
    // Row 1's price cell (79.9) is made current, but no editor is open yet.
    tree->setCurrentIndex(tree->model()->index(1, form->ColPrice));
    // The first key press both opens the editor and replaces the old value with "1".
    QTest::keyClick(tree, Qt::Key_1);
    auto* editor = qobject_cast<QLineEdit*>(tree->indexWidget(tree->currentIndex()));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("1"));
    // Further keys append to the editor's text, giving "150".
    QTest::keyClicks(editor, QStringLiteral("50"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    // The filter runs only once, on Enter, and gets the whole text.
    EXPECT_EQ(filtered, std::vector<QString>{QStringLiteral("150")});
    EXPECT_EQ(form->dsMemTablePRICE->AsFloat(), 150.0);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest takes its own flags out of argc and argv first; the application object has to
    // exist before any fixture builds a widget.
    TApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
