// The operation journal: documents and their items from operation-log bytes,
// and the master-detail view over them.
#include "JournalFixture.h"
#include "MessageRecorder.h"
#include "cxGridCardView.h"
#include "cxGridMasterDetail.h"
#include "fOperLog.h"

#include <QHeaderView>
#include <QTreeView>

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
    EXPECT_EQ(Oper(0, "DATE_TIME").toDateTime(), QDateTime(QDate(2026, 12, 14), QTime(10, 15)));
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
    EXPECT_TRUE(sales.endsWith(QStringLiteral("12.01"))) << sales.toStdString();
    EXPECT_TRUE(credit.endsWith(QStringLiteral("1.25"))) << credit.toStdString();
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
                    .endsWith(QStringLiteral("10.70")));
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
