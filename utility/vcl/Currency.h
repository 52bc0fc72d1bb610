#pragma once
// Money as the register and the tables keep it: a signed 64-bit count of
// 1/10000 units.  Conversion from a double rounds to the nearest unit with
// halves to even, computed in extended precision.

#include <QMetaType>
#include <QString>
#include <compare>
#include <cstdint>

class Currency {
public:
    static constexpr int64_t Scale = 10000;

    constexpr Currency() = default;
    // Whole currency units: Currency(5) is 5.0000.
    constexpr Currency(int whole) : units_(int64_t(whole) * Scale) {}
    // Throws EInvalidOp for NaN, infinities and values beyond the 64-bit range.
    explicit Currency(double value);

    static constexpr Currency FromUnits(int64_t units) {
        Currency c;
        c.units_ = units;
        return c;
    }
    static Currency FromDouble(double value) { return Currency(value); }
    // False (and c unchanged) where the constructor would throw.
    static bool TryFromDouble(double value, Currency& c);

    constexpr int64_t Units() const { return units_; }
    double ToDouble() const { return static_cast<double>(units_) / double(Scale); }

    constexpr Currency operator-() const { return FromUnits(-units_); }
    constexpr Currency operator+(Currency o) const { return FromUnits(units_ + o.units_); }
    constexpr Currency operator-(Currency o) const { return FromUnits(units_ - o.units_); }
    Currency& operator+=(Currency o) {
        units_ += o.units_;
        return *this;
    }
    Currency& operator-=(Currency o) {
        units_ -= o.units_;
        return *this;
    }
    constexpr bool operator==(const Currency&) const = default;
    constexpr auto operator<=>(const Currency&) const = default;

private:
    int64_t units_ = 0;
};

Q_DECLARE_METATYPE(Currency)

// Exact decimal texts of counts, never through a binary floating type.  A
// plain decimal text is an optional '-', digits and an optional '.' with
// further digits: "-12.5", "0.0003", "7".

// The count of 1/10^decimals units as a plain decimal text, trailing zeros
// after the point dropped: (25000, 4) gives "2.5", (3, 4) "0.0003".
QString CountToDecimal(uint64_t count, int decimals, bool negative = false);

enum class TDecimalRounding {
    HalfEven, // digits beyond the count's unit round to the nearest, halves to even
    Cut       // digits beyond the count's unit are dropped
};
// A plain decimal text as a count of 1/10^decimals units and its sign.
// False when the text is not a plain decimal or the count exceeds 64 bits.
bool DecimalToCount(const QString& text, int decimals, TDecimalRounding rounding, uint64_t& count,
                    bool& negative);
