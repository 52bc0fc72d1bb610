#include "fTaxes.h"

#include "Dialogs.h"
#include "uCalcEdit.h"
#include "uRegisterAction.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kNameLength = 19;

} // namespace

uint16_t PercentToRate(double percent) {
    // Binary doubles sit just below many two-decimal values (18.29 * 100 is
    // 1828.99...), so cut the decimal text, not the product.  The text has the
    // edit's 15 significant digits: rounding to fixed decimals could carry a
    // value such as 99.9999999999 up to 100.
    const QString text = QString::number(percent, 'g', 15);
    if (text.contains(QLatin1Char('e')))
        return 0; // below 0.0001
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? text : text.left(point);
    const QString hundredths = point < 0 ? QStringLiteral("00") : text.mid(point + 1, 2);
    const QString cents = hundredths.leftJustified(2, QLatin1Char('0'));
    // A value the edit cannot hold in 15 digits may still round up to 100.
    return static_cast<uint16_t>(std::min(whole.toInt() * 100 + cents.toInt(), 9999));
}

TFmTaxes::TFmTaxes(QWidget* owner) : TFmListEditor(owner, QStringLiteral("Налоги"), 414, 310) {
    setObjectName(QStringLiteral("FmTaxes"));
    uiTaxList = new QListWidget(this);
    uiTaxList->setObjectName(QStringLiteral("uiTaxList"));
    SetList(uiTaxList, 192);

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
    Taxes = UnpackRecords(taxes, kTaxCount, kPackedTaxSize, zt_korvela_unpack_tax);
    uiTaxList->clear();
    for (const _KorvelaTax& tax : Taxes)
        uiTaxList->addItem(FieldText(tax.NAME));
}

void TFmTaxes::ShowSelected() {
    const _KorvelaTax& tax = Taxes.at(static_cast<std::size_t>(SelectedIndex()));
    uiName->setText(FieldText(tax.NAME));
    uiValue->SetValue(tax.RATE / 100.0);
    uiInclusive->setChecked(tax.INCLUSIVE != 0);
}

bool TFmTaxes::CheckInput() {
    if (!CheckName(uiName->text()))
        return false;
    const double v = uiValue->Value();
    if (!(v >= 0 && v < 100)) {
        ShowMessage(QStringLiteral("Значение ставки некорректное"));
        return false;
    }
    return true;
}

void TFmTaxes::ApplySelected() {
    const int row = SelectedIndex();
    _KorvelaTax& tax = Taxes.at(static_cast<std::size_t>(row));
    SetFieldText(tax.NAME, TrimBlanks(uiName->text()), kNameLength);
    tax.RATE = PercentToRate(uiValue->Value());
    tax.INCLUSIVE = uiInclusive->isChecked() ? 1 : 0;
    uiTaxList->item(row)->setText(FieldText(tax.NAME));
}

void TFmTaxes::ReadFromDevice() {
    uint8_t taxes[256];
    if (ReadFromRegister({[&](ZtKorvelaHandle d) { return zt_korvela_read_taxes(d, taxes); }}))
        SetData(taxes);
}

void TFmTaxes::WriteToDevice() {
    uint8_t taxes[kTaxCount * kPackedTaxSize] = {};
    PackAndWrite([&] { return PackRecords(taxes, Taxes, kPackedTaxSize, zt_korvela_pack_tax); },
                 [&](ZtKorvelaHandle d) { return zt_korvela_write_taxes(d, taxes); });
}
