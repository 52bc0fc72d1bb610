#pragma once
// Number and text conversions with the class library's semantics: the integer
// syntax of StrToInt, currency text with four decimals, the 15-digit general
// float form and display formats.  Errors are EConvertError.

#include "Currency.h"
#include "Exception.h"

#include <QChar>
#include <QString>
#include <cstdint>

// Separators of the user's locale, read once from the system; tests may
// change them.
struct TFormatSettings {
    QChar DecimalSeparator = QLatin1Char('.');
    QChar ThousandSeparator = QLatin1Char(',');
    QString CurrencyString;    // "₽", "$" ...
    bool CurrencyAfter = true; // symbol after the amount
    int CurrencyDecimals = 2;
};
TFormatSettings& FormatSettings();

// Leading blanks, an optional sign, then decimal digits, or hexadecimal digits
// after "$", "x", "X", "0x" or "0X"; nothing may follow.  Decimal values must
// fit in 32 signed bits; hexadecimal ones in 32 bits (taken as signed).
bool TryStrToInt(const QString& text, int& value);
// Throws EConvertError "'<text>' — недопустимое целое число".
int StrToInt(const QString& text);
int StrToIntDef(const QString& text, int fallback);
QString IntToStr(int64_t value);

// Blanks at both ends, optional sign, digits with at most one decimal
// separator, optional exponent ("E" or "e", optional sign, digits).  No
// thousands separators.  Values beyond double's range are refused.
bool TryStrToFloat(const QString& text, double& value, QChar decimalSeparator);
bool TryStrToFloat(const QString& text, double& value);
// Throws EConvertError "'<text>' — недопустимое число".
double StrToFloat(const QString& text);

// Same syntax; the decimal value is rounded exactly to four decimals (halves
// to even).  Values beyond the Currency range are refused.
bool TryStrToCurr(const QString& text, Currency& value, QChar decimalSeparator);
bool TryStrToCurr(const QString& text, Currency& value);
Currency StrToCurr(const QString& text);
Currency StrToCurrDef(const QString& text, Currency fallback);

// General form with at most 15 significant digits, no trailing zeros, no
// thousands separator: 25.5, 100, 0.1, -2.  Magnitudes below 0.00001 or with
// more than 15 digits before the point use an exponent: 1E-6, 1.5E20.
QString FloatToStr(double value, QChar decimalSeparator);
QString FloatToStr(double value);
// The exact value with up to four decimals, trailing zeros dropped.
QString CurrToStr(Currency value, QChar decimalSeparator);
QString CurrToStr(Currency value);
// The system's currency format: thousands grouped, CurrencyDecimals
// decimals, the currency symbol.
QString CurrToStrCurrency(Currency value);

// Display formats such as ",0.00;-,0.00" or "#,##0.00": sections for positive,
// negative and zero values; "0" a digit always shown, "#" a digit shown when
// significant, "." the decimal separator, "," anywhere in the integer part
// turns on thousands grouping; other characters and quoted texts are copied.
// Rounds half away from zero on the decimal value.
QString FormatFloat(const QString& format, double value);
QString FormatCurr(const QString& format, Currency value);
