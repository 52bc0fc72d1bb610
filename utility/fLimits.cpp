/*
 * Edits the register's limits record. SetData unpacks the limits record and the department block,
 * fills the default-department combo from heap copies of the departments, and loads every editor,
 * recording what each showed. CheckInput turns the three amount edits into counts of 1/10000 units
 * and stores them. WriteToDevice depends on those counts. It builds the record from read_ and
 * replaces the department count, default department and flags only where their editors changed.
 * The amounts are always taken. The fields are then merged into the bytes read before writing.
 * Lowering the department count pulls the default department down with it.
 */
#include "fLimits.h"

#include "CodePage1251.h"
#include "Currency.h"
#include "Dialogs.h"
#include "ExceptionBox.h"
#include "uCalcEdit.h"
#include "uRegisterAction.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>

#include <array>
#include <cstddef>
#include <cstring>

namespace {

// Sixteen departments of 16 packed bytes make the 256-byte department block.
constexpr int kDeptCount = 16;
constexpr std::size_t kDeptSize = 16;
// Bytes of the packed limits record; SetData keeps exactly this many as read.
constexpr std::size_t kPackedLimitsSize = 38;
// FLAGS bits shown by the two switches; other bits survive only while both switches stay as
// filled.
constexpr uint32_t kFlagAutoIncass = 1;
constexpr uint32_t kFlagEditPrice = 2;

// Each amount edit shows 0 until SetData fills it.
TCalcEdit* MakeAmountEdit(QWidget* parent, const char* name) {
    auto* edit = new TCalcEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->SetDecimal(QStringLiteral("0"));
    return edit;
}

QCheckBox* MakeSwitch(QWidget* parent, const char* name, const QString& caption) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    // The caption stands left of the box.
    box->setLayoutDirection(Qt::RightToLeft);
    return box;
}

} // namespace

QString LimitCountToText(uint64_t count) {
    return CountToDecimal(count, 4);
}

// DecimalToCount returns a magnitude and a sign separately, and the magnitude is then checked
// against the signed range. With four decimals and half-even rounding, 0.00005 scales to 0.5 and
// becomes 0, while 0.00015 scales to 1.5 and becomes 2.
std::optional<int64_t> LimitTextToCount(const QString& decimal) {
    uint64_t count = 0;
    bool negative = false;
    if (!DecimalToCount(decimal, 4, TDecimalRounding::HalfEven, count, negative))
        return std::nullopt;
    if (negative) {
        // A negative magnitude may reach INT64_MAX + 1, which is the magnitude of INT64_MIN.
        if (count > uint64_t(INT64_MAX) + 1)
            return std::nullopt;
        // The unsigned subtraction wraps, so a magnitude of 5 gives the bits of -5, and INT64_MAX
        // + 1 gives INT64_MIN.
        return static_cast<int64_t>(0 - count);
    }
    if (count > uint64_t(INT64_MAX))
        return std::nullopt;
    return static_cast<int64_t>(count);
}

// Lays out five form rows and one row of the two switches in the fields panel. The close button
// only ends the dialog with mrOk and writes nothing.
TFmLimits::TFmLimits(QWidget* owner)
    : TFmRegisterEditor(owner, QStringLiteral("Ограничения"), 310, 276) {
    setObjectName(QStringLiteral("FmLimits"));

    QFormLayout* form = AddFieldsPanel();
    QWidget* fields = form->parentWidget();

    uiMaxDept = new QSpinBox(fields);
    uiMaxDept->setObjectName(QStringLiteral("uiMaxDept"));
    // setValue clamps to 1..16; SetData records the clamped value, so an out-of-range stored count
    // is kept on write unless the operator changes it.
    uiMaxDept->setRange(1, kDeptCount);
    uiMaxDept->setValue(1);
    uiDefDept = new QComboBox(fields);
    uiDefDept->setObjectName(QStringLiteral("uiDefDept"));
    uiDefDept->setEditable(false);
    uiMaxPrice = MakeAmountEdit(fields, "uiMaxPrice");
    uiMaxDeposit = MakeAmountEdit(fields, "uiMaxDeposit");
    uiMaxQuant = MakeAmountEdit(fields, "uiMaxQuant");
    uiAutoIncass = MakeSwitch(fields, "uiAutoIncass", QStringLiteral("Автоинкассация:"));
    uiEditPrice = MakeSwitch(fields, "uiEditPrice", QStringLiteral("Редакт.цены БД:"));

    form->addRow(QStringLiteral("Количество отделов:"), uiMaxDept);
    form->addRow(QStringLiteral("Отдел по умолчанию:"), uiDefDept);
    form->addRow(QStringLiteral("Максимальная цена:"), uiMaxPrice);
    form->addRow(QStringLiteral("Максим. внесение:"), uiMaxDeposit);
    form->addRow(QStringLiteral("Максим. кол-во:"), uiMaxQuant);
    auto* switches = new QHBoxLayout;
    switches->addWidget(uiAutoIncass);
    switches->addWidget(uiEditPrice);
    switches->addStretch(1);
    form->addRow(switches);

    cxButton1 = new QPushButton(QStringLiteral("Закрыть"), uiBottomPanel);
    cxButton1->setObjectName(QStringLiteral("cxButton1"));
    uiBottomPanel->layout()->addWidget(cxButton1);

    // Every count change runs the default-department check, including the change SetData makes.
    connect(uiMaxDept, &QSpinBox::valueChanged, this,
            Guarded([this] { uiMaxDeptPropertiesChange(); }));
    connect(cxButton1, &QPushButton::clicked, this, [this] { done(mrOk); });
}

TFmLimits::~TFmLimits() = default;

void TFmLimits::SetData(const void* limits, const void* depts) {
    // The combo goes first: its items point at the records being replaced.
    uiDefDept->clear();
    uiDefDept->setCurrentIndex(-1);
    depts_.clear();
    // Each record on the heap: the combo items keep their addresses.
    for (const _KorvelaDept& dept :
         UnpackRecords(depts, kDeptCount, kDeptSize, zt_korvela_unpack_dept))
        depts_.push_back(std::make_unique<_KorvelaDept>(dept));
    for (const auto& dept : depts_) {
        // Each item carries its record's address as a quintptr. The record lives until the next
        // SetData clears depts_, which happens after the combo is cleared.
        uiDefDept->addItem(FieldText(dept->NAME),
                           QVariant::fromValue(reinterpret_cast<quintptr>(dept.get())));
    }
    // Adding to an empty combo selects its first item; this undoes that selection.
    uiDefDept->setCurrentIndex(-1);

    _KorvelaLimits record{};
    zt_korvela_unpack_limits(&record, limits);
    read_ = record;
    const auto* bytes = static_cast<const uint8_t*>(limits);
    // Only kPackedLimitsSize bytes (38) are kept; WriteToDevice lays them over a zeroed 256-byte
    // image.
    readImage_.assign(bytes, bytes + kPackedLimitsSize);
    // Nothing is selected yet, so the count cannot move the default department.
    uiMaxDept->setValue(record.DEPT_COUNT);
    // A number beyond the list selects nothing.
    uiDefDept->setCurrentIndex(record.DEFAULT_DEPT >= 1 && record.DEFAULT_DEPT <= uiDefDept->count()
                                   ? record.DEFAULT_DEPT - 1
                                   : -1);
    uiMaxPrice->SetDecimal(LimitCountToText(record.MAX_PRICE));
    uiMaxDeposit->SetDecimal(LimitCountToText(record.MAX_DEPOSIT));
    uiMaxQuant->SetDecimal(LimitCountToText(record.MAX_QUANT));
    uiAutoIncass->setChecked((record.FLAGS & kFlagAutoIncass) != 0);
    uiEditPrice->setChecked((record.FLAGS & kFlagEditPrice) != 0);
    // The shown values are recorded after every editor is set: a DEFAULT_DEPT of 3 is recorded as
    // index 2, and a DEFAULT_DEPT of 0 or 17 as -1.
    shownDeptCount_ = uiMaxDept->value();
    shownDefDept_ = uiDefDept->currentIndex();
    shownAutoIncass_ = uiAutoIncass->isChecked();
    shownEditPrice_ = uiEditPrice->isChecked();
}

// With department 10 selected (index 9), lowering the count to 4 selects department 4 (index 3)
// and shows a message. With nothing selected, selected is 0 and nothing moves.
void TFmLimits::uiMaxDeptPropertiesChange() {
    const int count = uiMaxDept->value();
    const int selected = uiDefDept->currentIndex() + 1;
    // A count of 1 is also the first digit of a typed two-digit count.
    if (count < selected && count > 1) {
        uiDefDept->setCurrentIndex(count - 1);
        ShowMessage(QStringLiteral("Отдел по умолчанию изменен!"));
    }
}

// A false TakeValue ends the check with no message from here. An early return leaves any amounts
// already checked stored in their members.
bool TFmLimits::CheckInput() {
    struct Amount {
        TCalcEdit* edit;
        uint64_t* count;
        QString message;
    };
    const std::array<Amount, 3> amounts{{
        {uiMaxPrice, &maxPrice_, QStringLiteral("Некорректное значением Макс.цены")},
        {uiMaxDeposit, &maxDeposit_, QStringLiteral("Некорректное значением Макс.депозита")},
        {uiMaxQuant, &maxQuant_, QStringLiteral("Некорректное значением Макс.количества")},
    }};
    for (const Amount& a : amounts) {
        if (!a.edit->TakeValue())
            return false;
        // A count beyond 64 signed bits is refused like one of 0.
        const std::optional<int64_t> count = LimitTextToCount(a.edit->Decimal());
        if (!count || *count <= 0) {
            ShowMessage(a.message);
            return false;
        }
        *a.count = static_cast<uint64_t>(*count);
    }
    return true;
}

void TFmLimits::WriteToDevice() {
    // The check also counts the amounts that go into the record.
    if (!CheckInput())
        return;
    // An editor the operator left as filled leaves its field as read (a
    // count or department the editors cannot show, other flag bits).
    _KorvelaLimits record = read_;
    if (uiMaxDept->value() != shownDeptCount_)
        record.DEPT_COUNT = static_cast<uint8_t>(uiMaxDept->value());
    if (uiDefDept->currentIndex() != shownDefDept_)
        record.DEFAULT_DEPT = static_cast<uint8_t>(uiDefDept->currentIndex() + 1);
    // The three amounts come from CheckInput's counts whether or not their edits changed.
    record.MAX_PRICE = maxPrice_;
    record.MAX_DEPOSIT = maxDeposit_;
    record.MAX_QUANT = maxQuant_;
    // A change to either switch rebuilds all of FLAGS from the two switches, so any other bits are
    // cleared.
    if (uiAutoIncass->isChecked() != shownAutoIncass_ ||
        uiEditPrice->isChecked() != shownEditPrice_)
        record.FLAGS = (uiAutoIncass->isChecked() ? kFlagAutoIncass : 0) |
                       (uiEditPrice->isChecked() ? kFlagEditPrice : 0);
    // The image holds readImage_ at its start; the rest of the 256 bytes stays zero.
    uint8_t image[256] = {};
    std::memcpy(image, readImage_.data(), readImage_.size());
    PackAndWrite(
        [&] {
            // The whole record is packed into a scratch buffer, and a non-zero pack result is
            // returned as the failure before anything is merged. MergeChangedFields then takes the
            // listed fields, given by their offsets in _KorvelaLimits, from that buffer into
            // image.
            uint8_t fresh[256] = {};
            if (const int rc = zt_korvela_pack_limits(fresh, &record))
                return rc;
            MergeChangedFields(image, fresh, &record, &read_,
                               {{offsetof(_KorvelaLimits, DEPT_COUNT), 1, 1, 1},
                                {offsetof(_KorvelaLimits, DEFAULT_DEPT), 1, 0, 1},
                                {offsetof(_KorvelaLimits, MAX_PRICE), 8, 2, 8},
                                {offsetof(_KorvelaLimits, MAX_DEPOSIT), 8, 18, 8},
                                {offsetof(_KorvelaLimits, MAX_QUANT), 8, 26, 8},
                                {offsetof(_KorvelaLimits, FLAGS), 4, 34, 4}});
            return 0;
        },
        [&](ZtKorvelaHandle d) { return zt_korvela_write_limits(d, image); });
}

// Both buffers are sized and zeroed before reading, so the caller gets 256 bytes each even when
// the read fails.
bool ReadLimitsData(std::vector<uint8_t>& limits, std::vector<uint8_t>& depts) {
    limits.assign(256, 0);
    depts.assign(256, 0);
    return ReadFromRegister(
        {[&](ZtKorvelaHandle d) { return zt_korvela_read_limits(d, limits.data()); },
         [&](ZtKorvelaHandle d) { return zt_korvela_read_depts(d, depts.data()); }});
}

// On a failed read the window keeps its current data.
void TFmLimits::ReadFromDevice() {
    std::vector<uint8_t> limits;
    std::vector<uint8_t> depts;
    if (ReadLimitsData(limits, depts))
        SetData(limits.data(), depts.data());
}
