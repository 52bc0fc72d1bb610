/*
 * Tests the text and number conversions against fixed expectations. CodePage1251 tests cover
 * FromAnsi, ToAnsi and AnsiClip. Currency tests cover how doubles become four-decimal units. The
 * Conversions tests cover integer, currency and float parsing and the error messages for bad
 * input. The display tests cover formatting. Tests declared with TEST_F run under ConversionsTest,
 * which pins the decimal and thousand separators and restores them afterwards; plain TEST cases
 * see whatever settings are current.
 */
#include "CodePage1251.h"
#include "Conversions.h"
#include "Currency.h"

#include <gtest/gtest.h>

#include <functional>

#include <cmath>
#include <limits>

namespace {

// Fixes the locale-dependent separators so the expectations hold anywhere.
class ConversionsTest : public ::testing::Test {
protected:
    // The settings are copied before being overwritten so TearDown can put them back; without that
    // the ',' separator would leak into later tests that expect '.'.
    void SetUp() override {
        saved_ = FormatSettings();
        FormatSettings().DecimalSeparator = QLatin1Char(',');
        // DisplayFormats builds its expected group separator from this same character, so the two
        // must stay in step.
        FormatSettings().ThousandSeparator = QChar(0x00A0);
    }
    void TearDown() override { FormatSettings() = saved_; }
    TFormatSettings saved_;
};

// 256 distinct bytes come back as 256 characters and convert back unchanged. So every byte,
// including ones with no letter of their own, has a character that ToAnsi maps back to that byte.
TEST(CodePage1251, EveryByteSurvivesARoundTrip) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = FromAnsi(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(ToAnsi(text), all);
}

// Each case pairs a text with the bytes ToAnsi must give; characters outside the code page become
// '?'. The last text is one character stored as a surrogate pair of two QChars, and it must give a
// single '?', not two.
TEST(CodePage1251, MapsCyrillicAndSubstitutesTheRest) {
    struct Case {
        QString text;
        QByteArray bytes;
    } cases[] = {
        {QStringLiteral("АЯаяЁё№"), QByteArray("\xC0\xDF\xE0\xFF\xA8\xB8\xB9")},
        {QStringLiteral("€—«»"), QByteArray("\x88\x97\xAB\xBB")},
        {QStringLiteral("a中b"), QByteArray("a?b")},
        {QString::fromUtf8("x\xF0\x9F\x98\x80y"), QByteArray("x?y")}, // one pair, one '?'
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToAnsi(c.text), c.bytes) << c.text.toStdString();
    }
    EXPECT_EQ(FromAnsi(QByteArray("\xCF\xF0\xE8")), QStringLiteral("При"));
}

// AnsiClip keeps at most n bytes and substitutes unmappable characters, and a limit of 0 leaves
// the text whole. "Молоко 3.2%" cut to 6 keeps the six letters, at one byte each.
TEST(CodePage1251, AnsiClipCutsBytesAndSubstitutes) {
    EXPECT_EQ(AnsiClip(QStringLiteral("Молоко 3.2%"), 6), QStringLiteral("Молоко"));
    EXPECT_EQ(AnsiClip(QStringLiteral("abc"), 0), QStringLiteral("abc"));
    EXPECT_EQ(AnsiClip(QStringLiteral("中文"), 31), QStringLiteral("??"));
    EXPECT_EQ(AnsiClip(QString(40, QLatin1Char('n')), 31), QString(31, QLatin1Char('n')));
}

// A unit is a ten-thousandth, so 0.125 gives 1250. 0.00004 is 0.4 of a unit and goes to 0, while
// 0.00006 is 0.6 and goes to 1; the negative value mirrors this as -1.
TEST(CurrencyTest, FromDoubleRoundsToNearestUnit) {
    struct Case {
        double value;
        int64_t units;
    } cases[] = {
        {0.125, 1250},  {19.99, 199900}, {12345600 * 0.0001, 12345600}, {0.00004, 0}, {0.00006, 1},
        {-0.00006, -1}, {-2, -20000},    {999999.99, 9999999900},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Currency(c.value).Units(), c.units) << c.value;
    }
}

// NaN and 1e300 throw EInvalidOp from the constructor. TryFromDouble instead returns false and
// leaves its output at 7. Currency(5) is 50000 units, so taking one unit away gives 49999.
TEST(CurrencyTest, RefusesWhatDoesNotFit) {
    EXPECT_THROW(Currency(std::nan("")), EInvalidOp);
    EXPECT_THROW(Currency(1e300), EInvalidOp);
    Currency c = Currency::FromUnits(7);
    EXPECT_FALSE(Currency::TryFromDouble(std::numeric_limits<double>::infinity(), c));
    EXPECT_EQ(c.Units(), 7);
    EXPECT_EQ((Currency(5) - Currency::FromUnits(1)).Units(), 49999);
}

// Leading blanks and a sign are accepted, but a trailing blank is not. Hex may be prefixed 0x, 0X,
// $ or x. "$FFFFFFFF" fills all 32 bits and reads as -1, while a decimal text past the int range
// fails.
TEST(Conversions, StrToIntSyntax) {
    struct Case {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {"007", true, 7},
        {"+5", true, 5},
        {"-5", true, -5},
        {"  12", true, 12},
        {"0x10", true, 16},
        {"0X1f", true, 31},
        {"$FF", true, 255},
        {"x1A", true, 26},
        {"$FFFFFFFF", true, -1},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},
        {"12345678901", false, 0},
        {"12.0", false, 0},
        {"1 2", false, 0},
        {"12 ", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"0x", false, 0},
        {"abc", false, 0},
        {"\"5\"", false, 0},
    };
    for (const Case& c : cases) {
        int v = -99;
        EXPECT_EQ(TryStrToInt(QString::fromLatin1(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    EXPECT_EQ(StrToIntDef(QStringLiteral("word"), 0), 0);
    // The operator reads these: Russian, with the text in quotes.
    const struct {
        std::function<void()> convert;
        const char* message;
    } errors[] = {
        {[] { StrToInt(QStringLiteral("word")); }, "'word' — недопустимое целое число"},
        {[] { StrToInt(QString()); }, "'' — недопустимое целое число"},
        {[] { StrToInt(QStringLiteral("99999999999")); },
         "'99999999999' — недопустимое целое число"},
        {[] { StrToFloat(QStringLiteral("1.2.3")); }, "'1.2.3' — недопустимое число"},
        {[] { StrToCurr(QStringLiteral("abc")); }, "'abc' — недопустимое число"},
    };
    for (const auto& e : errors) {
        try {
            e.convert();
            ADD_FAILURE() << "no error for " << e.message;
        } catch (const EConvertError& error) {
            EXPECT_EQ(error.Message, QString::fromUtf8(e.message));
        }
    }
}

// Under the fixture's ',' separator, a currency keeps exactly four decimals and rounds a fifth
// digit half to even. "0,00005" is half a unit and goes to 0, "0,00015" is 1.5 units and goes to
// 2, and "0,000151" is past the half and also gives 2. "1e3" is 1000, or 10000000 units, while
// "1e30" does not fit and is refused.
TEST_F(ConversionsTest, StrToCurrKeepsFourDecimalsExactly) {
    struct Case {
        const char* text;
        bool ok;
        int64_t units;
    } cases[] = {
        {"12,5", true, 125000},
        {" 12,50 ", true, 125000},
        {"-2", true, -20000},
        {"999999,99", true, 9999999900},
        {"999999,991", true, 9999999910},
        {"0,00005", true, 0}, // half a unit, to even
        {"0,00015", true, 2}, // 1.5 units, to even
        {"0,000151", true, 2},
        {"0,000049", true, 0},
        {"1e3", true, 10000000},
        {"5,", true, 50000},
        {",5", true, 5000},
        {"12.5", false, 0}, // the locale's separator is ','
        {"1,2,3", false, 0},
        {"", false, 0},
        {"abc", false, 0},
        {"1e", false, 0},
        {"1e30", false, 0},
    };
    for (const Case& c : cases) {
        Currency v = Currency::FromUnits(-1);
        EXPECT_EQ(TryStrToCurr(QString::fromLatin1(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v.Units(), c.units) << c.text;
        }
    }
    // Currency(-1) is one whole, so the default comes back as -10000 units.
    EXPECT_EQ(StrToCurrDef(QStringLiteral("x"), Currency(-1)).Units(), -10000);
}

// The separator passed in overrides the locale, so "12,5" fails here. "1e400" overflows and is
// refused, while "1e-400" underflows to 0 and is accepted.
TEST(Conversions, StrToFloatWithExplicitPoint) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"12.50", true, 12.5}, {"1e3", true, 1000}, {"-0", true, -0.0},  {"1234.56", true, 1234.56},
        {"5.0", true, 5},      {"+.5", true, 0.5},  {"1.2.3", false, 0}, {"1e400", false, 0},
        {"1e-400", true, 0},   {"12,5", false, 0},  {"", false, 0},      {"e5", false, 0},
    };
    for (const Case& c : cases) {
        double v = -99;
        EXPECT_EQ(TryStrToFloat(QString::fromLatin1(c.text), v, QLatin1Char('.')), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

// At most 15 significant digits are written, so 1/3 gives fifteen threes and 0.1 + 0.2 prints
// "0.3", because its binary error lies past the fifteenth digit. Exponent form starts below
// 0.00001 (0.000001 gives "1E-6") and at 16 integer digits (1e15 gives "1E15"). Negative zero
// prints without a sign.
TEST(Conversions, FloatToStrGeneralFifteenDigits) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {12.5, "12.5"},
        {100, "100"},
        {0.1, "0.1"},
        {1234567.891, "1234567.891"},
        {-2, "-2"},
        {0, "0"},
        {-0.0, "0"},
        {1.0 / 3, "0.333333333333333"},
        {0.00001, "0.00001"},
        {0.000001, "1E-6"},
        {0.0000015, "1.5E-6"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {-1.5e20, "-1.5E20"},
        {0.1 + 0.2, "0.3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FloatToStr(c.value, QLatin1Char('.')), QString::fromLatin1(c.text)) << c.text;
        // What is written reads back as the same 15-digit value.
        double back = 0;
        // Reading the text back and writing it again must give the same text, so output and input
        // agree at 15 digits.
        ASSERT_TRUE(TryStrToFloat(QString::fromLatin1(c.text), back, QLatin1Char('.')));
        EXPECT_EQ(FloatToStr(back, QLatin1Char('.')), QString::fromLatin1(c.text));
    }
}

TEST_F(ConversionsTest, DisplayFormats) {
    const QString nb = QString(QChar(0x00A0));
    const QString priceFormat = QStringLiteral(",0.00;-,0.00");
    struct Case {
        QString format;
        double value;
        QString text;
    } cases[] = {
        {priceFormat, 1234567.5, QStringLiteral("1") + nb + "234" + nb + "567,50"},
        {priceFormat, -2, QStringLiteral("-2,00")},
        {priceFormat, 0, QStringLiteral("0,00")},
        {priceFormat, 0.125, QStringLiteral("0,13")},
        {priceFormat, 999.999, QStringLiteral("1") + nb + "000,00"},
        {QStringLiteral("0.##"), 2.5, QStringLiteral("2,5")},
        {QStringLiteral("#,##0.00 'р.'"), 1000, QStringLiteral("1") + nb + "000,00 р."},
        {QStringLiteral("0.00;(0.00);zero"), -3, QStringLiteral("(3,00)")},
        {QStringLiteral("0.00;(0.00);zero"), 0, QStringLiteral("zero")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatFloat(c.format, c.value), c.text) << c.format.toStdString();
    }
    // -12345 units is -1.2345, shown with two decimals as "-1,23". CurrToStr writes without
    // grouping and drops trailing zeros: 12345600 units is 1234.56.
    EXPECT_EQ(FormatCurr(priceFormat, Currency::FromUnits(-12345)), QStringLiteral("-1,23"));
    EXPECT_EQ(CurrToStr(Currency::FromUnits(12345600)), QStringLiteral("1234,56"));
    EXPECT_EQ(CurrToStr(Currency::FromUnits(-5)), QStringLiteral("-0,0005"));
}

} // namespace
