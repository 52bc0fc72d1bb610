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

namespace {

constexpr int kNameLength = 12;

QString RateText(uint16_t rate) {
    QString text = QString::number(rate / 100.0, 'f', 2);
    text.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
    return text + QLatin1Char('%');
}

} // namespace

TFmDepts::TFmDepts(QWidget* owner) : TFmListEditor(owner, QStringLiteral("Отделы"), 414, 299) {
    setObjectName(QStringLiteral("FmDepts"));
    uiDeptList = new QListWidget(this);
    uiDeptList->setObjectName(QStringLiteral("uiDeptList"));
    SetList(uiDeptList, 192);

    uiName = new QLineEdit(uiEditPanel);
    uiName->setObjectName(QStringLiteral("uiName"));
    AddEditorRow(QStringLiteral("Название:"), uiName);

    auto* taxRow = new QWidget(uiEditPanel);
    auto* taxLayout = new QHBoxLayout(taxRow);
    taxLayout->setContentsMargins(0, 0, 0, 0);
    uiTax = new QComboBox(taxRow);
    uiTax->setObjectName(QStringLiteral("uiTax"));
    uiTax->setEditable(false);
    uiTaxValue = new QLabel(QStringLiteral("00.00%"), taxRow);
    uiTaxValue->setObjectName(QStringLiteral("uiTaxValue"));
    taxLayout->addWidget(uiTax, 1);
    taxLayout->addWidget(uiTaxValue);
    AddEditorRow(QStringLiteral("Налог:"), taxRow);

    uiDigits = new QSpinBox(uiEditPanel);
    uiDigits->setObjectName(QStringLiteral("uiDigits"));
    uiDigits->setRange(3, 8);
    uiDigits->setValue(3);
    AddEditorRow(QStringLiteral("Разрядность:"), uiDigits);

    connect(uiTax, &QComboBox::currentIndexChanged, this,
            Guarded([this] { uiTaxPropertiesChange(); }));
    FormCreate();
}

void TFmDepts::FormCreate() {
    uiName->setMaxLength(kNameLength);
}

void TFmDepts::SetData(const void* depts, const void* taxes) {
    Depts = UnpackRecords(depts, kDeptCount, kPackedDeptSize, zt_korvela_unpack_dept);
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

void TFmDepts::ShowSelected() {
    const _KorvelaDept& dept = Depts.at(static_cast<std::size_t>(SelectedIndex()));
    uiName->setText(FieldText(dept.NAME));
    // TAX_ID 0, and an id beyond the five taxes, select nothing.
    uiTax->setCurrentIndex(dept.TAX_ID - 1);
    uiDigits->setValue(dept.DIGITS);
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

bool TFmDepts::CheckInput() {
    return CheckName(uiName->text());
}

void TFmDepts::ApplySelected() {
    const int row = SelectedIndex();
    _KorvelaDept& dept = Depts.at(static_cast<std::size_t>(row));
    SetFieldText(dept.NAME, TrimBlanks(uiName->text()), kNameLength);
    dept.DIGITS = static_cast<uint8_t>(uiDigits->value());
    dept.TAX_ID = static_cast<uint8_t>(uiTax->currentIndex() + 1);
    uiDeptList->item(row)->setText(FieldText(dept.NAME));
}

void TFmDepts::ReadFromDevice() {
    uint8_t depts[256];
    uint8_t taxes[256];
    if (ReadFromRegister({[&](ZtKorvelaHandle d) { return zt_korvela_read_depts(d, depts); },
                          [&](ZtKorvelaHandle d) { return zt_korvela_read_taxes(d, taxes); }}))
        SetData(depts, taxes);
}

void TFmDepts::WriteToDevice() {
    uint8_t depts[kDeptCount * kPackedDeptSize] = {};
    PackAndWrite([&] { return PackRecords(depts, Depts, kPackedDeptSize, zt_korvela_pack_dept); },
                 [&](ZtKorvelaHandle d) { return zt_korvela_write_depts(d, depts); });
}
