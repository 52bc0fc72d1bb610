// The calculator edit of the editors: a line edit that holds a real value.
// While it has the focus the operator types the number (decimal point or
// comma, optional sign); otherwise it shows the value in its display format.
// Text that is not a number keeps the last value.
#pragma once

#include <QLineEdit>

class TCalcEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TCalcEdit(QWidget* parent = nullptr);

    // The typed number, or the last value when the text is not one.
    double Value() const;
    void SetValue(double value);

    // Fixed decimals and a suffix, as "#0.00%": SetDisplayFormat(2, "%").
    // Without one the value shows in the general 15-digit form.
    void SetDisplayFormat(int decimals, const QString& suffix);
    // The value as the display format writes it.
    QString DisplayText(double value) const;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool Parse(const QString& text, double& value) const;
    void Show(const QString& text);
    double value_ = 0;
    QString shown_; // the text last put in by the edit itself
    int decimals_ = -1;
    QString suffix_;
};
