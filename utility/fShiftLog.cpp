/*
 * Shows the register's shift summaries as cards and opens a chosen shift's operations. The
 * constructor declares one dataset field per kFields entry, in table order, and FormCreate then
 * opens the dataset and binds it to the card view. ShowSummaries unpacks each fixed-size slot of a
 * summary buffer and skips empty slots. For each remaining slot it keeps the raw summary in
 * Summaries under its shift number and appends a record whose values follow kFields order. A
 * double-click or Enter on a card takes the focused row's SHIFT_ID and finds its summary. It then
 * reads that shift's operation-log byte range from the register and passes the bytes to the
 * operation journal window.
 */
#include "fShiftLog.h"

#include "Dialogs.h"
#include "cxGridCardView.h"
#include "fOperLog.h"
#include "uRegisterAction.h"

#include <QFont>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace {

// One dataset column: its field name, field type and the label shown on the card.
struct TSummaryField {
    const char* name;
    TFieldType type;
    const char* caption;
};

// The order here is the field order of memLog, and ShowSummaries appends its values in exactly
// this order, so a row added, moved or removed here must be matched there.
const TSummaryField kFields[] = {
    {"SHIFT_ID", TFieldType::Integer, "Номер смены"},
    {"START_DATE", TFieldType::DateTime, "Начало смены"},
    {"CLOSE_DATE", TFieldType::DateTime, "Конец смены"},
    {"PAID_CASH", TFieldType::Currency, "Оплата наличными"},
    {"PAID_CREDIT", TFieldType::Currency, "Оплата безналичными"},
    {"RET_CASH", TFieldType::Currency, "Возврат нал."},
    {"RET_CREDIT", TFieldType::Currency, "Возврат б/нал."},
    {"N_RET", TFieldType::Integer, "Чеков возвратов"},
    {"N_SALES", TFieldType::Integer, "Чеков продаж"},
    {"S_SALES", TFieldType::Currency, "Сумма продаж"},
    {"N_DISC", TFieldType::Integer, "Кол-во скидок"},
    {"S_DISC", TFieldType::Currency, "Сумма скидок"},
    {"N_EXTRA", TFieldType::Integer, "Кол-во наценок"},
    {"S_EXTRA", TFieldType::Currency, "Сумма наценок"},
    {"N_STORNO", TFieldType::Integer, "Кол-во сторно"},
    {"S_STORNO", TFieldType::Currency, "Сумма сторно"},
    {"N_WITHDRAW", TFieldType::Integer, "Чеков выплат"},
    {"S_WITHDRAW", TFieldType::Currency, "Сумма выплат"},
    {"N_DEPOSIT", TFieldType::Integer, "Чеков внесений"},
    {"S_DEPOSIT", TFieldType::Currency, "Сумма внесений"},
    {"N_CORR_SALES", TFieldType::Integer, "Чеков корр.продаж"},
    {"S_CORR_SALES", TFieldType::Currency, "Сумма корр.продаж"},
    {"N_CORR_RETN", TFieldType::Integer, "Чеков корр.возвр."},
    {"S_CORR_RETN", TFieldType::Currency, "Сумма корр.возвр."},
    {"N_CANCEL", TFieldType::Integer, "Аннулировано чеков"},
    {"N_DOC", TFieldType::Integer, "Всего документов"},
    {"TOTAL_CASH", TFieldType::Currency, "Наличность в кассе"},
};

// An amount beyond the currency range (an erased slot reads as all ones)
// leaves its row of the card empty; the rest of the card still shows.
QVariant Money(uint64_t count) {
    // Amounts reach the dataset as doubles although their fields are declared Currency.
    const std::optional<Currency> c = JournalAmount(count, 0.0001);
    return c ? QVariant(c->ToDouble()) : QVariant();
}

// An erased or impossible date gives an invalid QDateTime, which is stored as a null value so its
// card row stays blank.
QVariant Date(const uint8_t (&bytes)[5]) {
    const QDateTime when = JournalDateTime(bytes);
    return when.isValid() ? QVariant(when) : QVariant();
}

} // namespace

// The fields must exist before dsLog wraps memLog, and FormCreate runs last because it needs both
// the fields and the model.
TFmShiftLog::TFmShiftLog(QWidget* owner) : QDialog(owner) {
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    setFont(tahoma);
    setWindowTitle(QStringLiteral("Журнал смен"));
    resize(430, 299);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    uiLogView = new TcxGridCardView(this);
    uiLogView->setCardIndent(7);
    uiBottomPanel = new QWidget(this);
    uiBottomPanel->setFixedHeight(41);
    layout->addWidget(uiLogView, 1);
    layout->addWidget(uiBottomPanel);
    // Each field gets its name from the Latin-1 name and its label from the UTF-8 caption.
    for (const TSummaryField& f : kFields)
        memLog.AddField(QString::fromLatin1(f.name), f.type)
            ->SetDisplayLabel(QString::fromUtf8(f.caption));
    dsLog = new TDataSetModel(&memLog, this);
    connect(uiLogView, &TcxGridCardView::dblClick, this, [this] { uiLogViewDblClick(); });
    // Enter on the focused card opens its shift as a double-click does.
    connect(uiLogView, &TcxGridCardView::activated, this, [this] { uiLogViewDblClick(); });
    uiLogView->setAccessibleName(QStringLiteral("Журнал смен"));
    // Opens the dataset and hands the model to the view.
    FormCreate();
}

TFmShiftLog::~TFmShiftLog() {
    FormDestroy();
}

// The dataset is opened before the view gets the model, so the view never shows a closed dataset.
void TFmShiftLog::FormCreate() {
    memLog.Open();
    uiLogView->setModel(dsLog);
}

// The view is detached first so it holds no model over a closed dataset; the kept summaries go
// with the cards.
void TFmShiftLog::FormDestroy() {
    uiLogView->setModel(nullptr);
    memLog.Close();
    Summaries.clear();
}

// The buffer must hold kShownSlots × kSummarySize = 64 × 162 = 10368 bytes; slot k starts at byte
// 162·k, so slot 3 starts at 486. DisableControls and EnableControls bracket the appends so the
// view is not refreshed once per record.
void TFmShiftLog::ShowSummaries(const void* buffer) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    memLog.DisableControls();
    for (int slot = 0; slot < kShownSlots; ++slot) {
        _KorvelaSummary s{};
        zt_korvela_unpack_summary(&s, bytes + kSummarySize * std::size_t(slot));
        // A shift number of 0 or all ones marks a slot with no shift in it.
        if (s.SHIFT_ID == 0 || s.SHIFT_ID == 0xFFFFFFFFu)
            continue;
        const int shift = int(s.SHIFT_ID);
        // A repeated shift number replaces the map entry but still adds a second card.
        Summaries[shift] = s;
        memLog.AppendRecord({
            shift,
            Date(s.START_DATE),
            Date(s.CLOSE_DATE),
            Money(s.PAID_CASH),
            Money(s.PAID_CREDIT),
            Money(s.RET_CASH),
            Money(s.RET_CREDIT),
            int(s.N_RET),
            int(s.N_SALES),
            Money(s.S_SALES),
            int(s.N_DISC),
            Money(s.S_DISC),
            int(s.N_EXTRA),
            Money(s.S_EXTRA),
            int(s.N_STORNO),
            Money(s.S_STORNO),
            int(s.N_WITHDRAW),
            Money(s.S_WITHDRAW),
            int(s.N_DEPOSIT),
            Money(s.S_DEPOSIT),
            int(s.N_CORR_SALES),
            Money(s.S_CORR_SALES),
            int(s.N_CORR_RETN),
            Money(s.S_CORR_RETN),
            int(s.N_CANCEL),
            int(s.N_DOC),
            Money(s.TOTAL_CASH),
        });
    }
    memLog.EnableControls();
    // Focuses the first card once all records are in.
    memLog.First();
}

void TFmShiftLog::uiLogViewDblClick() {
    // A negative row means no card is focused.
    const int row = uiLogView->focusedSourceRow();
    if (row < 0)
        return;
    const QVariant shift = memLog.RecordValue(row, memLog.FieldByName(QStringLiteral("SHIFT_ID")));
    // A record with a null SHIFT_ID opens nothing.
    if (!shift.isValid())
        return;
    OpenShift(shift.toInt());
}

void TFmShiftLog::OpenShift(int shift) {
    // A shift with no kept summary is ignored.
    const auto found = Summaries.find(shift);
    if (found == Summaries.end())
        return;
    const _KorvelaSummary& s = found->second;
    // A range that runs backwards or is longer than any operation log comes
    // from a damaged summary: nothing is allocated or read for it.
    if (s.OPLOG_END < s.OPLOG_START || s.OPLOG_END - s.OPLOG_START > kMaxOperLogLength) {
        ShowMessage(QStringLiteral("Неверный диапазон журнала операций смены %1").arg(shift));
        return;
    }
    const uint32_t start = s.OPLOG_START;
    // For example, OPLOG_START 1000 and OPLOG_END 1512 read 512 bytes starting at byte 1000; the
    // check above caps this at 65535 × 256 = 16776960 bytes.
    const uint32_t length = s.OPLOG_END - s.OPLOG_START;
    std::vector<uint8_t> buffer(length);
    // ReadOperLog has already shown its own message, so a failure just stops here.
    if (!ReadOperLog(buffer.data(), start, length))
        return;
    ShowEditorForm<TFmOperLog>(
        this, [&](TFmOperLog& form) { form.ShowOperations(buffer.data(), buffer.size()); });
}

bool TFmShiftLog::ReadOperLog(void* buffer, uint32_t start, uint32_t length) {
    // Wraps the single read into the list of actions that ReadFromRegister runs.
    return ReadFromRegister(
        {[&](ZtKorvelaHandle d) { return zt_korvela_read_operlog(d, buffer, start, length); }});
}
