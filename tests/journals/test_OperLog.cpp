// The operation journal: documents and their items from operation-log bytes,
// and the master-detail view over them.
#include "AccessibleWalk.h"
#include "JournalFixture.h"
#include "MessageRecorder.h"
#include "cxGridCardView.h"
#include "cxGridMasterDetail.h"
#include "cxGridModels.h"
#include "fOperLog.h"

#include "Conversions.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTimeZone>
#include <QTreeView>
#include <QWindow>

#include <gtest/gtest.h>

using namespace journal_test;

namespace {

class OperLogTest : public ::testing::Test {
protected:
    std::unique_ptr<TFmOperLog> form = std::make_unique<TFmOperLog>(nullptr);
    Bytes log;

    void Show(std::size_t length) { form->ShowOperations(log.data(), length); }
    void Show() { Show(log.size()); }
    static QVariant Value(TJvMemoryData& table, int row, const char* field) {
        return table.RecordValue(row, table.FieldByName(QString::fromLatin1(field)));
    }
    QVariant Oper(int row, const char* field) { return Value(form->memOper, row, field); }
    QVariant Body(int row, const char* field) { return Value(form->memBody, row, field); }
    static int64_t Units(const QVariant& v) { return Currency(v.toDouble()).Units(); }
    // A number as the program writes it here ("12.01" with its decimal separator).
    static QString Decimal(const char* number) {
        return QString::fromLatin1(number).replace(QLatin1Char('.'),
                                                   FormatSettings().DecimalSeparator);
    }
};

TEST_F(OperLogTest, WalksWholeRecordsOnly) {
    PutDocument(log, {.type = 1});
    PutItem(log, {.type = 7});
    struct Case {
        std::size_t length;
        int documents, items;
    };
    for (const Case c :
         {Case{0, 0, 0}, Case{31, 0, 0}, Case{40, 1, 0}, Case{63, 1, 0}, Case{64, 1, 1}}) {
        SCOPED_TRACE(c.length);
        form = std::make_unique<TFmOperLog>(nullptr);
        Show(c.length);
        EXPECT_EQ(form->memOper.RecordCount(), c.documents);
        EXPECT_EQ(form->memBody.RecordCount(), c.items);
    }
}

TEST_F(OperLogTest, DocumentAmountsAndNamesByType) {
    struct Case {
        uint8_t type;
        const char* name;
        int64_t cash, credit; // 1/10000 units
        bool sales;
    };
    const Case cases[] = {
        {1, "Открытие смены", 1234500, 50000, false},
        {2, "Закрытие смены", 1234500, 50000, false},
        {3, "Продажа", 1234500, 50000, true},
        {4, "Возврат", -1234500, -50000, false},
        {5, "Внесение", 1234500, 50000, false},
        {6, "Выпалат", -1234500, -50000, false},
        {13, "Корр. продажи", 1234500, 50000, false},
        {14, "Корр. возврата", -1234500, -50000, false},
    };
    for (const Case& c : cases)
        PutDocument(log,
                    {.type = c.type, .cash = 12345, .credit = 500, .discPct = -3, .discount = 5});
    Show();
    ASSERT_EQ(form->memOper.RecordCount(), int(std::size(cases)));
    EXPECT_EQ(form->memBody.RecordCount(), 0);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Oper(i, "TYPE_NAME").toString(), QString::fromUtf8(c.name));
        EXPECT_EQ(Units(Oper(i, "CASH")), c.cash);
        EXPECT_EQ(Units(Oper(i, "CREDIT")), c.credit);
        EXPECT_EQ(Oper(i, "SALES").isValid(), c.sales);
        if (c.sales) {
            EXPECT_EQ(Units(Oper(i, "SALES")), 1284500);
        }
        EXPECT_EQ(Units(Oper(i, "DISC_PCT")), -30000);
        EXPECT_EQ(Units(Oper(i, "DISCOUNT")), 50000);
    }
}

TEST_F(OperLogTest, DocumentFieldsAndDates) {
    PutDocument(log, {.type = 3,
                      .items = 200,
                      .when = {2026, 12, 14, 10, 15},
                      .g = 0xFFFF,
                      .d = 0xFFFE,
                      .user = 255});
    PutDocument(log, {.type = 5, .when = {2026, 2, 30, 10, 15}});
    PutDocument(log, {.type = 5, .when = {2026, 2, 28, 10, 60}});
    Show();
    ASSERT_EQ(form->memOper.RecordCount(), 3);
    EXPECT_EQ(Oper(0, "DATE_TIME").toDateTime(),
              QDateTime(QDate(2026, 12, 14), QTime(10, 15), Qt::UTC));
    EXPECT_EQ(Oper(0, "G_NUMBER").toInt(), 0xFFFF);
    EXPECT_EQ(Oper(0, "D_NUMBER").toInt(), 0xFFFE);
    EXPECT_EQ(Oper(0, "ID").toInt(), 0xFFFE);
    EXPECT_EQ(Oper(0, "I_COUNT").toInt(), 200);
    EXPECT_EQ(Oper(0, "USER_ID").toInt(), 255);
    EXPECT_FALSE(Oper(1, "DATE_TIME").isValid());
    EXPECT_FALSE(Oper(2, "DATE_TIME").isValid());
}

TEST_F(OperLogTest, ItemsLinkToTheDocumentBeforeThem) {
    PutItem(log, {.type = 0, .total = 100}); // before any document, and type 0 is an item
    PutDocument(log, {.type = 3, .d = 40});
    PutItem(log, {.type = 7,
                  .dept = 3,
                  .goods = 0xFFFF,
                  .quant = 150,
                  .price = 4590,
                  .discPct = -3,
                  .discount = 7,
                  .total = 6885});
    PutItem(log, {.type = 8, .storno = 0xFFFFFFFF, .total = 250});
    PutDocument(log, {.type = 4, .d = 41});
    PutItem(log, {.type = 9, .total = 250});
    Show();
    ASSERT_EQ(form->memOper.RecordCount(), 2);
    ASSERT_EQ(form->memBody.RecordCount(), 4);
    const int sid[] = {0, 40, 40, 41};
    const char* names[] = {"?", "Товар", "Сторно", "?"};
    const int64_t totals[] = {10000, 688500, -25000, 25000};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Body(i, "SID").toInt(), sid[i]);
        EXPECT_EQ(Body(i, "TYPE_NAME").toString(), QString::fromUtf8(names[i]));
        EXPECT_EQ(Units(Body(i, "TOTAL")), totals[i]);
    }
    EXPECT_EQ(Body(1, "DEPT_ID").toInt(), 3);
    EXPECT_EQ(Body(1, "GOODS_ID").toInt(), 0xFFFF);
    EXPECT_EQ(Units(Body(1, "QUANT")), 15000);
    EXPECT_EQ(Units(Body(1, "PRICE")), 459000);
    EXPECT_EQ(Units(Body(1, "DISC_PCT")), -30000);
    EXPECT_EQ(Units(Body(1, "DISCOUNT")), 70000);
    EXPECT_EQ(Body(2, "STORNO").toInt(), -1);
}

// The master view: columns, footers and rows that expand to their items.
class OperLogViewTest : public OperLogTest {
protected:
    TcxGridMasterDetailView& grid() { return *form->cxGrid1; }
    int Column(const char* name) {
        return grid().masterColumnByFieldName(QString::fromLatin1(name));
    }
    TcxGridTableView* Expand(int row) {
        grid().setMasterExpanded(row, true);
        return grid().detailView(row);
    }
    // Documents 5 and 6 in the shown window, the keys going to its grid.
    // The focus on a document's cell, as a click on it puts it.
    QTreeView* FocusDocument(int row, const char* field) {
        TcxGridTableView* documents = grid().masterView();
        QTreeView* tree = documents->treeView();
        documents->setFocusedSourceRow(row);
        tree->setCurrentIndex(tree->currentIndex().siblingAtColumn(Column(field)));
        return tree;
    }
    // Typing on the focused cell opens its editor; Return stores the text.
    static void TypeAndReturn(QTreeView* tree, const QString& text) {
        QTest::keyClicks(tree, text);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, Qt::Key_Return);
    }
    void ShowTwoDocuments() {
        PutDocument(log, {.type = 3, .d = 5});
        PutDocument(log, {.type = 1, .d = 6});
        Show();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        grid().masterView()->treeView()->setFocus();
    }
};

TEST_F(OperLogViewTest, MasterColumnsStandInTheirOrderWithTheirCaptions) {
    const char* expected[][2] = {
        {"TYPE_ID", "TYPE_ID"},
        {"DATE_TIME", "Дата/время"},
        {"D_NUMBER", "Номер глоб."},
        {"G_NUMBER", "Номер док."},
        {"SALES", "Продажи"},
        {"CASH", "Оплата нал."},
        {"CREDIT", "Оплата безнал."},
        {"DISC_PCT", "Скидка/наценка (%)"},
        {"DISCOUNT", "Сумма скидки/наценки"},
        {"USER_ID", "Код оператора"},
        {"ID", "ID"},
        {"I_COUNT", "I_COUNT"},
        {"TYPE_NAME", "Документ"},
    };
    QHeaderView* header = grid().masterView()->header();
    for (int visual = 0; visual < int(std::size(expected)); ++visual) {
        SCOPED_TRACE(expected[visual][0]);
        const int logical = header->logicalIndex(visual);
        EXPECT_EQ(logical, Column(expected[visual][0]));
        EXPECT_EQ(header->model()->headerData(logical, Qt::Horizontal).toString(),
                  QString::fromUtf8(expected[visual][1]));
    }
}

TEST_F(OperLogViewTest, MasterFooterSumsSalesAndSignedCredit) {
    PutDocument(log, {.type = 3, .cash = 1000, .credit = 200});
    PutDocument(log, {.type = 4, .cash = 300, .credit = 50});
    PutDocument(log, {.type = 6, .credit = 25});
    PutDocument(log, {.type = 3, .cash = 1});
    Show();
    const QString sales = grid().masterFooterText(Column("SALES"));
    const QString credit = grid().masterFooterText(Column("CREDIT"));
    EXPECT_TRUE(sales.contains(Decimal("12.01"))) << sales.toStdString();
    EXPECT_TRUE(credit.contains(Decimal("1.25"))) << credit.toStdString();
    EXPECT_FALSE(credit.startsWith(QLatin1Char('-'))) << credit.toStdString();
    EXPECT_TRUE(grid().masterFooterText(Column("CASH")).isEmpty());
}

TEST_F(OperLogViewTest, RowsExpandToTheItemsOfTheirKey) {
    PutItem(log, {.dept = 9, .total = 1}); // SID 0: no document has D_NUMBER 0
    PutDocument(log, {.type = 3, .d = 5});
    PutItem(log, {.dept = 1, .total = 100});
    PutItem(log, {.type = 8, .dept = 2, .total = 30});
    PutDocument(log, {.type = 3, .d = 6});
    PutDocument(log, {.type = 3, .d = 5}); // the same number as the first
    PutItem(log, {.dept = 4, .total = 1000});
    Show();
    ASSERT_EQ(form->memOper.RecordCount(), 3);
    EXPECT_EQ(grid().detailSourceRows(0), (QList<int>{1, 2, 3}));
    EXPECT_EQ(grid().detailSourceRows(1), QList<int>{});
    EXPECT_EQ(grid().detailSourceRows(2), (QList<int>{1, 2, 3}));

    TcxGridTableView* detail = Expand(0);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->visibleSourceRows().size(), 3);
    EXPECT_TRUE(detail->footerText(detail->columnByFieldName(QStringLiteral("TOTAL"))->index())
                    .contains(Decimal("10.70")));
    EXPECT_EQ(detail->footerText(detail->columnByFieldName(QStringLiteral("DEPT_ID"))->index()),
              QStringLiteral("3"));
    for (const char* hidden : {"TYPE_ID", "STORNO"}) {
        TcxGridColumn* c = detail->columnByFieldName(QString::fromLatin1(hidden));
        EXPECT_FALSE(c->visible()) << hidden;
        EXPECT_FALSE(c->visibleForCustomization()) << hidden;
    }
    EXPECT_FALSE(detail->groupByBoxVisible());
    grid().setMasterExpanded(0, false);
    EXPECT_EQ(grid().detailView(0), nullptr);
}

// The register's wall-clock time, also one that falls into a daylight-saving
// gap of this machine's zone (the tests run under Europe/Berlin).
TEST_F(OperLogViewTest, DatesShowAsTheRegisterWroteThem) {
    ASSERT_EQ(QTimeZone::systemTimeZoneId(), QByteArray("Europe/Berlin"));
    PutDocument(log, {.type = 1, .when = {2017, 3, 26, 2, 30}});
    PutDocument(log, {.type = 2, .when = {2017, 10, 29, 2, 30}}); // an hour that comes twice
    Show();
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        const QDateTime when = Oper(row, "DATE_TIME").toDateTime();
        ASSERT_TRUE(when.isValid());
        EXPECT_EQ(when.time(), QTime(2, 30));
        EXPECT_EQ(when.date(), row == 0 ? QDate(2017, 3, 26) : QDate(2017, 10, 29));
        const QString shown =
            form->dsOper->index(row, Column("DATE_TIME")).data(Qt::DisplayRole).toString();
        EXPECT_TRUE(shown.contains(QStringLiteral("2:30"))) << shown.toStdString();
    }
}

TEST_F(OperLogViewTest, ItemColumnsStandInTheirOrder) {
    PutDocument(log, {.type = 3, .d = 1});
    PutItem(log, {.type = 7});
    Show();
    TcxGridTableView* items = Expand(0);
    ASSERT_NE(items, nullptr);
    QStringList shown;
    for (int c : items->columnOrder())
        if (!items->treeView()->isColumnHidden(c))
            shown << items->column(c)->caption();
    EXPECT_EQ(shown, (QStringList{"Отдел", "Код товара", "Операция", "Кол-во", "Цена",
                                  "Скидка/наценка (%)", "Скидка/наценка", "Итого", "SID"}));
    // The same order after a grouping by Price and back.
    items->groupByColumn(items->columnByFieldName(QStringLiteral("PRICE"))->index());
    items->clearGrouping();
    QStringList again;
    for (int c : items->columnOrder())
        if (!items->treeView()->isColumnHidden(c))
            again << items->column(c)->caption();
    EXPECT_EQ(again, shown);
}

// Editing a document's ID through the view, by keys, moves its open detail
// to the items of the new key.
TEST_F(OperLogViewTest, DetailFollowsTheEditedKey) {
    PutDocument(log, {.type = 3, .d = 5});
    PutItem(log, {.dept = 1});
    PutDocument(log, {.type = 3, .d = 6});
    PutItem(log, {.dept = 2});
    PutItem(log, {.dept = 3});
    Show();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    TcxGridTableView* items = Expand(0);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->visibleSourceRows().size(), 1);

    QTreeView* tree = grid().masterView()->treeView();
    tree->setFocus();
    grid().masterView()->setFocusedSourceRow(0);
    tree->setCurrentIndex(tree->currentIndex().siblingAtColumn(Column("ID")));
    QTest::keyClicks(tree, QStringLiteral("6")); // typing on a cell replaces its value
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the view commits an editor's value queued
    EXPECT_EQ(Oper(0, "ID").toInt(), 6);
    ASSERT_EQ(grid().detailView(0), items);
    ASSERT_EQ(items->visibleSourceRows().size(), 2);
    const int dept = items->columnByFieldName(QStringLiteral("DEPT_ID"))->index();
    EXPECT_EQ(items->model()->index(0, dept).data(Qt::EditRole).toInt(), 2);
    EXPECT_EQ(items->model()->index(1, dept).data(Qt::EditRole).toInt(), 3);
}

// A refused entry in a document cell, committed by any of the keys that leave
// an editor: its box comes once, after the view has finished with the editor,
// although a real box runs events of its own; the stored value stays.
TEST_F(OperLogViewTest, RefusedDocumentEntryShowsOneBoxOutsideTheCommit) {
    PutDocument(log, {.type = 3, .d = 5});
    PutDocument(log, {.type = 3, .d = 6});
    Show();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QStringList boxes;
    TMessageHookGuard modal([&](const TMessageRequest& r) {
        boxes << r.text;
        QWidget box; // what a modal box does to the window under it
        box.setWindowModality(Qt::ApplicationModal);
        box.show();
        box.activateWindow();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        box.close();
        form->activateWindow();
        QApplication::processEvents();
        return mrOk;
    });
    static QStringList warnings;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type != QtDebugMsg)
                warnings << text;
        });

    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Tab, Qt::Key_Backtab,
                              Qt::Key_Down}) {
        SCOPED_TRACE(key);
        boxes.clear();
        warnings.clear();
        QTreeView* tree = grid().masterView()->treeView();
        tree->setFocus();
        grid().masterView()->setFocusedSourceRow(0);
        tree->setCurrentIndex(tree->currentIndex().siblingAtColumn(Column("D_NUMBER")));
        QTest::keyClick(tree, Qt::Key_9); // typing on a cell opens its editor
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, QStringLiteral("9999999999")); // beyond a 32-bit integer
        QTest::keyClick(editor, key);
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        if (auto* still = qobject_cast<QLineEdit*>(QApplication::focusWidget()))
            QTest::keyClick(still, Qt::Key_Escape);
        QApplication::processEvents();

        EXPECT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(Oper(0, "D_NUMBER").toInt(), 5);
        EXPECT_EQ(form->memOper.RecordCount(), 2);
        for (const QString& w : warnings)
            EXPECT_FALSE(w.contains(QStringLiteral("does not belong"))) << w.toStdString();
    }
    qInstallMessageHandler(previous);
}

// The grid's defaults on the document level: Insert adds a document,
// Ctrl+Delete removes the focused one after a Yes.
TEST_F(OperLogViewTest, DocumentLevelInsertsAndDeletesRows) {
    PutDocument(log, {.type = 3, .d = 5});
    PutDocument(log, {.type = 1, .d = 6});
    Show();
    MessageRecorder rec({mrNo, mrYes});
    QTreeView* tree = grid().masterView()->treeView();
    grid().masterView()->setFocusedSourceRow(1);
    QTest::keyClick(tree, Qt::Key_Insert);
    ASSERT_EQ(form->dsOper->rowCount(), 3);
    EXPECT_EQ(form->dsOper->newRow(), 1);
    EXPECT_FALSE(form->dsOper->index(1, 0).data(TDataSetModel::ValueRole).isValid());
    QTest::keyClick(tree, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(form->dsOper->rowCount(), 3);
    QTest::keyClick(tree, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(form->dsOper->rowCount(), 2);
    EXPECT_EQ(form->memOper.RecordCount(), 2);
    EXPECT_EQ(rec.shown.size(), 2u);
    EXPECT_EQ(Oper(1, "D_NUMBER").toInt(), 6);
}

// Escape on a row just inserted drops that row; the window stays open, and
// only an Escape with no new row closes it.  An open editor takes the first
// Escape for itself.
// Walked from the window as a screen reader walks it, with a document's
// items shown too, the journal has no control without a name.
TEST_F(OperLogViewTest, EveryShowingControlHasAName) {
    PutDocument(log, {.type = 3, .d = 5});
    PutItem(log, {.type = 7});
    PutDocument(log, {.type = 1, .d = 6});
    Show();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    for (const bool expanded : {false, true}) {
        SCOPED_TRACE(expanded);
        if (expanded) {
            ASSERT_NE(Expand(0), nullptr);
        }
        QApplication::processEvents();
        const QStringList nameless = NamelessControls(form.get());
        EXPECT_TRUE(nameless.isEmpty()) << nameless.join(u'\n').toStdString();
    }
}

// A column's filter drop-down in the journal closes on Escape without
// closing the window, and the documents take the keys again; a click on a
// document closes it and reaches the document.
TEST_F(OperLogViewTest, FilterDropDownClosesOnEscapeAndOnAClickOnADocument) {
    ShowTwoDocuments();
    TcxGridTableView* documents = grid().masterView();
    QTreeView* tree = documents->treeView();
    QHeaderView* h = documents->header();
    QWindow* window = form->windowHandle();
    const int column = Column("D_NUMBER");
    auto open = [&] {
        const int right = h->sectionViewportPosition(column) + h->sectionSize(column);
        QTest::mouseClick(window, Qt::LeftButton, {},
                          h->viewport()->mapTo(form.get(), QPoint(right - 4, h->height() / 2)));
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* list = qobject_cast<QListWidget*>(w); list && list->isVisible())
                return list;
        return static_cast<QListWidget*>(nullptr);
    };
    // The drop-down deletes itself once closed.
    auto gone = [](const QPointer<QListWidget>& list) { return !list || !list->isVisible(); };
    documents->setFocusedSourceRow(0);
    QPointer<QListWidget> dropDown = open();
    ASSERT_NE(dropDown, nullptr);
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(gone(dropDown));
    EXPECT_TRUE(form->isVisible()) << "Escape closed the drop-down only";
    QTest::keyClick(window, Qt::Key_Down);
    EXPECT_EQ(documents->focusedSourceRow(), 1);

    dropDown = open();
    ASSERT_NE(dropDown, nullptr);
    const QRect first = tree->visualRect(tree->model()->index(0, Column("TYPE_NAME")));
    const QPoint at = tree->viewport()->mapTo(form.get(), first.center());
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    QApplication::processEvents();
    QTest::mouseRelease(window, Qt::LeftButton, {}, at);
    EXPECT_TRUE(gone(dropDown));
    EXPECT_EQ(documents->focusedSourceRow(), 0) << "the click reached the document";
    EXPECT_TRUE(form->isVisible());
}

TEST_F(OperLogViewTest, EscapeAfterInsertDropsTheRowAndKeepsTheWindow) {
    ShowTwoDocuments();
    TcxGridTableView* documents = grid().masterView();
    QTreeView* tree = documents->treeView();
    for (const bool withEditor : {false, true}) {
        SCOPED_TRACE(withEditor);
        documents->setFocusedSourceRow(1);
        QTest::keyClick(tree, Qt::Key_Insert);
        ASSERT_EQ(form->dsOper->newRow(), 1);
        if (withEditor) {
            QTest::keyClick(tree, Qt::Key_F2);
            auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            ASSERT_NE(editor, nullptr);
            QTest::keyClick(editor, Qt::Key_Escape);
            ASSERT_EQ(form->dsOper->newRow(), 1) << "the editor closes first";
        }
        QTest::keyClick(tree, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->dsOper->newRow(), -1);
        EXPECT_EQ(form->dsOper->rowCount(), 2);
        EXPECT_EQ(form->memOper.RecordCount(), 2);
        EXPECT_EQ(documents->focusedSourceRow(), 1) << "back on the row it was inserted before";
        EXPECT_EQ(documents->selectedSourceRows(), QList<int>{1});
    }
    QTest::keyClick(tree, Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
}

// A new document nobody typed into goes when the operator moves to another
// row; one with a typed value stays, among the rows the view sorts.
TEST_F(OperLogViewTest, LeftNewDocumentStaysOnlyWithATypedValue) {
    ShowTwoDocuments();
    TcxGridTableView* documents = grid().masterView();
    QTreeView* tree = documents->treeView();
    documents->setFocusedSourceRow(0);
    QTest::keyClick(tree, Qt::Key_Insert);
    QTest::keyClick(tree, Qt::Key_Down);
    QApplication::processEvents(); // the row is left once the models are settled
    EXPECT_EQ(form->dsOper->rowCount(), 2);
    EXPECT_EQ(documents->focusedSourceRow(), 0) << "the row below, now back in its place";

    QTest::keyClick(tree, Qt::Key_Insert);
    tree->setCurrentIndex(tree->currentIndex().siblingAtColumn(Column("D_NUMBER")));
    QTest::keyClicks(tree, QStringLiteral("7"));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Down);
    QApplication::processEvents();
    ASSERT_EQ(form->memOper.RecordCount(), 3);
    EXPECT_EQ(Oper(0, "D_NUMBER").toInt(), 7);
    EXPECT_EQ(form->dsOper->newRow(), -1);
}

// Insert on a new row nobody typed into keeps that one row where the first
// Insert put it, in the focused column; Escape then drops it and the focus is
// back on the document the operator was on.
TEST_F(OperLogViewTest, InsertTwiceOnANewRowKeepsOneRowInItsPlace) {
    ShowTwoDocuments();
    TcxGridTableView* documents = grid().masterView();
    QTreeView* tree = FocusDocument(0, "D_NUMBER");
    for (int press = 0; press < 2; ++press) {
        QTest::keyClick(tree, Qt::Key_Insert);
        QApplication::processEvents();
        EXPECT_EQ(form->dsOper->rowCount(), 3) << press;
        EXPECT_EQ(form->dsOper->newRow(), 0) << press;
        EXPECT_EQ(documents->focusedSourceRow(), 0) << press;
        EXPECT_EQ(tree->currentIndex().column(), Column("D_NUMBER")) << press;
    }
    QTest::keyClick(tree, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(form->dsOper->newRow(), -1);
    EXPECT_EQ(form->dsOper->rowCount(), 2);
    EXPECT_EQ(documents->focusedSourceRow(), 0);
    EXPECT_EQ(Oper(0, "D_NUMBER").toInt(), 5);
    EXPECT_EQ(documents->selectedSourceRows(), QList<int>{0});
}

// Ctrl+Delete with the new row and a stored row highlighted deletes those
// two records, whatever the new row going first does to the row numbers.
TEST_F(OperLogViewTest, DeleteWithANewRowHighlightedDeletesTheHighlightedRecords) {
    PutDocument(log, {.type = 3, .d = 5});
    PutDocument(log, {.type = 1, .d = 6});
    PutDocument(log, {.type = 2, .d = 7});
    Show();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    MessageRecorder rec({mrYes});
    TcxGridTableView* documents = grid().masterView();
    QTreeView* tree = documents->treeView();
    tree->setFocus();
    documents->setFocusedSourceRow(1);
    QTest::keyClick(tree, Qt::Key_Insert);
    ASSERT_EQ(form->dsOper->newRow(), 1);
    tree->selectionModel()->select(tree->model()->index(2, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(documents->selectedSourceRows(), (QList<int>{1, 2}));
    QTest::keyClick(tree, Qt::Key_Delete, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(rec.shown.size(), 1u);
    EXPECT_EQ(form->dsOper->newRow(), -1);
    ASSERT_EQ(form->memOper.RecordCount(), 2);
    EXPECT_EQ(Oper(0, "D_NUMBER").toInt(), 5);
    EXPECT_EQ(Oper(1, "D_NUMBER").toInt(), 7);
}

// A value typed after Insert on a "Код оператора" cell lands in that cell of
// the new document, and stays there once the row is left.
TEST_F(OperLogViewTest, InsertOnTheOperatorCodeThenTypingFillsThatCell) {
    ShowTwoDocuments();
    QTreeView* tree = FocusDocument(1, "USER_ID");
    QTest::keyClick(tree, Qt::Key_Insert);
    TypeAndReturn(tree, QStringLiteral("4"));
    QApplication::processEvents();
    ASSERT_EQ(form->dsOper->newRow(), 1);
    QTest::keyClick(tree, Qt::Key_Up);
    QApplication::processEvents();
    ASSERT_EQ(form->memOper.RecordCount(), 3);
    EXPECT_EQ(Oper(1, "USER_ID"), QVariant(4));
    EXPECT_FALSE(Oper(1, "TYPE_ID").isValid());
    EXPECT_EQ(Oper(2, "D_NUMBER").toInt(), 6);
}

// A new document whose store fails when the operator leaves it: the error
// is shown (the document view has no guard of its own), the typed value is
// not lost.
TEST_F(OperLogViewTest, LeaveWhoseStoreFailsShowsTheError) {
    ShowTwoDocuments();
    MessageRecorder rec;
    form->memOper.BeforePost = [](TDataSet&) { throw Exception(QStringLiteral("no room")); };
    QTreeView* tree = FocusDocument(0, "D_NUMBER");
    QTest::keyClick(tree, Qt::Key_Insert);
    TypeAndReturn(tree, QStringLiteral("7"));
    QTest::keyClick(tree, Qt::Key_Down);
    QApplication::processEvents();
    ASSERT_EQ(rec.shown.size(), 1u);
    EXPECT_EQ(rec.shown.front().text, QStringLiteral("no room"));
    EXPECT_EQ(form->memOper.RecordCount(), 2);
    ASSERT_GE(form->dsOper->newRow(), 0);
    EXPECT_EQ(form->dsOper->index(form->dsOper->newRow(), Column("D_NUMBER"))
                  .data(TDataSetModel::ValueRole),
              QVariant(7));
    form->memOper.BeforePost = nullptr;
}

// At the window's own size, under the Russian locale the program's users
// run, the columns fit the view and hold the widest texts a journal can have
// where the font leaves room for them; footers use the columns' own format;
// filter drop-downs list the texts of the cells.
class OperLogWidthTest : public OperLogViewTest {
protected:
    void SetUp() override {
        // The date-time format is the locale's; the number formats are set
        // here as the Russian locale gives them.
        ASSERT_EQ(QLocale::system().language(), QLocale::Russian);
        saved = FormatSettings();
        FormatSettings().DecimalSeparator = QLatin1Char(',');
        FormatSettings().ThousandSeparator = QChar(0x00A0);
        FormatSettings().CurrencyString = QStringLiteral("₽");
        FormatSettings().CurrencyAfter = true;
        form = std::make_unique<TFmOperLog>(nullptr);
    }
    void TearDown() override { FormatSettings() = saved; }

    // What a shown column needs to hold its cell texts as the view lays
    // them out, and its footer text.
    static int Need(TcxGridTableView& view, int column) {
        QTreeView* tree = view.treeView();
        QStyleOptionViewItem option;
        option.initFrom(tree);
        option.widget = tree;
        option.font = tree->font();
        option.fontMetrics = QFontMetrics(option.font);
        const int margins = 2 * view.cellTextMargin();
        int need = 0;
        QAbstractItemModel* m = view.proxyModel();
        for (int r = 0; r < m->rowCount(); ++r) {
            const QModelIndex cell = m->index(r, column);
            const int text = QFontMetrics(tree->font()).horizontalAdvance(cell.data().toString());
            need = std::max(
                {need, text + margins, tree->itemDelegate()->sizeHint(option, cell).width()});
        }
        if (column == tree->treePosition() && tree->rootIsDecorated())
            need += tree->indentation();
        const QString footer = view.footerText(column);
        if (!footer.isEmpty())
            need = std::max(need, view.footer()->fontMetrics().horizontalAdvance(footer) + margins);
        return need;
    }

    // The shown columns (those named, or all) are wide enough for their cells
    // and footers, and together the columns fill the view's width.
    static void ExpectTextsFit(TcxGridTableView& view, const QStringList& fields = {}) {
        QTreeView* tree = view.treeView();
        QHeaderView* h = tree->header();
        int total = 0;
        for (int c = 0; c < view.columnCount(); ++c) {
            if (h->isSectionHidden(c))
                continue;
            total += h->sectionSize(c);
            if (fields.isEmpty() || fields.contains(view.column(c)->fieldName())) {
                EXPECT_LE(Need(view, c), h->sectionSize(c))
                    << view.column(c)->fieldName().toStdString();
            }
        }
        EXPECT_EQ(total, tree->viewport()->width());
    }

    // An amount as the currency format writes it here.
    static QString Money(const char* digits) {
        return QString::fromUtf8(digits).replace(QLatin1Char(' '), QChar(0x00A0)) +
               QStringLiteral(" ₽");
    }

    void ShowWidest() {
        PutDocument(log, {.type = 3,
                          .items = 255,
                          .when = {2026, 12, 31, 23, 59},
                          .g = 65535,
                          .d = 65535,
                          .cash = 0xFFFFFFFF,
                          .user = 255});
        PutItem(log, {.type = 8, .quant = 0xFFFFFFFF, .price = 0xFFFFFFFF, .total = 0xFFFFFFFF});
        PutDocument(log, {.type = 14, .when = {2026, 12, 31, 23, 59}, .d = 2, .credit = 123456});
        PutDocument(log, {.type = 1, .when = {2026, 12, 31, 23, 59}, .d = 3});
        Show();
        form->resize(644, 549);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        QApplication::processEvents();
    }

    TFormatSettings saved;
};

// At the window's own size every shown header sorts when clicked in its
// middle, the narrow ones too (no filter drop-down opens), and the focused
// document stays the highlighted one through each sort.
TEST_F(OperLogWidthTest, EveryHeaderSortsWhenClickedInItsMiddle) {
    ShowWidest();
    TcxGridTableView& documents = *grid().masterView();
    QHeaderView* h = documents.header();
    documents.setFocusedSourceRow(1);
    int narrowest = h->width();
    for (int c = 0; c < documents.columnCount(); ++c) {
        if (h->isSectionHidden(c))
            continue;
        SCOPED_TRACE(documents.column(c)->fieldName().toStdString());
        narrowest = std::min(narrowest, h->sectionSize(c));
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(c) + h->sectionSize(c) / 2,
                                 h->height() / 2));
        EXPECT_EQ(documents.sortColumn(), c);
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(qobject_cast<QListWidget*>(w) && w->isVisible()) << "a drop-down opened";
        EXPECT_EQ(documents.focusedSourceRow(), 1);
        EXPECT_EQ(documents.selectedSourceRows(), QList<int>{1});
    }
    EXPECT_LE(narrowest, 32) << "narrow headers were clicked";
}

TEST_F(OperLogWidthTest, WidestTextsFitAtTheWindowsSize) {
    ShowWidest();
    TcxGridTableView& documents = *grid().masterView();
    EXPECT_EQ(documents.footerText(Column("SALES")), Money("42 949 672,95"));
    EXPECT_EQ(documents.footerText(Column("CREDIT")), Money("-1 234,56"));
    EXPECT_EQ(form->dsOper->index(0, Column("DATE_TIME")).data().toString(),
              QStringLiteral("31.12.2026 23:59"));
    QTreeView* tree = documents.treeView();
    QHeaderView* h = tree->header();
    const QStringList wide = {"DATE_TIME", "SALES", "CASH", "CREDIT", "TYPE_NAME"};
    int needed = 0; // by all shown columns
    for (int c = 0; c < documents.columnCount(); ++c)
        if (!h->isSectionHidden(c))
            needed += Need(documents, c);
    if (needed <= tree->viewport()->width()) {
        SCOPED_TRACE("documents, all columns");
        ExpectTextsFit(documents);
    } else {
        // Thirteen columns of these texts need more than 644 px in a font
        // as wide as this machine's sans: the number columns keep their
        // whole texts, the wide texts share what is left alike.
        SCOPED_TRACE("documents, number columns");
        QStringList numbers;
        for (int c = 0; c < documents.columnCount(); ++c)
            if (!wide.contains(documents.column(c)->fieldName()))
                numbers << documents.column(c)->fieldName();
        ExpectTextsFit(documents, numbers);
        int narrowest = 1 << 20, widest = 0;
        for (const QString& f : wide) {
            const int c = documents.columnByFieldName(f)->index();
            if (h->sectionSize(c) < Need(documents, c)) {
                narrowest = std::min(narrowest, h->sectionSize(c));
                widest = std::max(widest, h->sectionSize(c));
            }
        }
        for (const QString& f : wide) { // a column that is not cut takes no more than it needs
            const int c = documents.columnByFieldName(f)->index();
            if (h->sectionSize(c) >= Need(documents, c)) {
                EXPECT_LE(h->sectionSize(c), std::max(Need(documents, c), narrowest + 1))
                    << f.toStdString();
            }
        }
        EXPECT_LE(widest - narrowest, 1);
    }
    EXPECT_FALSE(tree->horizontalScrollBar()->isVisible());

    TcxGridTableView* items = Expand(0);
    ASSERT_NE(items, nullptr);
    QApplication::processEvents();
    {
        SCOPED_TRACE("items");
        ExpectTextsFit(*items);
    }
    // Its rows are in sight, under its header.
    QTreeView* itemRows = items->treeView();
    ASSERT_EQ(itemRows->model()->rowCount(), 1);
    EXPECT_TRUE(itemRows->viewport()->rect().contains(
        itemRows->visualRect(itemRows->model()->index(0, 1))));
    const int price = items->columnByFieldName(QStringLiteral("PRICE"))->index();
    EXPECT_EQ(items->filterDropDownItems(price).last(), Money("42 949 672,95"));
    EXPECT_EQ(items->footerText(items->columnByFieldName(QStringLiteral("TOTAL"))->index()),
              Money("-42 949 672,95"));
}

// With the room they need, every text of the document view is whole and
// the columns still fill the width.
TEST_F(OperLogWidthTest, WidestTextsFitOnceTheWindowIsWideEnough) {
    ShowWidest();
    TcxGridTableView& documents = *grid().masterView();
    QHeaderView* h = documents.header();
    int needed = 0;
    for (int c = 0; c < documents.columnCount(); ++c)
        if (!h->isSectionHidden(c))
            needed += Need(documents, c);
    const int frame = form->width() - documents.treeView()->viewport()->width();
    for (int width : {needed + frame, needed + frame + 150}) {
        SCOPED_TRACE(width);
        form->resize(width, 549);
        QApplication::processEvents();
        ExpectTextsFit(documents);
    }
}

TEST_F(OperLogViewTest, ItemsBeforeAnyDocumentShowUnderDocumentZero) {
    PutItem(log, {.total = 100});
    PutDocument(log, {.type = 1, .d = 0});
    Show();
    EXPECT_EQ(grid().detailSourceRows(0), QList<int>{0});
}

} // namespace

namespace {

// The grid's built-in text is read when shown, so a replacement made after
// the views exist takes effect.
TEST(JournalViews, NoDataTextFollowsTheResourceString) {
    TFmOperLog oper(nullptr);
    const QString before = oper.cxGrid1->noDataText();
    EXPECT_EQ(before, cxGetResourceString(&scxGridNoDataInfoText));
    cxSetResourceString(&scxGridNoDataInfoText, QStringLiteral("<Нет данных для отображения>"));
    EXPECT_EQ(oper.cxGrid1->noDataText(), QStringLiteral("<Нет данных для отображения>"));
    TcxGridCardView cards;
    EXPECT_EQ(cards.noDataText(), QStringLiteral("<Нет данных для отображения>"));
    cxSetResourceString(&scxGridNoDataInfoText, before);
}

// A refused entry in the document view shows the data set's error.
TEST(JournalViews, RefusedMasterEntryIsShown) {
    MessageRecorder rec;
    TFmOperLog oper(nullptr);
    Bytes log;
    PutDocument(log, {.type = 3, .d = 4});
    oper.ShowOperations(log.data(), log.size());
    QAbstractItemModel* tree = oper.cxGrid1->masterView()->model();
    const int column = oper.cxGrid1->masterColumnByFieldName(QStringLiteral("D_NUMBER"));
    EXPECT_FALSE(tree->setData(tree->index(0, column), QStringLiteral("abc")));
    EXPECT_EQ(rec.shown.size(), 1u);
    EXPECT_EQ(oper.memOper.RecordValue(0, oper.memOper.FieldByName(QStringLiteral("D_NUMBER"))),
              QVariant(4));
}

} // namespace
