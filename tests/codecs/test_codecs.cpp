/*
 * Checks the libztkorvela record codecs against hand-built register images. Each test fills a
 * caller-side record or a byte image, runs one pack or unpack function and compares every byte
 * with an expectation built from put, put_text and put_bytes. Destinations are prefilled with
 * 0xEE, 0x11, 0x22 or 0x77, so any byte a codec leaves unwritten shows up as a mismatch. The price
 * tests run under all four floating-point rounding modes through a parameterised fixture that sets
 * the mode in SetUp and restores it in TearDown. The round-trip tests check that
 * unpack(pack(record)) gives back the record byte for byte.
 */
#include "bytes.h"
#include "zt_korvela.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace codec_test;

namespace {

// Every byte, padding and UNUSED_* gaps included, is set to byte, so a codec that skips a byte
// leaves the marker visible.
template <typename T> T filled(uint8_t byte) {
    T record;
    std::memset(&record, byte, sizeof record);
    return record;
}

// Compares raw bytes, so padding and UNUSED_* bytes count as much as the named fields.
template <typename T> bool same(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Rebuilds the little-endian 64-bit price count at bytes 48..55 of a goods image, starting from
// byte 55.
uint64_t packed_price(const Bytes& image) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        v = (v << 8) | image[48 + i];
    }
    return v;
}

// NUMBER 0x0102 has two different bytes, so a swapped byte order shows. INTCODE 99999 is the
// largest code that pack accepts. 19.99 packs to 199900 units of 1/10000.
_KorvelaGoods sample_goods() {
    _KorvelaGoods g{};
    g.NUMBER = 0x0102;
    g.INTCODE = 99999;
    std::strcpy(g.NAME, "Milk 3.2%");
    std::strcpy(g.BARCODE, "4006381333931");
    g.DEPT = 3;
    g.PRICE = 19.99;
    return g;
}

// ---- Goods -----------------------------------------------------------------

TEST(Goods, PackedImage) {
    const _KorvelaGoods g = sample_goods();
    // Goods image layout: NUMBER at 0..1, DEPT at 2, code text at 3..8, packed barcode at 9..15,
    // name at 16..47, price count at 48..55, XOR checksum at 63.
    Bytes expected(64, 0);
    put<uint16_t>(expected, 0, 0x0102);
    expected[2] = 3;
    put_text(expected, 3, "99999");
    // Thirteen digits take 13 of the 14 nibbles in bytes 9..15, so the leading nibble is the 0xF
    // filler.
    put_bytes(expected, 9, {0xF4, 0x00, 0x63, 0x81, 0x33, 0x39, 0x31});
    put_text(expected, 16, "Milk 3.2%");
    put<uint64_t>(expected, 48, 199900);
    // The checksum covers bytes 0..62 of the finished image, so it is computed after every other
    // byte is set.
    expected[63] = xor_of(expected, 63);

    // Prefilling with 0xEE makes every byte that pack leaves unwritten fail the comparison.
    Bytes image(64, 0xEE);
    EXPECT_EQ(zt_korvela_pack_goods(image.data(), &g), 0);
    EXPECT_EQ(image, expected);

    _KorvelaGoods back = filled<_KorvelaGoods>(0xEE);
    EXPECT_EQ(zt_korvela_unpack_goods(&back, image.data()), 0);
    EXPECT_TRUE(same(back, g));
}

// A price and the 1/10000-unit count it must pack to or unpack from.
struct PriceCase {
    double price;
    uint64_t units;
};

// Halves go to even in whole hundredths, computed from the exact product
// PRICE * 100 rather than from its double rounding.
const PriceCase kPrices[] = {
    {0.125, 1200}, {0.375, 3800},  {1.005, 10000}, {19.99, 199900},
    {0.015, 100},  {2.675, 26700}, {0.005, 100},   {12345.675, 123456700},
    {0.0, 0},      {-0.004, 0},    {0.001, 0},     {1e9, 10000000000000ULL},
};

// SetUp switches to the rounding mode given as the parameter. The ASSERT stops the test when
// fesetround returns non-zero, so no case runs in the wrong mode. saved_ keeps the previous mode
// for TearDown.
class GoodsPriceInMode : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        saved_ = std::fegetround();
        ASSERT_EQ(std::fesetround(GetParam()), 0);
    }
    // Restores the saved mode, so later tests run in the mode they started with.
    void TearDown() override { std::fesetround(saved_); }

private:
    int saved_ = FE_TONEAREST;
};

// Each case must give the same count in every mode. 0.125 is 12.5 hundredths and the half goes to
// even 12, giving 1200. 0.375 gives 37.5, then 38, then 3800. The double nearest 1.005 lies just
// below it, so it packs to 100 hundredths, that is 10000.
TEST_P(GoodsPriceInMode, PackRoundsHalvesToEven) {
    for (const auto& c : kPrices) {
        SCOPED_TRACE(c.price);
        _KorvelaGoods g = sample_goods();
        g.PRICE = c.price;
        Bytes image(64);
        ASSERT_EQ(zt_korvela_pack_goods(image.data(), &g), 0);
        EXPECT_EQ(packed_price(image), c.units);
        // The checksum still matches after the price changes, so it is taken over the final price
        // bytes.
        EXPECT_EQ(image[63], xor_of(image, 63));
    }
}

// Unpack must give exactly the double literal, for example 3000 units give 0.3, whatever the
// current rounding mode.
TEST_P(GoodsPriceInMode, UnpackGivesNearestDouble) {
    const PriceCase cases[] = {
        {19.99, 199900},         {0.12, 1200}, {1.0, 10000}, {0.0001, 1}, {0.0, 0}, {0.3, 3000},
        {12345.6789, 123456789}, {0.07, 700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.units);
        Bytes image(64, 0);
        put<uint16_t>(image, 0, 1);
        put<uint64_t>(image, 48, c.units);
        _KorvelaGoods g{};
        zt_korvela_unpack_goods(&g, image.data());
        EXPECT_EQ(g.PRICE, c.price);
    }
    // Fails when the codec calls leave the process in another rounding mode than the fixture set.
    EXPECT_EQ(std::fegetround(), GetParam()) << "rounding mode not restored";
}

// Runs each TEST_P once for each of the four standard <cfenv> modes.
INSTANTIATE_TEST_SUITE_P(RoundingModes, GoodsPriceInMode,
                         ::testing::Values(FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO));

TEST(Goods, RefusedFieldsLeaveOnlyTheNumber) {
    struct Case {
        uint32_t intcode;
        double price;
    };
    // 100000 is one above the largest code and 0xFFFFFFFF is the largest uint32. 1e15 gives 1e19
    // units, above 2^63 - 1 (about 9.22e18).
    const Case cases[] = {
        {100000, 1.0},
        {0xFFFFFFFF, 1.0},
        {1, -0.01},
        {1, std::numeric_limits<double>::quiet_NaN()},
        {1, std::numeric_limits<double>::infinity()},
        {1, 1e15}, // 1e19 units do not fit the register's signed count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.intcode);
        SCOPED_TRACE(c.price);
        _KorvelaGoods g = sample_goods();
        g.INTCODE = c.intcode;
        g.PRICE = c.price;
        // The 0xEE prefill shows that a refused pack writes all 64 bytes: NUMBER, then zeros, with
        // checksum byte 63 zero as well.
        Bytes image(64, 0xEE);
        EXPECT_EQ(zt_korvela_pack_goods(image.data(), &g), ZT_KORVELA_ERR_RANGE);
        Bytes expected(64, 0);
        put<uint16_t>(expected, 0, 0x0102);
        EXPECT_EQ(image, expected);
    }
}

// 9e14 gives 9e18 units, under 2^63 - 1. With 1e15 refused, the limit lies between these two
// prices.
TEST(Goods, LargestPriceThatFits) {
    _KorvelaGoods g = sample_goods();
    g.PRICE = 900000000000000.0; // 9e18 units, below 2^63
    Bytes image(64);
    EXPECT_EQ(zt_korvela_pack_goods(image.data(), &g), 0);
    EXPECT_EQ(packed_price(image), 9000000000000000000ULL);
}

TEST(Goods, CodeText) {
    struct Case {
        uint32_t intcode;
        Bytes text; // bytes 3..8
    };
    // The code is written in decimal without leading zeros and NUL-padded to six bytes. 0 gives
    // "0", and 99999 leaves only byte 8 NUL.
    const Case cases[] = {
        {0, {'0', 0, 0, 0, 0, 0}},
        {7, {'7', 0, 0, 0, 0, 0}},
        {1020, {'1', '0', '2', '0', 0, 0}},
        {99999, {'9', '9', '9', '9', '9', 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.intcode);
        _KorvelaGoods g = sample_goods();
        g.INTCODE = c.intcode;
        Bytes image(64);
        ASSERT_EQ(zt_korvela_pack_goods(image.data(), &g), 0);
        EXPECT_EQ(Bytes(image.begin() + 3, image.begin() + 9), c.text);
    }
}

// The code text is read like a signed decimal conversion. Leading white space is skipped, a sign
// is accepted, and reading stops at the first non-digit. "-5" wraps to 0xFFFFFFFB in the uint32_t
// field, and "- 5" and "abc" give 0. "123456" reads whole even though it is above 99999.
TEST(Goods, CodeTextReadAsSignedNumber) {
    struct Case {
        const char* text; // up to 6 bytes at 3..8
        uint32_t intcode;
    };
    const Case cases[] = {
        {"12345", 12345}, {" \t42", 42}, {"-5", 0xFFFFFFFB}, {"+7", 7},  {"abc", 0},
        {"", 0},          {"12a45", 12}, {"123456", 123456}, {"- 5", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Bytes image(64, 0);
        put<uint16_t>(image, 0, 1);
        put_text(image, 3, c.text);
        // With a digit in byte 9, a reader that ran past byte 8 would turn "123456" into 1234569,
        // so the case shows the read stops at six bytes.
        image[9] = '9'; // the barcode's first byte is no part of the code
        _KorvelaGoods g{};
        zt_korvela_unpack_goods(&g, image.data());
        EXPECT_EQ(g.INTCODE, c.intcode);
    }
}

TEST(Goods, BarcodesRoundTrip) {
    struct Case {
        const char* barcode;
        Bytes packed;
    };
    // Digits are right-aligned in bytes 9..15 with 0xF filler nibbles in front. An empty barcode
    // is seven 0xFF bytes, and "12345670" becomes FF FF FF 12 34 56 70.
    const Case cases[] = {
        {"", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"4006381333931", {0xF4, 0x00, 0x63, 0x81, 0x33, 0x39, 0x31}},
        {"12345670", {0xFF, 0xFF, 0xFF, 0x12, 0x34, 0x56, 0x70}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.barcode);
        _KorvelaGoods g = sample_goods();
        std::memset(g.BARCODE, 0, sizeof g.BARCODE);
        std::strcpy(g.BARCODE, c.barcode);
        Bytes image(64);
        ASSERT_EQ(zt_korvela_pack_goods(image.data(), &g), 0);
        EXPECT_EQ(Bytes(image.begin() + 9, image.begin() + 16), c.packed);
        _KorvelaGoods back{};
        zt_korvela_unpack_goods(&back, image.data());
        EXPECT_TRUE(same(back, g));
    }
}

// Fourteen digit nibbles with no 0xF filler decode to 14 digits. The unpack keeps 13, and the 0xEE
// prefill proves it writes the NUL in BARCODE's last byte. DEPT 0x42 from byte 2 shows that the
// other fields still decode.
TEST(Goods, FourteenDigitBarcodeKeepsItsTerminator) {
    Bytes image(64, 0);
    put<uint16_t>(image, 0, 9);
    image[2] = 0x42;
    put_bytes(image, 9, {0x40, 0x06, 0x38, 0x13, 0x33, 0x93, 0x12});
    _KorvelaGoods g = filled<_KorvelaGoods>(0xEE);
    zt_korvela_unpack_goods(&g, image.data());
    EXPECT_EQ(std::string(g.BARCODE, sizeof g.BARCODE), std::string("4006381333931") + '\0');
    EXPECT_EQ(g.DEPT, 0x42);
}

TEST(Goods, NamesKeepAtMost31Bytes) {
    _KorvelaGoods g = sample_goods();
    // Pack copies 31 bytes of a name with no NUL and puts a NUL at image byte 47. Unpack of 32 'R'
    // bytes keeps 31.
    std::memset(g.NAME, 'N', sizeof g.NAME); // no NUL in the field
    Bytes image(64);
    ASSERT_EQ(zt_korvela_pack_goods(image.data(), &g), 0);
    EXPECT_EQ(Bytes(image.begin() + 16, image.begin() + 48), [] {
        Bytes b(32, 'N');
        b[31] = 0;
        return b;
    }());

    Bytes raw(64, 0);
    put<uint16_t>(raw, 0, 1);
    put_text(raw, 16, std::string(32, 'R'));
    _KorvelaGoods back{};
    zt_korvela_unpack_goods(&back, raw.data());
    EXPECT_EQ(std::string(back.NAME), std::string(31, 'R'));
}

TEST(Goods, FreeSlotsUnpackToNumberAndZeros) {
    // Only NUMBER comes from a free slot's image. The other 0x31 bytes are ignored and every other
    // field is zeroed.
    for (uint16_t number : {uint16_t{0}, uint16_t{0xFFFF}}) {
        SCOPED_TRACE(number);
        Bytes image(64, 0x31);
        put<uint16_t>(image, 0, number);
        _KorvelaGoods g = filled<_KorvelaGoods>(0xEE);
        EXPECT_EQ(zt_korvela_unpack_goods(&g, image.data()), 0);
        _KorvelaGoods expected{};
        expected.NUMBER = number;
        EXPECT_TRUE(same(g, expected));
    }
}

// Unpack does not verify byte 63, so a corrupted checksum still decodes to the same record.
TEST(Goods, WrongChecksumUnpacksLikeAnyOther) {
    const _KorvelaGoods g = sample_goods();
    Bytes image(64);
    ASSERT_EQ(zt_korvela_pack_goods(image.data(), &g), 0);
    image[63] ^= 0x5A;
    _KorvelaGoods back{};
    EXPECT_EQ(zt_korvela_unpack_goods(&back, image.data()), 0);
    EXPECT_TRUE(same(back, g));
}

// ---- Cashiers --------------------------------------------------------------

_KorvelaUser sample_user() {
    // The barcode is a valid EAN-13, so dropping its 13th digit on pack and recomputing it on
    // unpack returns the same string.
    _KorvelaUser u{};
    u.NUMBER = 5;
    u.AUX = 0x77;
    std::strcpy(u.BARCODE, "4006381333931");
    u.FLAGS = 0x81;
    std::strcpy(u.NAME, "Ivanova");
    u.PASSWORD = 0x12345678;
    return u;
}

TEST(User, PackedImageAndRoundTrip) {
    const _KorvelaUser u = sample_user();
    // Cashier image layout: NUMBER at 0, AUX at 1, 12 barcode digits as BCD at 2..7 with no filler
    // nibble, FLAGS as a 16-bit word at 8..9, name at 10..24, PASSWORD at 25..28, XOR checksum at
    // 31 over bytes 0..30.
    Bytes expected(32, 0);
    expected[0] = 5;
    expected[1] = 0x77;
    put_bytes(expected, 2, {0x40, 0x06, 0x38, 0x13, 0x33, 0x93}); // 13th digit dropped
    put<uint16_t>(expected, 8, 0x0081);
    put_text(expected, 10, "Ivanova");
    // PASSWORD sits at an unaligned offset. Bytes 29 and 30 stay zero.
    put<uint32_t>(expected, 25, 0x12345678);
    expected[31] = xor_of(expected, 31);

    Bytes image(32, 0xEE);
    EXPECT_EQ(zt_korvela_pack_user(image.data(), &u), 0);
    EXPECT_EQ(image, expected);

    // A valid EAN-13 comes back whole: its check digit is recomputed.
    _KorvelaUser back = filled<_KorvelaUser>(0xEE);
    EXPECT_EQ(zt_korvela_unpack_user(&back, image.data()), 0);
    EXPECT_TRUE(same(back, u));
}

TEST(User, BarcodeGetsCheckDigit) {
    struct Case {
        const char* stored;
        const char* unpacked;
    };
    // Unpack appends a computed check digit to whatever digits are stored. An empty barcode stays
    // empty. A 13-digit code loses its last digit on pack, so a wrong check digit comes back
    // corrected.
    const Case cases[] = {
        {"12345670", "123456708"},
        {"", ""},
        {"4006381333930", "4006381333931"}, // a wrong check digit is replaced
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        _KorvelaUser u = sample_user();
        std::memset(u.BARCODE, 0, sizeof u.BARCODE);
        std::strcpy(u.BARCODE, c.stored);
        Bytes image(32);
        zt_korvela_pack_user(image.data(), &u);
        _KorvelaUser back = filled<_KorvelaUser>(0xEE);
        zt_korvela_unpack_user(&back, image.data());
        EXPECT_EQ(std::string(back.BARCODE, sizeof back.BARCODE),
                  c.unpacked + std::string(sizeof back.BARCODE - std::strlen(c.unpacked), '\0'));
    }
}

TEST(User, FlagsHighByteIgnoredAndNumberRules) {
    Bytes image(32, 0);
    // NUMBER 0xFF is no free marker for cashiers: only 0 is. Only the low byte of the flags word
    // reaches FLAGS, so 0xAB05 gives 0x05.
    image[0] = 0xFF;
    put<uint16_t>(image, 8, 0xAB05);
    _KorvelaUser u{};
    zt_korvela_unpack_user(&u, image.data());
    EXPECT_EQ(u.NUMBER, 0xFF);
    EXPECT_EQ(u.FLAGS, 0x05);

    // NUMBER 0 zeroes all 36 bytes of the caller's record even though the image holds 0x31
    // elsewhere.
    Bytes free_slot(32, 0x31);
    free_slot[0] = 0;
    _KorvelaUser empty = filled<_KorvelaUser>(0xEE);
    zt_korvela_unpack_user(&empty, free_slot.data());
    EXPECT_TRUE(same(empty, _KorvelaUser{}));
}

// ---- Organisation, departments, taxes, limits, network ----------------------

TEST(OrgInfo, RangesCopiedWholeBothWays) {
    _KorvelaOrgInfo org;
    std::memset(org.INN, 'A', sizeof org.INN);
    std::memset(org.ORG_NAME, 'B', sizeof org.ORG_NAME);
    std::memset(org.ORG_ADDR, 'C', sizeof org.ORG_ADDR);
    // Organisation image: INN at 0..12, name at 16..126, address at 136..246. The gaps are zero
    // after pack, and fields without a NUL are copied whole.
    Bytes expected(256, 0);
    put_text(expected, 0, std::string(13, 'A'));
    put_text(expected, 16, std::string(111, 'B'));
    put_text(expected, 136, std::string(111, 'C'));

    Bytes image(256, 0xEE);
    zt_korvela_pack_orginfo(image.data(), &org);
    EXPECT_EQ(image, expected);

    // The gaps of the register's block are not read.
    for (size_t i : {13, 14, 15, 127, 131, 135, 247, 255}) {
        image[i] = 0xEE;
    }
    _KorvelaOrgInfo back = filled<_KorvelaOrgInfo>(0x11);
    zt_korvela_unpack_orginfo(&back, image.data());
    EXPECT_TRUE(same(back, org));
}

TEST(Dept, OneImageBothWays) {
    struct Case {
        const char* name; // as it stands in the 13-byte field
        const char* kept;
    };
    // The 16-byte image uses the struct's own layout, except that the name is capped at 12 bytes
    // and byte 13 is NUL in both directions. The 13-letter name loses its 'M'.
    const Case cases[] = {
        {"Bread", "Bread"},
        {"ABCDEFGHIJKL", "ABCDEFGHIJKL"},
        {"ABCDEFGHIJKLM", "ABCDEFGHIJKL"}, // 13 bytes, no NUL in the field
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes source(16, 0);
        source[0] = 7;
        put_text(source, 1, c.name);
        source[14] = 2;
        source[15] = 9;
        Bytes expected(16, 0);
        expected[0] = 7;
        put_text(expected, 1, c.kept);
        expected[14] = 2;
        expected[15] = 9;

        _KorvelaDept dept = filled<_KorvelaDept>(0xEE);
        EXPECT_EQ(zt_korvela_unpack_dept(&dept, source.data()), 0);
        EXPECT_EQ(bytes_of(dept), expected);

        _KorvelaDept caller;
        // The caller's record is built from the raw bytes, so pack sees a 13-byte name with no
        // NUL.
        std::memcpy(&caller, source.data(), sizeof caller);
        Bytes image(16, 0xEE);
        EXPECT_EQ(zt_korvela_pack_dept(image.data(), &caller), 0);
        EXPECT_EQ(image, expected);
    }
}

TEST(Tax, FieldsMoveBetweenOffsets) {
    _KorvelaTax tax = filled<_KorvelaTax>(0xEE);
    tax.NUMBER = 1;
    std::memset(tax.NAME, 0, sizeof tax.NAME);
    std::strcpy(tax.NAME, "VAT 20%");
    tax.RATE = 2000;
    tax.INCLUSIVE = 1;
    // Tax image: NUMBER at 0, name at 1..20, RATE at 21..22, INCLUSIVE at 23. The struct's
    // UNUSED_21 and UNUSED_25 have no place in it.
    Bytes expected(24, 0);
    expected[0] = 1;
    put_text(expected, 1, "VAT 20%");
    put<uint16_t>(expected, 21, 2000);
    expected[23] = 1;

    Bytes image(24, 0xEE);
    EXPECT_EQ(zt_korvela_pack_tax(image.data(), &tax), 0);
    EXPECT_EQ(image, expected);

    _KorvelaTax back = filled<_KorvelaTax>(0x11);
    EXPECT_EQ(zt_korvela_unpack_tax(&back, image.data()), 0);
    // Unpack zeroes the two gap bytes, so the expected record has them zeroed before the
    // comparison.
    tax.UNUSED_21 = 0;
    tax.UNUSED_25 = 0;
    EXPECT_TRUE(same(back, tax));

    // Names keep at most 19 bytes.
    put_text(image, 1, std::string(20, 'T'));
    zt_korvela_unpack_tax(&back, image.data());
    EXPECT_EQ(std::string(back.NAME), std::string(19, 'T'));
}

TEST(Limits, CountBytesSwapAndGapIsZero) {
    _KorvelaLimits limits = filled<_KorvelaLimits>(0xEE);
    limits.DEPT_COUNT = 16;
    limits.DEFAULT_DEPT = 3;
    limits.MAX_PRICE = 0x0102030405060708ULL;
    limits.MAX_DEPOSIT = 50000000;
    limits.MAX_QUANT = 0xFFFFFFFFFFFFFFFFULL;
    limits.FLAGS = 0xA5A55A5A;
    // Limits image: DEFAULT_DEPT at 0, DEPT_COUNT at 1, MAX_PRICE at 2..9, zeros at 10..17,
    // MAX_DEPOSIT at 18..25, MAX_QUANT at 26..33, FLAGS at 34..37.
    Bytes expected(38, 0);
    expected[0] = 0x03;
    expected[1] = 0x10;
    put<uint64_t>(expected, 2, 0x0102030405060708ULL);
    put<uint64_t>(expected, 18, 50000000);
    put<uint64_t>(expected, 26, 0xFFFFFFFFFFFFFFFFULL);
    put<uint32_t>(expected, 34, 0xA5A55A5A);

    Bytes image(38, 0xEE);
    EXPECT_EQ(zt_korvela_pack_limits(image.data(), &limits), 0);
    EXPECT_EQ(image, expected);

    // Unpack reads nothing from bytes 10..17 and zeroes the caller's gaps.
    put<uint64_t>(image, 10, 0x1111111111111111ULL);
    _KorvelaLimits back = filled<_KorvelaLimits>(0x22);
    EXPECT_EQ(zt_korvela_unpack_limits(&back, image.data()), 0);
    std::memset(limits.UNUSED_2, 0, sizeof limits.UNUSED_2);
    std::memset(limits.UNUSED_36, 0, sizeof limits.UNUSED_36);
    EXPECT_TRUE(same(back, limits));
}

TEST(Network, AddressesCopiedByteForByte) {
    // The four addresses are copied as bytes in both directions, with no byte-order conversion.
    Bytes image = {192, 168, 1, 10, 255, 255, 255, 0, 192, 168, 1, 1, 8, 8, 4, 4};
    _KorvelaNetwork net = filled<_KorvelaNetwork>(0xEE);
    EXPECT_EQ(zt_korvela_unpack_network(&net, image.data()), 0);
    EXPECT_EQ(bytes_of(net), image);
    Bytes back(16, 0xEE);
    EXPECT_EQ(zt_korvela_pack_network(back.data(), &net), 0);
    EXPECT_EQ(back, image);
}

// ---- Fiscal record ---------------------------------------------------------

Bytes fiscal_bytes(const std::string& text, uint8_t byte56) {
    // Every position gets its own value 0x80 + i, so a byte moved to the wrong offset shows. Bytes
    // 40..55 hold the NUL-padded text, and byte 56 is the 17th byte of TEXT_40_56.
    Bytes b(60);
    for (size_t i = 0; i < b.size(); ++i) {
        b[i] = static_cast<uint8_t>(0x80 + i);
    }
    std::fill(b.begin() + 40, b.begin() + 56, 0);
    put_text(b, 40, text);
    b[56] = byte56;
    return b;
}

TEST(Fiscal, TextRulesBothWays) {
    struct Case {
        const char* name;
        Bytes caller;
        Bytes reg;
    };
    // Pack pads a text with spaces up to 16 characters in bytes 40..55 and leaves byte 56 alone.
    // An empty text stays all NUL and is not padded.
    const Case packs[] = {
        {"three letters padded", fiscal_bytes("ABC", 0x5A),
         fiscal_bytes("ABC" + std::string(13, ' '), 0x5A)},
        {"empty text stays NUL", fiscal_bytes("", 0x00), fiscal_bytes("", 0x00)},
        {"sixteen characters", fiscal_bytes("0123456789ABCDEF", 0x00),
         fiscal_bytes("0123456789ABCDEF", 0x00)},
    };
    for (const auto& c : packs) {
        SCOPED_TRACE(c.name);
        _KorvelaFiscal f;
        std::memcpy(&f, c.caller.data(), sizeof f);
        Bytes image(60, 0xEE);
        EXPECT_EQ(zt_korvela_pack_fiscal(image.data(), &f), 0);
        EXPECT_EQ(image, c.reg);
    }

    // Unpack turns only the first space into a NUL, at byte 45. The "01" and the later spaces stay
    // in the field, and byte 56 (0x20) is not touched.
    Bytes two_words = fiscal_bytes("KASSA 01" + std::string(8, ' '), 0x20);
    Bytes first_word = two_words;
    first_word[45] = 0;
    Bytes empty_text = fiscal_bytes("", 0x20);
    // When byte 40 is NUL, the space at 41 stays as the register had it.
    empty_text[41] = ' '; // not looked at when the text is empty
    const Case unpacks[] = {
        {"ends at the first space", first_word, two_words},
        {"no space", fiscal_bytes("0123456789ABCDEF", 0x00),
         fiscal_bytes("0123456789ABCDEF", 0x00)},
        {"empty text", empty_text, empty_text},
    };
    for (const auto& c : unpacks) {
        SCOPED_TRACE(c.name);
        _KorvelaFiscal f = filled<_KorvelaFiscal>(0xEE);
        EXPECT_EQ(zt_korvela_unpack_fiscal(&f, c.reg.data()), 0);
        EXPECT_EQ(bytes_of(f), c.caller);
    }
}

// Unpack ends the text at byte 45 and pack pads from there back to 16 characters, so a
// space-padded register image comes back unchanged.
TEST(Fiscal, RegisterImageRoundTrips) {
    const Bytes image = fiscal_bytes("KASSA" + std::string(11, ' '), 0x33);
    _KorvelaFiscal f = filled<_KorvelaFiscal>(0xEE);
    zt_korvela_unpack_fiscal(&f, image.data());
    Bytes back(60, 0xEE);
    zt_korvela_pack_fiscal(back.data(), &f);
    EXPECT_EQ(back, image);
}

// ---- Round trips -----------------------------------------------------------

template <typename T, typename Pack, typename Unpack>
void expect_round_trip(const T& record, size_t packed_size, Pack pack, Unpack unpack) {
    // Pack into 0xEE and unpack into 0x77, then compare every byte, padding included. ASSERT_EQ
    // here returns only from this helper.
    Bytes image(packed_size, 0xEE);
    ASSERT_EQ(pack(image.data(), &record), 0);
    T back = filled<T>(0x77);
    unpack(&back, image.data());
    EXPECT_EQ(bytes_of(back), bytes_of(record));
}

// The records are value-initialised, so their UNUSED_* bytes are zero, as unpack writes them.
TEST(RoundTrip, EveryRecord) {
    expect_round_trip(sample_goods(), 64, zt_korvela_pack_goods, zt_korvela_unpack_goods);
    expect_round_trip(sample_user(), 32, zt_korvela_pack_user, zt_korvela_unpack_user);

    _KorvelaOrgInfo org{};
    std::strcpy(org.INN, "7701234567");
    std::strcpy(org.ORG_NAME, "OOO Romashka");
    // The newline is an ordinary byte of the copied range.
    std::strcpy(org.ORG_ADDR, "Moskva,\nul. Lenina, 1");
    expect_round_trip(org, 256, zt_korvela_pack_orginfo, zt_korvela_unpack_orginfo);

    _KorvelaDept dept{};
    dept.NUMBER = 16;
    std::strcpy(dept.NAME, "Bakery");
    dept.TAX_ID = 5;
    dept.DIGITS = 2;
    expect_round_trip(dept, 16, zt_korvela_pack_dept, zt_korvela_unpack_dept);

    _KorvelaTax tax{};
    tax.NUMBER = 5;
    std::strcpy(tax.NAME, "Sales tax");
    // The largest 16-bit rate must survive both directions.
    tax.RATE = 0xFFFF;
    tax.INCLUSIVE = 1;
    expect_round_trip(tax, 24, zt_korvela_pack_tax, zt_korvela_unpack_tax);

    _KorvelaLimits limits{};
    limits.DEPT_COUNT = 8;
    limits.DEFAULT_DEPT = 1;
    limits.MAX_PRICE = 9999990000;
    limits.MAX_DEPOSIT = 1;
    limits.MAX_QUANT = 10000000;
    limits.FLAGS = 3;
    expect_round_trip(limits, 38, zt_korvela_pack_limits, zt_korvela_unpack_limits);

    _KorvelaNetwork net{};
    net.IP_ADDR = 0x0A01A8C0;
    net.NET_MASK = 0x00FFFFFF;
    net.GATEWAY = 0x0101A8C0;
    net.DNS_SERVER = 0x08080808;
    expect_round_trip(net, 16, zt_korvela_pack_network, zt_korvela_unpack_network);
}

} // namespace
