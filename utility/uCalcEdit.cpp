#include "uCalcEdit.h"

#include "Conversions.h"

#include <QFocusEvent>

#include <cmath>

TCalcEdit::TCalcEdit(QWidget* parent) : QLineEdit(parent) {
    Show(DisplayText(value_));
}

bool TCalcEdit::Parse(const QString& text, double& value) const {
    QString t = text.trimmed();
    if (!suffix_.isEmpty() && t.endsWith(suffix_))
        t.chop(suffix_.size());
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    double v = 0;
    if (!TryStrToFloat(t, v, QLatin1Char('.')) || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

double TCalcEdit::Value() const {
    // The shown text may be rounded by the display format: it stands for
    // the held value until the operator changes it.
    double v = value_;
    if (text() != shown_)
        Parse(text(), v);
    return v;
}

void TCalcEdit::Show(const QString& text) {
    shown_ = text;
    setText(text);
}

void TCalcEdit::SetValue(double value) {
    value_ = value;
    Show(hasFocus() ? FloatToStr(value) : DisplayText(value));
}

void TCalcEdit::SetDisplayFormat(int decimals, const QString& suffix) {
    decimals_ = decimals;
    suffix_ = suffix;
    if (!hasFocus())
        Show(DisplayText(value_));
}

QString TCalcEdit::DisplayText(double value) const {
    if (decimals_ < 0)
        return FloatToStr(value);
    QString text = QString::number(value, 'f', decimals_);
    text.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
    return text + suffix_;
}

void TCalcEdit::focusInEvent(QFocusEvent* event) {
    value_ = Value();
    Show(FloatToStr(value_));
    QLineEdit::focusInEvent(event);
}

void TCalcEdit::focusOutEvent(QFocusEvent* event) {
    value_ = Value();
    Show(DisplayText(value_));
    QLineEdit::focusOutEvent(event);
}
