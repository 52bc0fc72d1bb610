// The departments window: the register's sixteen departments, each with its
// name, its tax and its digit count.  The five taxes are held read-only, to
// offer them in the tax combo and show the chosen tax's rate.
#pragma once

#include "fRegisterEditor.h"

#include <zt_korvela.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include <QComboBox>

class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;

// The tax combo: it keeps its own width whatever its items and shows the
// chosen one elided to it.
class TTaxCombo : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    // The current item's text as the combo draws it.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TFmDepts : public TFmListEditor {
    Q_OBJECT
public:
    static constexpr int kDeptCount = 16;
    static constexpr std::size_t kPackedDeptSize = 16;

    // Runs FormCreate.
    explicit TFmDepts(QWidget* owner);

    QListWidget* uiDeptList;
    QLineEdit* uiName;  // "Название:"
    TTaxCombo* uiTax;   // "Налог:"; item k is tax k, TAX_ID k + 1
    QLabel* uiTaxValue; // the rate of the combo's tax
    QSpinBox* uiDigits; // "Разрядность:"

    // The window's copies; row i of the list is department i.
    std::vector<_KorvelaDept> Depts;
    std::vector<_KorvelaTax> Taxes;

    void FormCreate();
    // Fills the window from the 256-byte department block and the five
    // packed taxes at the start of `taxes`; no row is selected afterwards.
    void SetData(const void* depts, const void* taxes);
    void ShowSelected() override;
    // The name must not be blank.
    bool CheckInput() override;
    void ApplySelected() override;
    void ReadFromDevice() override;
    // Writes all sixteen departments; the taxes are never written here.
    void WriteToDevice() override;

    void uiDeptListClick() { ListClick(); }
    // Shows the rate of the combo's tax; nothing changes while none is chosen.
    void uiTaxPropertiesChange();

private:
    // The departments as read, packed and unpacked: a field the operator
    // did not change goes back with the bytes read.
    std::vector<uint8_t> readImage_;
    std::vector<_KorvelaDept> read_;
    // What ShowSelected put into the editors.
    QString shownName_;
    int shownTax_ = -1;
    int shownDigits_ = 0;
};
