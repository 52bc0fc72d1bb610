// Counts of 1/10^n units and their exact decimal texts.
#include "Currency.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// CountToDecimal writes count / 10^decimals exactly, trimming trailing zeros and the point: 25000
// at 4 decimals is "2.5". UINT64_MAX is written without loss.
TEST(DecimalCounts, CountsBecomeExactTextsAndBack) {
    const struct {
        uint64_t count;
        int decimals;
        const char* text;
    } cases[] = {
        {0, 4, "0"},
        {3, 4, "0.0003"},
        {25000, 4, "2.5"},
        {2900, 4, "0.29"},
        {12345678901234567ull, 4, "1234567890123.4567"},
        {100000000000000001ull, 4, "10000000000000.0001"},
        {9223372036854775807ull, 4, "922337203685477.5807"},
        {18446744073709551615ull, 4, "1844674407370955.1615"},
        {18446744073709551615ull, 0, "18446744073709551615"},
        {1850, 2, "18.5"},
        {5, 2, "0.05"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CountToDecimal(c.count, c.decimals), QString::fromLatin1(c.text));
        // Starting values of 1 and true show that DecimalToCount overwrites both outputs.
        uint64_t back = 1;
        bool negative = true;
        ASSERT_TRUE(DecimalToCount(QString::fromLatin1(c.text), c.decimals,
                                   TDecimalRounding::HalfEven, back, negative));
        EXPECT_EQ(back, c.count);
        EXPECT_FALSE(negative);
    }
    // A zero count prints "0" even when marked negative.
    EXPECT_EQ(CountToDecimal(25000, 4, true), QStringLiteral("-2.5"));
    EXPECT_EQ(CountToDecimal(0, 4, true), QStringLiteral("0"));
}

// Under HalfEven, "0.03125" is 312.5 units and goes to 312, "0.03135" is 313.5 and goes to 314,
// and anything past the half goes up. "-0.00005" rounds to 0 and reports no sign. At "…1615" plus
// half a unit the count is odd, so it rounds up to …1616, which overflows and fails. Cut simply
// drops further digits. Blanks, commas, a second point or a lone sign are refused.
TEST(DecimalCounts, FurtherDigitsRoundHalfToEvenOrAreCut) {
    const struct {
        const char* text;
        int decimals;
        TDecimalRounding rounding;
        bool ok;
        uint64_t count;
        bool negative;
    } cases[] = {
        {"0.03125", 4, TDecimalRounding::HalfEven, true, 312, false},
        {"0.03135", 4, TDecimalRounding::HalfEven, true, 314, false},
        {"0.031250001", 4, TDecimalRounding::HalfEven, true, 313, false},
        {"-0.00005", 4, TDecimalRounding::HalfEven, true, 0, false},
        {"-0.00015", 4, TDecimalRounding::HalfEven, true, 2, true},
        {"18.559", 2, TDecimalRounding::Cut, true, 1855, false},
        {"99.9999999999999999", 2, TDecimalRounding::Cut, true, 9999, false},
        {"1844674407370955.1615", 4, TDecimalRounding::HalfEven, true, UINT64_MAX, false},
        {"1844674407370955.16155", 4, TDecimalRounding::HalfEven, false, 0, false},
        {"1844674407370955.1616", 4, TDecimalRounding::HalfEven, false, 0, false},
        {"7.", 4, TDecimalRounding::HalfEven, true, 70000, false},
        {".5", 4, TDecimalRounding::HalfEven, true, 5000, false},
        {"", 4, TDecimalRounding::HalfEven, false, 0, false},
        {"-", 4, TDecimalRounding::HalfEven, false, 0, false},
        {"1.2.3", 4, TDecimalRounding::HalfEven, false, 0, false},
        {"1,5", 4, TDecimalRounding::HalfEven, false, 0, false},
        {" 1", 4, TDecimalRounding::HalfEven, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        uint64_t count = 0;
        bool negative = false;
        EXPECT_EQ(
            DecimalToCount(QString::fromLatin1(c.text), c.decimals, c.rounding, count, negative),
            c.ok);
        // The count and sign are checked only for accepted texts.
        if (c.ok) {
            EXPECT_EQ(count, c.count);
            EXPECT_EQ(negative, c.negative);
        }
    }
}

} // namespace
