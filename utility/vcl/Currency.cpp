/*
 * Converts doubles into Currency's count of 1/10000 units, and converts counts to and from exact
 * decimal text without passing through a binary floating type. TryFromDouble scales the value and
 * rounds it, and the throwing constructor is built on it. CountToDecimal and DecimalToCount do not
 * depend on the class. They work on an unsigned count with a separate sign flag, so callers supply
 * or apply the sign themselves.
 */
#include "Currency.h"

#include "Exception.h"

#include <algorithm>
#include <cmath>

bool Currency::TryFromDouble(double value, Currency& c) {
    // The product is formed in extended precision, as the FPU did, so values
    // such as 0.125 and 19.99 land on the unit a person expects.
    const long double scaled = static_cast<long double>(value) * static_cast<long double>(Scale);
    // The bound is the largest int64_t, so anything llrintl returns past this check fits units_.
    // NaN and infinities fail the isfinite test, and c is left untouched on every false return.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9223372036854775807.0L)
        return false;
    // llrintl rounds in the current mode; the program never leaves to-nearest-even.
    c.units_ = static_cast<int64_t>(std::llrintl(scaled));
    return true;
}

Currency::Currency(double value) {
    if (!TryFromDouble(value, *this))
        throw EInvalidOp(QStringLiteral("Invalid floating point operation"));
}

// Padding to decimals+1 digits guarantees a digit before the point. (25000, 4) becomes "2.5000",
// then "2.5". (3, 4) pads to "00003", becomes "0.0003", and loses no zeros. (0, 4) strips down to
// "0".
QString CountToDecimal(uint64_t count, int decimals, bool negative) {
    QString digits = QString::number(count);
    if (decimals > 0) {
        if (digits.size() <= decimals)
            digits = QString(decimals + 1 - digits.size(), QLatin1Char('0')) + digits;
        digits.insert(digits.size() - decimals, QLatin1Char('.'));
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        if (digits.endsWith(QLatin1Char('.')))
            digits.chop(1);
    }
    // A zero count never gets a sign, so "-0" cannot be produced.
    if (negative && count != 0)
        digits.prepend(QLatin1Char('-'));
    return digits;
}

// With decimals 2 and HalfEven, "12.345" gives units 1234 and firstDropped 5 with nothing after
// it. 1234 is even, so the result stays 1234. "12.355" gives 1235, which is odd, so it rounds to
// 1236.
bool DecimalToCount(const QString& text, int decimals, TDecimalRounding rounding, uint64_t& count,
                    bool& negative) {
    qsizetype i = 0;
    const bool minus = text.startsWith(QLatin1Char('-'));
    if (minus)
        ++i;
    uint64_t units = 0;
    int fraction = -1; // digits seen after the point, -1 before it
    int digits = 0;
    int firstDropped = -1; // the first digit beyond the unit
    bool restDropped = false;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('.') && fraction < 0) {
            fraction = 0;
            continue;
        }
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        ++digits;
        const int d = c.unicode() - '0';
        // Digits past the unit feed only the rounding decision and are never accumulated, so a
        // long fraction cannot overflow the count.
        if (fraction >= decimals) {
            if (firstDropped < 0)
                firstDropped = d;
            else
                restDropped = restDropped || d != 0;
            continue;
        }
        if (fraction >= 0)
            ++fraction;
        if (units > (UINT64_MAX - uint64_t(d)) / 10)
            return false;
        units = units * 10 + uint64_t(d);
    }
    // Texts such as "", "-" or "." have no digits and are refused.
    if (digits == 0)
        return false;
    // A short fraction is scaled up to the unit. With decimals 4, "7" becomes 70000 and "0.5"
    // becomes 5000.
    for (int k = std::max(fraction, 0); k < decimals; ++k) {
        if (units > UINT64_MAX / 10)
            return false;
        units *= 10;
    }
    if (rounding == TDecimalRounding::HalfEven && firstDropped >= 0 &&
        (firstDropped > 5 || (firstDropped == 5 && (restDropped || (units & 1))))) {
        if (units == UINT64_MAX)
            return false;
        ++units;
    }
    count = units;
    // A negative text that rounds or cuts to zero reports positive.
    negative = minus && units != 0;
    return true;
}
