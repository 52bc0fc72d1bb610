// The limits window: departments in use, default department, maximum price,
// deposit and quantity, and the two switches of the register's sales limits.
#pragma once

#include "fRegisterEditor.h"

#include <zt_korvela.h>

#include <cstdint>
#include <memory>
#include <optional>

#include <QString>
#include <vector>

class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;
class TCalcEdit;

// An amount the register counts in 1/10000 units as the plain decimal text
// the amount edits hold: the count / 10000, exactly.
QString LimitCountToText(uint64_t count);
// A plain decimal text × 10000 rounded to the nearest count, halves to the
// even neighbour; empty when the count does not fit a signed 64-bit number.
std::optional<int64_t> LimitTextToCount(const QString& decimal);

// Reads the limits record and the department block, each into a 256-byte
// buffer, through one connection; false after showing the failure.
bool ReadLimitsData(std::vector<uint8_t>& limits, std::vector<uint8_t>& depts);

class TFmLimits : public TFmRegisterEditor {
    Q_OBJECT
public:
    explicit TFmLimits(QWidget* owner);
    ~TFmLimits() override;

    QSpinBox* uiMaxDept;
    QComboBox* uiDefDept;
    TCalcEdit* uiMaxPrice;
    TCalcEdit* uiMaxDeposit;
    TCalcEdit* uiMaxQuant;
    QCheckBox* uiAutoIncass;
    QCheckBox* uiEditPrice;
    QPushButton* cxButton1;

    // Fills the window from a packed limits record (38 bytes) and the
    // 256-byte department block; both stay the caller's.
    void SetData(const void* limits, const void* depts);
    // Keeps the default department within a lowered department count.
    void uiMaxDeptPropertiesChange();
    // False after showing the message of the first amount that is no
    // number, or whose count is 0 or below or beyond a signed 64-bit count.
    bool CheckInput() override;
    void ReadFromDevice() override;
    // Writes only after CheckInput accepted the amounts.
    void WriteToDevice() override;

    // The department records of the last fill, in block order.
    const std::vector<std::unique_ptr<_KorvelaDept>>& Depts() const { return depts_; }

private:
    std::vector<std::unique_ptr<_KorvelaDept>> depts_;
    // The limits record as read, packed and unpacked, and what the fill put
    // into the editors: a field whose editors the operator did not change
    // goes back with the bytes read.
    std::vector<uint8_t> readImage_;
    _KorvelaLimits read_{};
    int shownDeptCount_ = 0;
    int shownDefDept_ = -1;
    bool shownAutoIncass_ = false;
    bool shownEditPrice_ = false;
    // Counts of the three amounts as CheckInput computed them.
    uint64_t maxPrice_ = 0;
    uint64_t maxDeposit_ = 0;
    uint64_t maxQuant_ = 0;
};
