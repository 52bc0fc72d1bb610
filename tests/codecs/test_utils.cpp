/*
 * Tests the codec byte helpers: packing digit text into BCD with 0xF fillers and back (with an
 * optional computed check digit), the XOR checksum, and splitting a packed 32-bit date-time into
 * five byte fields. Each case table runs under SCOPED_TRACE, so a failure names its input.
 * Sentinel bytes placed after the outputs catch writes past the expected end.
 */
#include "Utils.h"
#include "bytes.h"

#include <gtest/gtest.h>

#include <string>

using namespace korvela;
using codec_test::Bytes;

namespace {

// One bcd_pack input: the text, the output width n in bytes, and the n bytes expected.
struct BcdPackCase {
    const char* text;
    size_t n;
    Bytes packed;
};

TEST(BcdPack, WritesRightAlignedDigitsBehindFillers) {
    // Digits are right-aligned, so 13 digits fill 13 of 14 nibbles and the first byte becomes
    // 0xF4; with 14 or more digits only the first 14 are kept.
    const BcdPackCase cases[] = {
        {"4006381333931", 7, {0xF4, 0x00, 0x63, 0x81, 0x33, 0x39, 0x31}},
        {"12345670", 7, {0xFF, 0xFF, 0xFF, 0x12, 0x34, 0x56, 0x70}},
        {"", 7, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"40063813339312", 7, {0x40, 0x06, 0x38, 0x13, 0x33, 0x93, 0x12}},
        // Longer texts lose their tail.
        {"400638133393123", 7, {0x40, 0x06, 0x38, 0x13, 0x33, 0x93, 0x12}},
        {"4006381333931", 6, {0x40, 0x06, 0x38, 0x13, 0x33, 0x93}},
        {"7", 2, {0xFF, 0xF7}},
        // Characters are not checked: 'A' - '0' = 0x11 gives nibble 1.
        {"A9", 1, {0x19}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // One byte wider than n and holding 0xAB, so a write past n bytes is detected.
        Bytes out(c.n + 1, 0xAB);
        bcd_pack(c.text, out.data(), c.n);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + c.n), c.packed);
        EXPECT_EQ(out[c.n], 0xAB) << "wrote past n bytes";
    }
}

struct BcdUnpackCase {
    Bytes packed;
    bool check;
    std::string text;
};

TEST(BcdUnpack, DigitsWithAndWithoutCheckDigit) {
    // With check set, the appended digit makes weights 3 and 1, alternating from the last digit,
    // sum to a multiple of 10. For 12345670 that is 0·3+7+6·3+5+4·3+3+2·3+1 = 52, so 8 is added.
    const BcdUnpackCase cases[] = {
        {{0xF4, 0x00, 0x63, 0x81, 0x33, 0x39, 0x31}, false, "4006381333931"},
        {{0xFF, 0xFF, 0xFF, 0x12, 0x34, 0x56, 0x70}, false, "12345670"},
        {{0x40, 0x06, 0x38, 0x13, 0x33, 0x93, 0x12}, false, "40063813339312"},
        {{0x40, 0x06, 0x38, 0x13, 0x33, 0x93}, true, "4006381333931"},
        {{0xFF, 0xFF, 0x12, 0x34, 0x56, 0x70}, true, "123456708"},
        // A lone leading digit weighs 3 like the others in its place.
        {{0xF4, 0x00, 0x63, 0x81, 0x33, 0x39, 0x31}, true, "40063813339314"},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, true, "000"},
        // Nibbles above 9 come out as ':' to '?'.
        {{0xAB, 0xFA}, false, ":;:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Two characters per byte plus room for a check digit and terminator, prefilled with 'x'
        // so positions left unwritten can be seen.
        std::string out(2 * c.packed.size() + 3, 'x');
        bcd_unpack(c.packed.data(), out.data(), c.packed.size(), c.check);
        // A 0xF nibble is skipped even inside the data, as the F in 0xFA shows: four nibbles give
        // three characters.
        EXPECT_EQ(out.substr(0, c.text.size()), c.text);
        if (c.check) {
            // The NUL after the check digit is the zeroed record's.
            EXPECT_EQ(out[c.text.size()], 'x');
        } else {
            EXPECT_EQ(out[c.text.size()], '\0');
        }
    }
}

// An input made only of fillers writes nothing at all, neither a NUL nor a check digit.
TEST(BcdUnpack, NoDigitsLeavesOutputAsItWas) {
    const Bytes empty(7, 0xFF);
    for (bool check : {false, true}) {
        std::string out(16, 'x');
        bcd_unpack(empty.data(), out.data(), empty.size(), check);
        EXPECT_EQ(out, std::string(16, 'x'));
    }
}

// 0x01 ^ 0x02 ^ 0x04 ^ 0x80 = 0x87 with the final 0xFF left out; lengths 1 and 0 cover no bytes
// and give 0.
TEST(XorChecksum, CoversAllButTheLastByte) {
    const Bytes b = {0x01, 0x02, 0x04, 0x80, 0xFF};
    EXPECT_EQ(xor_checksum(b.data(), b.size()), 0x87);
    EXPECT_EQ(xor_checksum(b.data(), 1), 0x00);
    EXPECT_EQ(xor_checksum(b.data(), 0), 0x00);
}

struct DateCase {
    uint32_t value;
    Bytes fields; // year - 2000, month, day, hour, minute
};

TEST(PackedDates, FieldsTakenFromTheirBits) {
    // The all-ones case shows the field widths: year 7 bits (127), month 4, day 5, hour 5, minute
    // 6, leaving time bits 11..15 unused.
    const DateCase cases[] = {
        {0x226603A3, {17, 3, 6, 14, 35}},    // 6 March 2017 14:35
        {0x2266FBA3, {17, 3, 6, 14, 35}},    // time bits 11..15 not read
        {0xFFFFFFFF, {127, 15, 31, 31, 63}}, // no range check
        {0x00000000, {0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        uint8_t all[5] = {};
        unpack_datetime(c.value, all);
        EXPECT_EQ(Bytes(all, all + 5), c.fields);

        // The fourth byte stays 0xAA, showing that unpack_date writes only three bytes from the
        // high 16 bits.
        uint8_t date[4] = {0, 0, 0, 0xAA};
        unpack_date(static_cast<uint16_t>(c.value >> 16), date);
        EXPECT_EQ(Bytes(date, date + 4), (Bytes{c.fields[0], c.fields[1], c.fields[2], 0xAA}));

        // unpack_time takes the low 16 bits and writes only hour and minute.
        uint8_t time[3] = {0, 0, 0xAA};
        unpack_time(static_cast<uint16_t>(c.value), time);
        EXPECT_EQ(Bytes(time, time + 3), (Bytes{c.fields[3], c.fields[4], 0xAA}));
    }
}

} // namespace
