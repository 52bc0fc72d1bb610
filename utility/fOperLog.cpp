/*
 * Shows the register's shift operation log as a master-detail grid. memOper holds documents and
 * memBody holds the operations inside them, linked by the body's SID to the document's ID.
 * ShowOperations walks fixed-size records in order. A record with a document type adds a document
 * row and becomes the link for the item records after it. Any other record is unpacked as an item
 * of that link. TYPE_NAME in both tables is a calculated field that the calc callbacks fill from
 * TYPE_ID. The constructor adds the fields and models and then runs FormCreate, which opens the
 * tables and sets up the grid.
 */
#include "fOperLog.h"

#include "Dialogs.h"
#include "cxGridMasterDetail.h"

#include <QAbstractItemView>
#include <QDate>
#include <QFont>
#include <QHeaderView>
#include <QTime>
#include <QTreeView>
#include <QVBoxLayout>

#include <zt_korvela.h>

namespace {

// These eight codes are exactly the ones IsDocument accepts, so a document row loaded by
// ShowOperations never shows "?".
QString OperTypeName(int type) {
    switch (type) {
    case 1:
        return QStringLiteral("Открытие смены");
    case 2:
        return QStringLiteral("Закрытие смены");
    case 3:
        return QStringLiteral("Продажа");
    case 4:
        return QStringLiteral("Возврат");
    case 5:
        return QStringLiteral("Внесение");
    case 6:
        return QStringLiteral("Выпалат");
    case 13:
        return QStringLiteral("Корр. продажи");
    case 14:
        return QStringLiteral("Корр. возврата");
    default:
        return QStringLiteral("?");
    }
}

// memBody receives every record that is not a document type, so any code other than 7 or 8 shows
// "?".
QString ItemTypeName(int type) {
    switch (type) {
    case 7:
        return QStringLiteral("Товар");
    case 8:
        return QStringLiteral("Сторно");
    default:
        return QStringLiteral("?");
    }
}

QStringList FieldList(std::initializer_list<const char*> names) {
    QStringList out;
    for (const char* n : names)
        out << QString::fromLatin1(n);
    return out;
}

bool IsDocument(int type) {
    // Anything outside these codes, unknown codes included, is handled as an item record.
    return (type >= 1 && type <= 6) || type == 13 || type == 14;
}

// Refunds, pay-outs and refund corrections take money out of the drawer.
bool IsNegative(int type) {
    return type == 4 || type == 6 || type == 14;
}

// A signed stored number shown as that many whole currency units.
QVariant Whole(int64_t value) {
    // The stored number is shown as whole units, not scaled. A stored 5 shows as 5, where Amount
    // would give 0.05.
    return Currency::FromDouble(double(value)).ToDouble();
}

// The operation log's 32-bit counts always fit the currency range.
Currency Cents(uint64_t count) {
    // Counts are in hundredths: 12345 becomes 123.45. An out-of-range result falls back to a
    // default-constructed Currency.
    return JournalAmount(count, 0.01).value_or(Currency());
}

QVariant Amount(uint64_t count, bool negate = false) {
    const Currency c = Cents(count);
    // negate flips the sign. A refund of 500 shows as -5.00.
    return (negate ? -c : c).ToDouble();
}

} // namespace

QDateTime JournalDateTime(const uint8_t (&bytes)[5]) {
    // The bytes are year (offset from 2000), month, day, hour and minute. A month or day of 0, or
    // an hour above 23, gives a null QDateTime.
    const QDate date(2000 + bytes[0], bytes[1], bytes[2]);
    const QTime time(bytes[3], bytes[4]);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

std::optional<Currency> JournalAmount(uint64_t count, double unit) {
    Currency c;
    // The count is multiplied by unit as a double. A product beyond the currency range gives
    // nullopt instead of a value.
    if (!Currency::TryFromDouble(double(count) * unit, c))
        return std::nullopt;
    return c;
}

TFmOperLog::TFmOperLog(QWidget* owner) : QDialog(owner) {
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    setFont(tahoma);
    setWindowTitle(QStringLiteral("Журнал сменный операций"));
    resize(644, 549);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    cxGrid1 = new TcxGridMasterDetailView(this);
    uiBottomPanel = new QWidget(this);
    uiBottomPanel->setFixedHeight(41);
    layout->addWidget(cxGrid1, 1);
    layout->addWidget(uiBottomPanel);

    auto field = [](TJvMemoryData& table, const char* name, TFieldType type,
                    const char* caption = nullptr) {
        TField* f = table.AddField(QString::fromLatin1(name), type);
        if (caption)
            f->SetDisplayLabel(QString::fromUtf8(caption));
        return f;
    };
    // AppendRecord in ShowOperations passes values by position, so this field order must match its
    // lists. memOper gets 13 values, with TYPE_NAME's slot left empty for the calc callback.
    field(memOper, "TYPE_ID", TFieldType::Integer);
    field(memOper, "DATE_TIME", TFieldType::DateTime, "Дата/время");
    field(memOper, "D_NUMBER", TFieldType::Integer, "Номер глоб.");
    field(memOper, "G_NUMBER", TFieldType::Integer, "Номер док.");
    field(memOper, "CASH", TFieldType::Currency, "Оплата нал.");
    field(memOper, "CREDIT", TFieldType::Currency, "Оплата безнал.");
    field(memOper, "DISC_PCT", TFieldType::Currency, "Скидка/наценка (%)");
    field(memOper, "DISCOUNT", TFieldType::Currency, "Сумма скидки/наценки");
    field(memOper, "USER_ID", TFieldType::Integer, "Код оператора");
    field(memOper, "ID", TFieldType::Integer);
    field(memOper, "I_COUNT", TFieldType::Integer);
    memOper.AddField(QStringLiteral("TYPE_NAME"), TFieldType::String, 20, TFieldKind::Calculated)
        ->SetDisplayLabel(QStringLiteral("Документ"));
    field(memOper, "SALES", TFieldType::Currency, "Продажи");
    // The callback fills TYPE_NAME whenever the table calculates fields for a record.
    memOper.OnCalcFields = [this](TDataSet& d) { memOperCalcFields(d); };

    // memBody's AppendRecord passes 10 values in this order. The trailing calculated TYPE_NAME is
    // left to the callback.
    field(memBody, "TYPE_ID", TFieldType::Integer);
    field(memBody, "DEPT_ID", TFieldType::Integer, "Отдел");
    field(memBody, "GOODS_ID", TFieldType::Integer, "Код товара");
    field(memBody, "QUANT", TFieldType::Currency, "Кол-во");
    field(memBody, "STORNO", TFieldType::Currency, "Сторно")->SetCurrencyFormat(false);
    field(memBody, "PRICE", TFieldType::Currency, "Цена");
    field(memBody, "DISC_PCT", TFieldType::Currency, "Скидка/наценка (%)");
    field(memBody, "DISCOUNT", TFieldType::Currency, "Скидка/наценка");
    field(memBody, "TOTAL", TFieldType::Currency, "Итого");
    field(memBody, "SID", TFieldType::Integer);
    memBody.AddField(QStringLiteral("TYPE_NAME"), TFieldType::String, 20, TFieldKind::Calculated)
        ->SetDisplayLabel(QStringLiteral("Операция"));
    memBody.OnCalcFields = [this](TDataSet& d) { memBodyCalcFields(d); };

    dsOper = new TDataSetModel(&memOper, this);
    dsBody = new TDataSetModel(&memBody, this);
    dsBody->setIncludeHiddenFields(true);
    // A refused entry in the document view is shown, not thrown through Qt.
    dsOper->setErrorHandler([](const Exception& e) { ShowMessage(e.Message); });
    // FormCreate opens the tables, so it must run after every field has been added.
    FormCreate();
}

TFmOperLog::~TFmOperLog() {
    // The views go before the tables they show.
    delete cxGrid1;
    // The grid holds the models of memOper and memBody, so it is deleted before the tables are
    // closed.
    cxGrid1 = nullptr;
    memOper.Close();
    memBody.Close();
}

void TFmOperLog::FormCreate() {
    memOper.Open();
    memBody.Open();

    cxGrid1->setMasterModel(dsOper);
    cxGrid1->setDetailModel(dsBody);
    // Each body row's SID is matched to a document's ID. ShowOperations fills ID with the
    // document's D_NUMBER.
    cxGrid1->setKeyFields(QStringLiteral("SID"), QStringLiteral("ID"));

    // The document view: the grid's defaults (edit, insert and delete rows
    // of the window's own table) and the two footer sums.
    TcxGridTableView* documents = cxGrid1->masterView();
    documents->setColumnOrder(
        FieldList({"TYPE_ID", "DATE_TIME", "D_NUMBER", "G_NUMBER", "SALES", "CASH", "CREDIT",
                   "DISC_PCT", "DISCOUNT", "USER_ID", "ID", "I_COUNT", "TYPE_NAME"}));
    documents->setDataOptions({.editing = true, .inserting = true, .deleting = true});
    documents->setDeleteConfirmation([](int rows) {
        return MessageDlg(rows == 1 ? QStringLiteral("Удалить запись?")
                                    : QStringLiteral("Удалить все выбранные записи?"),
                          TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes;
    });
    documents->itemView()->setAccessibleName(QStringLiteral("Документы"));
    // Thirteen columns share the window's width: cells keep a narrow room
    // beside their texts.
    documents->setCellTextMargin(2);
    // Footer sums for SALES and CREDIT. SALES is empty on every loaded row except sales, so its
    // sum counts sales only.
    for (const char* sum : {"SALES", "CREDIT"})
        cxGrid1->setMasterSummary(cxGrid1->masterColumnByFieldName(QString::fromLatin1(sum)),
                                  TcxSummaryKind::Sum);

    // In detail views, TYPE_ID and STORNO are hidden and cannot be brought back through
    // customization. The views are read-only, with a TOTAL sum and a row count on DEPT_ID.
    cxGrid1->setDetailSetup([](TcxGridTableView& view) {
        for (const char* hidden : {"TYPE_ID", "STORNO"}) {
            TcxGridColumn* c = view.columnByFieldName(QString::fromLatin1(hidden));
            c->setVisible(false);
            c->setVisibleForCustomization(false);
        }
        view.setColumnOrder(FieldList({"TYPE_ID", "DEPT_ID", "GOODS_ID", "TYPE_NAME", "QUANT",
                                       "STORNO", "PRICE", "DISC_PCT", "DISCOUNT", "TOTAL", "SID"}));
        view.columnByFieldName(QStringLiteral("TOTAL"))->setSummaryKind(TcxSummaryKind::Sum);
        view.columnByFieldName(QStringLiteral("DEPT_ID"))->setSummaryKind(TcxSummaryKind::Count);
        view.setFooterVisible(true);
        view.setGroupByBoxVisible(false);
        view.setDataOptions({.editing = false, .inserting = false, .deleting = false});
        view.setColumnAutoWidth(true);
        view.setColumnFitContents(true);
        view.treeView()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.itemView()->setAccessibleName(QStringLiteral("Операции документа"));
    });
}

void TFmOperLog::ShowOperations(const void* operations, std::size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(operations);
    // A partial record left over at the end of the buffer is ignored.
    const std::size_t records = length / kRecordSize;
    // Items that come before the first document get SID 0.
    int link = 0;
    // Updates to the views are held back while rows are appended, and released once after the
    // loop.
    memOper.DisableControls();
    memBody.DisableControls();
    for (std::size_t i = 0; i < records; ++i) {
        const uint8_t* record = bytes + i * kRecordSize;
        _KorvelaOperHeader h{};
        zt_korvela_unpack_oper_header(&h, record);
        if (IsDocument(h.TYPE_ID)) {
            const bool negate = IsNegative(h.TYPE_ID);
            const Currency cash = Cents(h.CASH);
            const Currency credit = Cents(h.CREDIT);
            QVariant sales;
            // For example, cash 1000 and credit 250 hundredths give sales of 12.50. Sales are
            // added unsigned, and other types leave SALES empty.
            if (h.TYPE_ID == 3)
                sales = Currency::FromUnits(cash.Units() + credit.Units()).ToDouble();
            const QDateTime when = JournalDateTime(h.DATE_TIME);
            memOper.AppendRecord({int(h.TYPE_ID), when.isValid() ? QVariant(when) : QVariant(),
                                  int(h.D_NUMBER), int(h.G_NUMBER), Amount(h.CASH, negate),
                                  Amount(h.CREDIT, negate), Whole(h.DISC_PCT), Whole(h.DISCOUNT),
                                  int(h.USER_ID), int(h.D_NUMBER), int(h.I_COUNT), QVariant(),
                                  sales});
            // Every item record after this one, up to the next document, is attached to this
            // D_NUMBER.
            link = h.D_NUMBER;
        } else {
            _KorvelaOperItem it{};
            // The same record bytes are unpacked again with the item layout, because an item
            // record is laid out differently from a header.
            zt_korvela_unpack_oper_item(&it, record);
            // STORNO is read as a signed 32-bit number and left unscaled, so 0xFFFFFFFF shows as
            // -1. TOTAL is negated for type 8.
            memBody.AppendRecord({int(it.TYPE_ID), int(it.DEPT_ID), int(it.GOODS_ID),
                                  Amount(it.QUANT), double(int32_t(uint32_t(it.STORNO))),
                                  Amount(it.PRICE), Whole(it.DISC_PCT), Whole(it.DISCOUNT),
                                  Amount(it.TOTAL, it.TYPE_ID == 8), link});
        }
    }
    memOper.EnableControls();
    memBody.EnableControls();
    // Both cursors go back to the first row once loading ends.
    memOper.First();
    memBody.First();
}

void TFmOperLog::memOperCalcFields(TDataSet& dataSet) {
    // TYPE_NAME is worked out again from the record's TYPE_ID each time fields are calculated, so
    // it is never stored.
    dataSet.FieldByName(QStringLiteral("TYPE_NAME"))
        ->SetAsString(OperTypeName(dataSet.FieldByName(QStringLiteral("TYPE_ID"))->AsInteger()));
}

void TFmOperLog::memBodyCalcFields(TDataSet& dataSet) {
    dataSet.FieldByName(QStringLiteral("TYPE_NAME"))
        ->SetAsString(ItemTypeName(dataSet.FieldByName(QStringLiteral("TYPE_ID"))->AsInteger()));
}
