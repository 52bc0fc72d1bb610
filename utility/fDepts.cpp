/*
 * Edits the register's department table. SetData unpacks the department and tax blocks into Depts
 * and Taxes, keeps a copy of the department records and bytes as read, and fills the list and the
 * tax combo. Selecting a row runs ShowSelected, which loads the editors and records what each
 * showed. ApplySelected then changes only the fields whose editors differ from that record.
 * WriteToDevice starts from the bytes read and lets PackChanged repack the record fields, so
 * untouched bytes go back as they came. TTaxCombo draws its current item elided to its edit field.
 */
#include "fDepts.h"

#include "Conversions.h"
#include "ExceptionBox.h"
#include "fTaxes.h"
#include "uRegisterAction.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// Longest name the name editor accepts and SetFieldText stores.
constexpr int kNameLength = 12;

// The rate is in hundredths of a percent: 1250 gives 12.50 and then 12.50%, with the locale's
// separator in place of the point; 5 gives 0.05%.
QString RateText(uint16_t rate) {
    QString text = QString::number(rate / 100.0, 'f', 2);
    text.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
    return text + QLatin1Char('%');
}

} // namespace

// Asks the style for the combo's edit-field rectangle and elides the current text to its width
// less two pixels, cutting on the right with an ellipsis.
QString TTaxCombo::ShownText() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    return fontMetrics().elidedText(currentText(), Qt::ElideRight, field.width() - 2);
}

// Draws the frame and arrow through the style as usual, then draws the label a second time with
// the elided text in place of the full item text.
void TTaxCombo::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = ShownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

TFmDepts::TFmDepts(QWidget* owner) : TFmListEditor(owner, QStringLiteral("Отделы"), 414, 299) {
    setObjectName(QStringLiteral("FmDepts"));
    uiDeptList = new QListWidget(this);
    uiDeptList->setObjectName(QStringLiteral("uiDeptList"));
    uiDeptList->setAccessibleName(QStringLiteral("Отделы"));
    SetList(uiDeptList, 192);

    uiName = new QLineEdit(uiEditPanel);
    uiName->setObjectName(QStringLiteral("uiName"));
    AddEditorRow(QStringLiteral("Название:"), uiName);

    auto* taxRow = new QWidget(uiEditPanel);
    auto* taxLayout = new QHBoxLayout(taxRow);
    taxLayout->setContentsMargins(0, 0, 0, 0);
    uiTax = new TTaxCombo(taxRow);
    uiTax->setObjectName(QStringLiteral("uiTax"));
    uiTax->setEditable(false);
    // Long tax names must not widen the combo, and with it the window, at
    // the list's cost: the combo keeps a small width and elides its items.
    uiTax->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    uiTax->setMinimumContentsLength(1);
    uiTaxValue = new QLabel(QStringLiteral("00.00%"), taxRow);
    uiTaxValue->setObjectName(QStringLiteral("uiTaxValue"));
    taxLayout->addWidget(uiTax, 1);
    taxLayout->addWidget(uiTaxValue);
    AddEditorRow(QStringLiteral("Налог:"), taxRow, uiTax);

    uiDigits = new QSpinBox(uiEditPanel);
    uiDigits->setObjectName(QStringLiteral("uiDigits"));
    // QSpinBox clamps setValue to 3..8, so a stored 12 shows as 8; ShowSelected records the
    // clamped value, and the stored 12 survives unless the operator moves the spinner.
    uiDigits->setRange(3, 8);
    uiDigits->setValue(3);
    AddEditorRow(QStringLiteral("Разрядность:"), uiDigits);

    // Each index change refreshes the rate label, including the changes SetData and ShowSelected
    // make.
    connect(uiTax, &QComboBox::currentIndexChanged, this,
            Guarded([this] { uiTaxPropertiesChange(); }));
    FormCreate();
}

void TFmDepts::FormCreate() {
    uiName->setMaxLength(kNameLength);
}

void TFmDepts::SetData(const void* depts, const void* taxes) {
    Depts = UnpackRecords(depts, kDeptCount, kPackedDeptSize, zt_korvela_unpack_dept);
    read_ = Depts;
    const auto* bytes = static_cast<const uint8_t*>(depts);
    // Raw copy of all 256 department bytes (16 records of 16 bytes), the base that WriteToDevice
    // packs over.
    readImage_.assign(bytes, bytes + kDeptCount * kPackedDeptSize);
    Taxes =
        UnpackRecords(taxes, TFmTaxes::kTaxCount, TFmTaxes::kPackedTaxSize, zt_korvela_unpack_tax);
    uiTax->clear();
    for (const _KorvelaTax& tax : Taxes)
        uiTax->addItem(FieldText(tax.NAME));
    // A combo picks its first item when filled; nothing is chosen until a
    // department is shown.
    uiTax->setCurrentIndex(-1);
    uiDeptList->clear();
    for (const _KorvelaDept& dept : Depts)
        uiDeptList->addItem(FieldText(dept.NAME));
}

// at() throws on a bad selection instead of reading past Depts. Each shown* value is read back
// from its editor after setting, so a clamped or unselectable stored value is recorded as the
// editor displays it.
void TFmDepts::ShowSelected() {
    const _KorvelaDept& dept = Depts.at(static_cast<std::size_t>(SelectedIndex()));
    shownName_ = FieldText(dept.NAME);
    uiName->setText(shownName_);
    // TAX_ID 0, and an id beyond the five taxes, select nothing.
    uiTax->setCurrentIndex(dept.TAX_ID - 1);
    shownTax_ = uiTax->currentIndex();
    uiDigits->setValue(dept.DIGITS);
    shownDigits_ = uiDigits->value();
}

void TFmDepts::uiTaxPropertiesChange() {
    const int k = uiTax->currentIndex();
    if (k < 0 || k >= static_cast<int>(Taxes.size())) {
        // Back at no tax: the label returns to its starting caption rather
        // than keep the rate of a tax no longer chosen.
        uiTaxValue->setText(QStringLiteral("00.00%"));
        return;
    }
    uiTaxValue->setText(RateText(Taxes[static_cast<std::size_t>(k)].RATE));
}

// The check runs on the untrimmed text; ApplySelected trims blanks only when it stores the name.
bool TFmDepts::CheckInput() {
    return CheckName(uiName->text());
}

void TFmDepts::ApplySelected() {
    const int row = SelectedIndex();
    _KorvelaDept& dept = Depts.at(static_cast<std::size_t>(row));
    // An editor the operator left as shown leaves its field as it is (a
    // stored digit count or tax beyond the editors' range included).
    if (uiName->text() != shownName_)
        SetFieldText(dept.NAME, TrimBlanks(uiName->text()), kNameLength);
    if (uiDigits->value() != shownDigits_)
        dept.DIGITS = static_cast<uint8_t>(uiDigits->value());
    if (uiTax->currentIndex() != shownTax_)
        dept.TAX_ID = static_cast<uint8_t>(uiTax->currentIndex() + 1);
    // The row stays selected: the record now holds what the editors show.
    shownName_ = uiName->text();
    shownDigits_ = uiDigits->value();
    shownTax_ = uiTax->currentIndex();
    // The row is renamed from the stored name, trimmed and cut to kNameLength, not from the raw
    // editor text.
    uiDeptList->item(row)->setText(FieldText(dept.NAME));
}

// The window is refilled only when ReadFromRegister reports success; otherwise the current data
// stays.
void TFmDepts::ReadFromDevice() {
    uint8_t depts[256];
    uint8_t taxes[256];
    if (ReadFromRegister({[&](ZtKorvelaHandle d) { return zt_korvela_read_depts(d, depts); },
                          [&](ZtKorvelaHandle d) { return zt_korvela_read_taxes(d, taxes); }}))
        SetData(depts, taxes);
}

// Untouched bytes keep the values read, and bytes with nothing read stay zero. The four entries
// name the fields PackChanged compares by their offsets in _KorvelaDept.
void TFmDepts::WriteToDevice() {
    uint8_t depts[kDeptCount * kPackedDeptSize] = {};
    std::memcpy(depts, readImage_.data(), std::min(sizeof depts, readImage_.size()));
    PackAndWrite(
        [&] {
            return PackChanged(depts, Depts, read_, kPackedDeptSize, zt_korvela_pack_dept,
                               {{offsetof(_KorvelaDept, NUMBER), 1, 0, 1},
                                {offsetof(_KorvelaDept, NAME), 13, 1, 13},
                                {offsetof(_KorvelaDept, TAX_ID), 1, 14, 1},
                                {offsetof(_KorvelaDept, DIGITS), 1, 15, 1}});
        },
        [&](ZtKorvelaHandle d) { return zt_korvela_write_depts(d, depts); });
}
