// The calculator edit of the editors: a line edit that holds a number
// exactly, as a plain decimal text ("-12.5"), with a calculator that drops
// down from its button (or Alt+Down, F4).  While it has the focus the
// operator types the number with the locale's decimal separator or a point;
// otherwise it shows the value in its display format.  Text that is not a
// number stays as typed and is refused, with a message, when the value is
// taken.
#pragma once

#include <QFrame>
#include <QLineEdit>

class QLabel;
class QToolButton;
class TCalcPopup;

class TCalcEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TCalcEdit(QWidget* parent = nullptr);

    // The held value as a plain decimal text with a point.
    QString Decimal() const { return value_; }
    // Sets the held value from a plain decimal text; the edit counts as
    // unchanged afterwards.  A text that is not one sets 0.
    void SetDecimal(const QString& value);
    // Takes what the operator typed as the held value.  A text that is not
    // a number shows a message, gets the focus, stays as typed and gives
    // false; the held value is then the one before.
    bool TakeValue();
    // Whether the typed or held value differs from the one last set.
    bool Modified() const;

    // Fixed decimals and a suffix, as "#0.00%": SetDisplayFormat(2, "%").
    // Without one the value shows whole, with the locale's separator.
    void SetDisplayFormat(int decimals, const QString& suffix);
    // The held value as the display format writes it.
    QString DisplayText() const;

    // A number in the locale's or the point form (blanks around it, an
    // optional sign, digits with at most one separator, the display
    // suffix allowed at the end) as a plain decimal text; false otherwise.
    bool ParseNumber(const QString& text, QString& decimal) const;
    // The message with which a text that is no number is refused.
    static QString NotANumberMessage(const QString& text);

    QToolButton* DropButton() const { return dropButton_; }
    // The calculator; null until it was first dropped down.
    TCalcPopup* Calculator() const { return popup_; }
    void DropDown();
    // The calculator's OK: its result becomes the typed text.
    void AcceptCalculator(const QString& decimal);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Show(const QString& text);
    QString LocaleText(const QString& decimal) const;
    QString value_ = QStringLiteral("0");
    QString set_ = QStringLiteral("0"); // the value last set by SetDecimal
    QString shown_;                     // the text last put in by the edit itself
    int decimals_ = -1;
    QString suffix_;
    QToolButton* dropButton_;
    TCalcPopup* popup_ = nullptr;
};

// The drop-down calculator: digits, the decimal separator, + − × ÷, =, C
// and OK.  Results keep 15 significant digits.
class TCalcPopup : public QFrame {
    Q_OBJECT
public:
    explicit TCalcPopup(TCalcEdit* edit);

    // Starts from a plain decimal text.
    void Start(const QString& decimal);
    // One key as its button caption: "0".."9", ",", "+", "−", "×", "÷",
    // "=", "C", "OK".
    void Press(const QString& key);
    // What the display shows (locale separator).
    QString Display() const;
    QLabel* uiDisplay;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Compute();
    void ShowEntry();
    TCalcEdit* edit_;
    QString entry_;       // the number shown, as a plain decimal text
    QString accumulator_; // the left operand
    QChar operation_;     // pending '+', '-', '*', '/' or none
    bool fresh_ = true;   // the next digit starts a new entry
    bool failed_ = false; // a division by zero; only C or a digit goes on
};
