// The limits window: departments in use, default department, maximum price,
// deposit and quantity, and the two switches of the register's sales limits.
#pragma once

#include <zt_korvela.h>

#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// An amount the register counts in 1/10000 units, as the window shows it:
// the exact decimal value with at most four decimals (3 shows as 0.0003).
QString LimitCountToText(uint64_t count);
// The typed number × 10000, rounded to the nearest count with halves going
// to the even neighbour; empty for a text that is no number or whose count
// lies beyond 64 bits either way.  Accepts the locale's decimal separator
// and the point.
std::optional<__int128> LimitTextToCount(const QString& text);

class TFmLimits : public QDialog {
    Q_OBJECT
public:
    explicit TFmLimits(QWidget* owner);
    ~TFmLimits() override;

    QSpinBox* uiMaxDept;
    QComboBox* uiDefDept;
    QLineEdit* uiMaxPrice;
    QLineEdit* uiMaxDeposit;
    QLineEdit* uiMaxQuant;
    QCheckBox* uiAutoIncass;
    QCheckBox* uiEditPrice;
    QPushButton* uiLoad;
    QPushButton* uiSave;
    QPushButton* cxButton1;

    // Fills the window from a packed limits record (38 bytes) and the
    // 256-byte department block; both stay the caller's.
    void SetData(const void* limits, const void* depts);
    // Keeps the default department within a lowered department count.
    void uiMaxDeptPropertiesChange();
    // False after showing the message of the first amount that rounds to 0
    // or below (or is no number).
    bool CheckInput();
    void ReadFromDevice();
    void WriteToDevice();
    void uiLoadClick();
    void uiSaveClick();

    // The department records of the last fill, in block order.
    const std::vector<std::unique_ptr<_KorvelaDept>>& Depts() const { return depts_; }

private:
    std::vector<std::unique_ptr<_KorvelaDept>> depts_;
    // Counts of the three amounts as CheckInput computed them.
    uint64_t maxPrice_ = 0;
    uint64_t maxDeposit_ = 0;
    uint64_t maxQuant_ = 0;
};
