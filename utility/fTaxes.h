// The taxes window: the register's five taxes, each with its name, its rate
// in percent and whether it is included in the price.
#pragma once

#include "fRegisterEditor.h"

#include <zt_korvela.h>

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;
class TCalcEdit;

class TFmTaxes : public TFmListEditor {
    Q_OBJECT
public:
    static constexpr int kTaxCount = 5;
    static constexpr std::size_t kPackedTaxSize = 24;

    // Runs FormCreate.
    explicit TFmTaxes(QWidget* owner);

    QListWidget* uiTaxList;
    QLineEdit* uiName;      // "Название:"
    TCalcEdit* uiValue;     // "Ставка:", in percent
    QCheckBox* uiInclusive; // "включенный"

    // The window's copy of the taxes; row k of the list is tax k.
    std::vector<_KorvelaTax> Taxes;

    void FormCreate();
    // Fills the window from the five packed taxes at the start of `taxes`
    // (120 bytes); no row is selected afterwards.
    void SetData(const void* taxes);
    void ShowSelected() override;
    // The name must not be blank; the rate must lie in [0, 100).
    bool CheckInput() override;
    void ApplySelected() override;
    void ReadFromDevice() override;
    void WriteToDevice() override;

    void uiTaxListClick() { ListClick(); }

private:
    // The taxes as read, packed and unpacked: a field the operator did not
    // change goes back with the bytes read.
    std::vector<uint8_t> readImage_;
    std::vector<_KorvelaTax> read_;
    // What ShowSelected put into the editors.
    QString shownName_;
    bool shownInclusive_ = false;
};

// A rate in percent, as the plain decimal text of the rate edit, in
// hundredths of a percent, further decimals dropped.  For values in
// [0, 100).
uint16_t PercentToRate(const QString& percent);
// The hundredths of a percent as the rate edit's plain decimal text.
QString RateToPercent(uint16_t rate);
