#include "Currency.h"

#include "Exception.h"

#include <cmath>

bool Currency::TryFromDouble(double value, Currency& c) {
    // The product is formed in extended precision, as the FPU did, so values
    // such as 0.125 and 19.99 land on the unit a person expects.
    const long double scaled = static_cast<long double>(value) * static_cast<long double>(Scale);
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
