/*
 * Edits the register's five taxes through a list and three editors. SetData unpacks the packed
 * records into Taxes and keeps the packed bytes and an unpacked copy as they were read.
 * ShowSelected fills the editors and remembers what it showed, and ApplySelected writes back only
 * the editors that differ from that. WriteToDevice starts from the bytes read and repacks only the
 * fields that differ from the copy read. Rates are held as hundredths of a percent.
 */
#include "fTaxes.h"

#include "Currency.h"
#include "Dialogs.h"
#include "uCalcEdit.h"
#include "uRegisterAction.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// Name characters the editor allows; the packed name field is 20 bytes wide.
constexpr int kNameLength = 19;

} // namespace

// The text is cut, not rounded, to two decimals: "12.345" gives 1234 (12.34 %). Unparsable or
// negative text gives 0, and anything above 9999 is held at 9999 (99.99 %).
uint16_t PercentToRate(const QString& percent) {
    uint64_t count = 0;
    bool negative = false;
    if (!DecimalToCount(percent, 2, TDecimalRounding::Cut, count, negative) || negative)
        return 0;
    return static_cast<uint16_t>(std::min<uint64_t>(count, 9999));
}

QString RateToPercent(uint16_t rate) {
    // 1234 becomes the text of 12.34.
    return CountToDecimal(rate, 2);
}

TFmTaxes::TFmTaxes(QWidget* owner) : TFmListEditor(owner, QStringLiteral("Налоги"), 414, 310) {
    setObjectName(QStringLiteral("FmTaxes"));
    uiTaxList = new QListWidget(this);
    uiTaxList->setObjectName(QStringLiteral("uiTaxList"));
    uiTaxList->setAccessibleName(QStringLiteral("Налоги"));
    // The list is 192 pixels wide.
    SetList(uiTaxList, 192);

    // With its label above it the name edit is wide enough for 19
    // characters.
    LabelsAbove();
    uiName = new QLineEdit(uiEditPanel);
    uiName->setObjectName(QStringLiteral("uiName"));
    AddEditorRow(QStringLiteral("Название:"), uiName);
    uiValue = new TCalcEdit(uiEditPanel);
    uiValue->setObjectName(QStringLiteral("uiValue"));
    uiValue->SetDisplayFormat(2, QStringLiteral("%"));
    AddEditorRow(QStringLiteral("Ставка:"), uiValue);
    uiInclusive = new QCheckBox(QStringLiteral("включенный"), uiEditPanel);
    uiInclusive->setObjectName(QStringLiteral("uiInclusive"));
    AddEditorRow(QString(), uiInclusive);

    FormCreate();
}

void TFmTaxes::FormCreate() {
    uiName->setMaxLength(kNameLength);
}

void TFmTaxes::SetData(const void* taxes) {
    // Reads kTaxCount × kPackedTaxSize = 5 × 24 = 120 bytes.
    Taxes = UnpackRecords(taxes, kTaxCount, kPackedTaxSize, zt_korvela_unpack_tax);
    read_ = Taxes;
    const auto* bytes = static_cast<const uint8_t*>(taxes);
    readImage_.assign(bytes, bytes + kTaxCount * kPackedTaxSize);
    uiTaxList->clear();
    for (const _KorvelaTax& tax : Taxes)
        uiTaxList->addItem(FieldText(tax.NAME));
}

void TFmTaxes::ShowSelected() {
    // at() throws when no valid row is selected instead of reading past the vector.
    const _KorvelaTax& tax = Taxes.at(static_cast<std::size_t>(SelectedIndex()));
    shownName_ = FieldText(tax.NAME);
    shownInclusive_ = tax.INCLUSIVE != 0;
    uiName->setText(shownName_);
    uiName->setCursorPosition(0);
    uiValue->SetDecimal(RateToPercent(tax.RATE));
    uiInclusive->setChecked(shownInclusive_);
}

bool TFmTaxes::CheckInput() {
    if (!CheckName(uiName->text()))
        return false;
    // TakeValue gives false when the edit's text is not a value, and the check stops there.
    if (!uiValue->TakeValue())
        return false;
    // The value is exact: below 0 (-0.001 included) or 100 and above is
    // refused.
    uint64_t whole = 0;
    bool negative = false;
    // The leading '-' is tested on the text because cutting "-0.001" to whole units would leave 0;
    // "99.99" cuts to 99 and passes, while "100" gives 100 and is refused.
    if (uiValue->Decimal().startsWith(QLatin1Char('-')) ||
        !DecimalToCount(uiValue->Decimal(), 0, TDecimalRounding::Cut, whole, negative) ||
        whole >= 100) {
        ShowMessage(QStringLiteral("Значение ставки некорректное"));
        return false;
    }
    return true;
}

void TFmTaxes::ApplySelected() {
    const int row = SelectedIndex();
    _KorvelaTax& tax = Taxes.at(static_cast<std::size_t>(row));
    // An editor the operator left as shown leaves its field as it is.
    if (uiName->text() != shownName_)
        SetFieldText(tax.NAME, TrimBlanks(uiName->text()), kNameLength);
    // Only a rate the operator touched is re-encoded, so a rate shown and left unchanged keeps its
    // exact stored hundredths.
    if (uiValue->Modified())
        tax.RATE = PercentToRate(uiValue->Decimal());
    if (uiInclusive->isChecked() != shownInclusive_)
        tax.INCLUSIVE = uiInclusive->isChecked() ? 1 : 0;
    // The row stays selected: the record now holds what the editors show.
    shownName_ = uiName->text();
    shownInclusive_ = uiInclusive->isChecked();
    uiValue->SetDecimal(uiValue->Decimal());
    uiTaxList->item(row)->setText(FieldText(tax.NAME));
}

void TFmTaxes::ReadFromDevice() {
    // The buffer is larger than the 120 bytes SetData reads, and SetData runs only when the read
    // succeeded.
    uint8_t taxes[256];
    if (ReadFromRegister({[&](ZtKorvelaHandle d) { return zt_korvela_read_taxes(d, taxes); }}))
        SetData(taxes);
}

void TFmTaxes::WriteToDevice() {
    // Starts from zeros and the bytes read, so bytes outside the four listed fields go back
    // unchanged; before any read all of them are zero.
    uint8_t taxes[kTaxCount * kPackedTaxSize] = {};
    std::memcpy(taxes, readImage_.data(), std::min(sizeof taxes, readImage_.size()));
    PackAndWrite(
        [&] {
            // The listed fields use packed offsets 0, 1, 21 and 23 with widths 1, 20, 2 and 1,
            // which together fill the 24-byte record.
            return PackChanged(taxes, Taxes, read_, kPackedTaxSize, zt_korvela_pack_tax,
                               {{offsetof(_KorvelaTax, NUMBER), 1, 0, 1},
                                {offsetof(_KorvelaTax, NAME), 20, 1, 20},
                                {offsetof(_KorvelaTax, RATE), 2, 21, 2},
                                {offsetof(_KorvelaTax, INCLUSIVE), 1, 23, 1}});
        },
        [&](ZtKorvelaHandle d) { return zt_korvela_write_taxes(d, taxes); });
}
