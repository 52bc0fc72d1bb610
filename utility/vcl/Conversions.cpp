/*
 * Parses and formats integers, doubles and Currency values as text, with format settings taken
 * once from the system locale. Float and currency text goes through a Decimal (sign, digit string
 * and point position), so parsing, rounding and patterns work on exact decimal digits instead of
 * binary values. ParseDecimal checks the syntax and also builds a C-locale spelling for
 * std::from_chars, while TryStrToCurr scales the digits to four decimal places itself. Output
 * builds a Decimal from a double (15 significant digits) or from Currency units, then prints it
 * plainly or applies a pattern of up to three sections separated by ';'.
 */
#include "Conversions.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

// Built once, on the first call. A separator is taken only when the locale gives exactly one
// character, otherwise the TFormatSettings default stays. CurrencyAfter depends on whether the
// locale's text for 1.0 ends with the symbol. Changes made through the returned reference reach
// every later call that uses the defaults.
TFormatSettings& FormatSettings() {
    static TFormatSettings settings = [] {
        TFormatSettings s;
        const QLocale loc = QLocale::system();
        const QString dec = loc.decimalPoint();
        const QString group = loc.groupSeparator();
        if (dec.size() == 1)
            s.DecimalSeparator = dec.at(0);
        if (group.size() == 1)
            s.ThousandSeparator = group.at(0);
        s.CurrencyString = loc.currencySymbol(QLocale::CurrencySymbol);
        const QString sample = loc.toCurrencyString(1.0);
        s.CurrencyAfter = !s.CurrencyString.isEmpty() && sample.endsWith(s.CurrencyString);
        return s;
    }();
    return settings;
}

// ---------------------------------------------------------------- integers

bool TryStrToInt(const QString& text, int& value) {
    // Only leading spaces are skipped; a trailing space fails the digit loop.
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // The prefixes $, x and X, or 0x and 0X, select hexadecimal after the sign, so "-$10" gives
    // -16. A sign or prefix with nothing after it fails.
    int base = 10;
    if (i < n && (text.at(i) == QLatin1Char('$') || text.at(i) == QLatin1Char('x') ||
                  text.at(i) == QLatin1Char('X'))) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text.at(i) == QLatin1Char('0') &&
               (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    if (i >= n)
        return false;
    uint64_t acc = 0;
    for (; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        acc = acc * base + d;
        // Tested after every digit, so acc never exceeds 0xFFFFFFFF * 16 + 15 and cannot overflow
        // 64 bits.
        if (acc > 0xFFFFFFFFull)
            return false;
    }
    if (base == 16) {
        // Hexadecimal spells the 32-bit pattern: $FFFFFFFF is -1.
        uint32_t bits = static_cast<uint32_t>(acc);
        if (negative)
            bits = 0u - bits;
        value = static_cast<int32_t>(bits);
        return true;
    }
    if (negative) {
        // The magnitude 2147483648 is allowed only with a minus sign and yields INT_MIN;
        // "2147483648" alone fails.
        if (acc > 2147483648ull)
            return false;
        value = static_cast<int>(-static_cast<int64_t>(acc));
    } else {
        if (acc > 2147483647ull)
            return false;
        value = static_cast<int>(acc);
    }
    return true;
}

int StrToInt(const QString& text) {
    int v = 0;
    if (!TryStrToInt(text, v))
        throw EConvertError(QStringLiteral("'%1' — недопустимое целое число").arg(text));
    return v;
}

int StrToIntDef(const QString& text, int fallback) {
    int v = 0;
    return TryStrToInt(text, v) ? v : fallback;
}

QString IntToStr(int64_t value) {
    return QString::number(value);
}

// ---------------------------------------------------------------- decimal text

namespace {

// A number's decimal text split up: digits without a point, the count of
// digits before the point (may be negative or exceed the digits), the sign.
struct Decimal {
    bool negative = false;
    std::string digits; // no leading zeros; empty for zero
    // The count of digits before the point: digits "125" with point 1 is 1.25, with point -2 is
    // 0.00125, and with point 5 is 12500.
    int point = 0;
};

// Each leading zero removed moves the point one place left, so the value stays the same; "00120"
// with point 3 (1.2) becomes "12" with point 1. Zero ends as empty digits with point 0. The sign
// is left as it is, and callers clear it for zero.
void Normalise(Decimal& d) {
    size_t lead = 0;
    while (lead < d.digits.size() && d.digits[lead] == '0')
        ++lead;
    d.digits.erase(0, lead);
    d.point -= static_cast<int>(lead);
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty())
        d.point = 0;
}

// Checks the number syntax and splits it.  Returns false on any other text.
bool ParseDecimal(const QString& text, QChar decimalSeparator, Decimal& out, std::string& plain) {
    qsizetype i = 0, n = text.size();
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    while (n > i && text.at(n - 1) == QLatin1Char(' '))
        --n;
    Decimal d;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        d.negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    bool seenPoint = false, anyDigit = false;
    int before = 0;
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            d.digits.push_back(static_cast<char>(c.unicode()));
            anyDigit = true;
            if (!seenPoint)
                ++before;
        } else if (c == decimalSeparator && !seenPoint) {
            seenPoint = true;
        } else {
            // A second separator stops here and then fails the i != n test, as does any other
            // stray character. A leading "e" is checked for below.
            break;
        }
    }
    if (!anyDigit)
        return false;
    // At least one digit is required, so "." or "-" alone fails, while ".5" and "5." both pass.
    long exponent = 0;
    if (i < n && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        ++i;
        bool expNeg = false;
        if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
            expNeg = text.at(i) == QLatin1Char('-');
            ++i;
        }
        if (i >= n)
            return false;
        for (; i < n; ++i) {
            const QChar c = text.at(i);
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
            // Digits past this cap are still checked but no longer added, so a huge exponent
            // cannot overflow long, and the capped value still leads to overflow or underflow.
            if (exponent < 100000)
                exponent = exponent * 10 + (c.unicode() - '0');
        }
        if (expNeg)
            exponent = -exponent;
    }
    if (i != n)
        return false;
    // The plain C-locale spelling for the binary conversion.
    plain.clear();
    if (d.negative)
        plain.push_back('-');
    plain.append(d.digits.empty() ? std::string("0") : d.digits);
    plain.append("e");
    // The point moves behind the last digit: "12.5e1" has digits 125, two before the point and
    // exponent 1, and gives "125e0".
    plain.append(std::to_string(exponent - static_cast<long>(d.digits.size() - before)));
    d.point = before + static_cast<int>(exponent);
    Normalise(d);
    out = d;
    return true;
}

// "%.*e" with precision - 1 prints exactly precision significant digits, and the point is the
// exponent plus one. 1234.5 prints as 1.23450000000000e+03, which gives point 4 and, after
// Normalise, the digits 12345.
Decimal DecimalFromDouble(double value, int precision) {
    Decimal d;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, value);
    const char* p = buf;
    if (*p == '-') {
        d.negative = true;
        ++p;
    }
    for (; *p && *p != 'e'; ++p) {
        if (*p != '.')
            d.digits.push_back(*p);
    }
    const int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    d.point = exponent + 1;
    Normalise(d);
    // The sign of a zero is cleared, so -0.0 prints as 0.
    if (d.digits.empty())
        d.negative = false;
    return d;
}

// Units are ten-thousandths, so the point lies four digits from the right: 12345 units gives point
// 1, which is 1.2345. Negating in unsigned arithmetic lets INT64_MIN convert.
Decimal DecimalFromUnits(int64_t units) {
    Decimal d;
    d.negative = units < 0;
    const uint64_t mag =
        d.negative ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
    d.digits = std::to_string(mag);
    d.point = static_cast<int>(d.digits.size()) - 4;
    Normalise(d);
    if (d.digits.empty())
        d.negative = false;
    return d;
}

// Keeps at most `decimals` digits after the point, halves away from zero.
void RoundDecimal(Decimal& d, int decimals) {
    // keep is the number of digits kept: 1.2345 rounded to 2 decimals keeps 3, and the next digit
    // 4 rounds down to 1.23. With keep below 0 every digit lies under half the last kept place, so
    // the value is zero.
    const int keep = d.point + decimals;
    if (keep >= static_cast<int>(d.digits.size()))
        return;
    if (keep < 0) {
        d.digits.clear();
        Normalise(d);
        return;
    }
    const bool up = d.digits[keep] >= '5';
    d.digits.resize(keep);
    // A carry through nines can add a digit: 9.96 to 1 decimal becomes "100" with point 2, which
    // is 10.
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[i] == '9') {
            d.digits[i] = '0';
            --i;
        }
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.point;
        } else {
            ++d.digits[i];
        }
    }
    Normalise(d);
    if (d.digits.empty())
        d.negative = false;
}

// The digit at position k counted from the point (k = 0 is the first digit
// before the point, k = -1 the first after it).
char DigitAt(const Decimal& d, int k) {
    const int idx = d.point - 1 - k;
    if (idx < 0 || idx >= static_cast<int>(d.digits.size()))
        return '0';
    return d.digits[idx];
}

// A point of 0 or less writes "0", the separator and zeros; a point at or past the digit count
// pads with zeros and writes no separator; otherwise the separator goes inside the digits.
QString PlainDecimal(const Decimal& d, QChar decimalSeparator) {
    if (d.digits.empty())
        return QStringLiteral("0");
    QString s;
    if (d.negative)
        s.append(QLatin1Char('-'));
    const int len = static_cast<int>(d.digits.size());
    if (d.point <= 0) {
        s.append(QLatin1Char('0'));
        s.append(decimalSeparator);
        s.append(QString(-d.point, QLatin1Char('0')));
        s.append(QLatin1String(d.digits.data(), len));
    } else if (d.point >= len) {
        s.append(QLatin1String(d.digits.data(), len));
        s.append(QString(d.point - len, QLatin1Char('0')));
    } else {
        s.append(QLatin1String(d.digits.data(), d.point));
        s.append(decimalSeparator);
        s.append(QLatin1String(d.digits.data() + d.point, len - d.point));
    }
    return s;
}

} // namespace

// ---------------------------------------------------------------- floats

bool TryStrToFloat(const QString& text, double& value, QChar decimalSeparator) {
    Decimal d;
    std::string plain;
    if (!ParseDecimal(text, decimalSeparator, d, plain))
        return false;
    double v = 0;
    // The range error is told apart by d.point: after Normalise a positive point means a magnitude
    // of at least 1, so only that case is overflow.
    const auto r = std::from_chars(plain.data(), plain.data() + plain.size(), v);
    if (r.ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; overflow is refused.
        if (d.point > 0)
            return false;
        v = d.negative ? -0.0 : 0.0;
    } else if (r.ec != std::errc()) {
        return false;
    }
    value = v;
    return true;
}

bool TryStrToFloat(const QString& text, double& value) {
    return TryStrToFloat(text, value, FormatSettings().DecimalSeparator);
}

double StrToFloat(const QString& text) {
    double v = 0;
    if (!TryStrToFloat(text, v))
        throw EConvertError(QStringLiteral("'%1' — недопустимое число").arg(text));
    return v;
}

bool TryStrToCurr(const QString& text, Currency& value, QChar decimalSeparator) {
    Decimal d;
    std::string plain;
    if (!ParseDecimal(text, decimalSeparator, d, plain))
        return false;
    if (d.digits.empty()) {
        value = Currency();
        return true;
    }
    // Units are the digits shifted four places; what falls off rounds half to even.
    const int unitDigits = d.point + 4;
    // unitDigits counts the digits at or above the fourth decimal: 1.23456 has 5 and gives units
    // 12345, and the next digit 6 rounds this up to 12346. More than 19 unit digits cannot fit
    // int64, and the loop pads short digit strings with zeros, so 12 gives 120000.
    if (unitDigits > 19)
        return false;
    uint64_t units = 0;
    for (int i = 0; i < unitDigits; ++i) {
        const int digit = i < static_cast<int>(d.digits.size()) ? d.digits[i] - '0' : 0;
        units = units * 10 + digit;
    }
    if (unitDigits < static_cast<int>(d.digits.size())) {
        // Ties round to even: 0.00015 gives 2 units, and 0.00025 also gives 2. With unitDigits
        // below 0 first is -1, and nothing rounds up.
        const int first = unitDigits < 0 ? -1 : d.digits[unitDigits] - '0';
        bool rest = false;
        for (size_t i = static_cast<size_t>(std::max(unitDigits + 1, 0)); i < d.digits.size(); ++i)
            rest = rest || d.digits[i] != '0';
        if (unitDigits < 0)
            rest = true; // digits lie wholly below half a unit
        if (first > 5 || (first == 5 && (rest || (units & 1))))
            ++units;
    }
    if (units > (d.negative ? 9223372036854775808ull : 9223372036854775807ull))
        return false;
    // The bound above lets a negative value reach one unit more; 0 - units wraps in unsigned
    // arithmetic before the cast.
    value = Currency::FromUnits(d.negative ? static_cast<int64_t>(0 - units)
                                           : static_cast<int64_t>(units));
    return true;
}

bool TryStrToCurr(const QString& text, Currency& value) {
    return TryStrToCurr(text, value, FormatSettings().DecimalSeparator);
}

Currency StrToCurr(const QString& text) {
    Currency v;
    if (!TryStrToCurr(text, v))
        throw EConvertError(QStringLiteral("'%1' — недопустимое число").arg(text));
    return v;
}

Currency StrToCurrDef(const QString& text, Currency fallback) {
    Currency v;
    return TryStrToCurr(text, v) ? v : fallback;
}

QString FloatToStr(double value, QChar decimalSeparator) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    // Plain form is used for a point of -4..15, otherwise an unpadded 'E' exponent: 1e15 gives
    // "1E15", and 0.000001 gives "1E-6".
    const Decimal d = DecimalFromDouble(value, 15);
    if (d.digits.empty())
        return QStringLiteral("0");
    if (d.point <= 15 && d.point >= -4)
        return PlainDecimal(d, decimalSeparator);
    QString s;
    if (d.negative)
        s.append(QLatin1Char('-'));
    s.append(QLatin1Char(d.digits[0]));
    if (d.digits.size() > 1) {
        s.append(decimalSeparator);
        s.append(QLatin1String(d.digits.data() + 1, static_cast<qsizetype>(d.digits.size() - 1)));
    }
    s.append(QLatin1Char('E'));
    s.append(QString::number(d.point - 1));
    return s;
}

QString FloatToStr(double value) {
    return FloatToStr(value, FormatSettings().DecimalSeparator);
}

QString CurrToStr(Currency value, QChar decimalSeparator) {
    return PlainDecimal(DecimalFromUnits(value.Units()), decimalSeparator);
}

QString CurrToStr(Currency value) {
    return CurrToStr(value, FormatSettings().DecimalSeparator);
}

// ---------------------------------------------------------------- display formats

namespace {

// In the scan, quoted text is literal, '#' and '0' are placeholders, and '0' sets the minimum
// integer digits or, after the point, the minimum decimals up to its position. A ',' before the
// point turns grouping on. Other characters are literal and go before or after the number
// depending on whether a placeholder came first. ",0.00" on 1234.5 gives 1,234.50 in the settings'
// separators.
QString ApplyPattern(const QString& pattern, Decimal d, bool addMinus) {
    const TFormatSettings& fs = FormatSettings();
    // Scan the section: placeholders, literals before and after.
    int minInt = 0, minDec = 0, maxDec = 0;
    bool grouping = false, seenPoint = false, seenPlaceholder = false;
    QString prefix, suffix;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype end = pattern.indexOf(c, i + 1);
            const QString lit = pattern.mid(i + 1, (end < 0 ? pattern.size() : end) - i - 1);
            (seenPlaceholder ? suffix : prefix).append(lit);
            i = end < 0 ? pattern.size() : end;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            seenPlaceholder = true;
            if (seenPoint) {
                ++maxDec;
                if (c == QLatin1Char('0'))
                    minDec = maxDec;
            } else if (c == QLatin1Char('0')) {
                ++minInt;
            }
        } else if (c == QLatin1Char('.')) {
            seenPoint = true;
            seenPlaceholder = true;
        } else if (c == QLatin1Char(',')) {
            if (!seenPoint)
                grouping = true;
        } else {
            (seenPlaceholder ? suffix : prefix).append(c);
        }
    }
    RoundDecimal(d, maxDec);
    QString intPart;
    // With no '0' before the point, a value below 1 gets no integer digits: "#.##" on 0.5 gives
    // ".5", and on zero an empty text.
    const int intDigits = std::max(d.point, minInt);
    for (int k = intDigits - 1; k >= 0; --k) {
        intPart.append(QLatin1Char(DigitAt(d, k)));
        if (grouping && k > 0 && k % 3 == 0)
            intPart.append(fs.ThousandSeparator);
    }
    int decimals = maxDec;
    while (decimals > minDec && DigitAt(d, -decimals) == '0')
        --decimals;
    QString out = prefix;
    // The minus comes after the prefix, and it is dropped when rounding left zero.
    if (addMinus && !d.digits.empty())
        out.append(QLatin1Char('-'));
    out.append(intPart);
    if (decimals > 0) {
        out.append(fs.DecimalSeparator);
        for (int k = 1; k <= decimals; ++k)
            out.append(QLatin1Char(DigitAt(d, -k)));
    }
    out.append(suffix);
    return out;
}

// The zero section is chosen before rounding, so a value that only rounds to zero uses the first
// or second section instead. The negative section prints the magnitude, and its own literals
// supply any sign.
QString FormatDecimal(const QString& format, Decimal d) {
    if (format.isEmpty())
        return PlainDecimal(d, FormatSettings().DecimalSeparator);
    const QStringList sections = format.split(QLatin1Char(';'));
    if (d.digits.empty() && sections.size() >= 3 && !sections.at(2).isEmpty())
        return ApplyPattern(sections.at(2), d, false);
    if (d.negative && sections.size() >= 2 && !sections.at(1).isEmpty()) {
        d.negative = false;
        return ApplyPattern(sections.at(1), d, false);
    }
    const bool negative = d.negative;
    d.negative = false;
    return ApplyPattern(sections.at(0), d, negative);
}

} // namespace

QString FormatFloat(const QString& format, double value) {
    if (!std::isfinite(value))
        return FloatToStr(value);
    return FormatDecimal(format, DecimalFromDouble(value, 15));
}

QString FormatCurr(const QString& format, Currency value) {
    return FormatDecimal(format, DecimalFromUnits(value.Units()));
}

QString CurrToStrCurrency(Currency value) {
    const TFormatSettings& fs = FormatSettings();
    const QString pattern = QStringLiteral(",0.") + QString(fs.CurrencyDecimals, QLatin1Char('0'));
    // The magnitude is formatted with grouping and CurrencyDecimals fixed decimals; the sign then
    // goes in front of everything, and a symbol that follows the number is set off by one space.
    QString number = FormatCurr(pattern, value < Currency() ? -value : value);
    if (fs.CurrencyString.isEmpty())
        return value < Currency() ? QLatin1Char('-') + number : number;
    number = fs.CurrencyAfter ? number + QLatin1Char(' ') + fs.CurrencyString
                              : fs.CurrencyString + number;
    return value < Currency() ? QLatin1Char('-') + number : number;
}
