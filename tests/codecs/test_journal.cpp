/*
 * Checks the three journal unpackers (summary, operation header and operation item) against raw
 * images built with put. Every image byte the unpacker should skip holds 0xEE, and the target
 * record is prefilled with 0xAA. Each test runs the unpacker and compares every field, then checks
 * that a set of record offsets still holds 0xAA. A packed 16-bit date and 16-bit time come out as
 * five bytes: year minus 2000, month, day, hour, minute.
 */
#include "bytes.h"
#include "zt_korvela.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

using namespace codec_test;

namespace {

// Every byte that the unpack must not write keeps the caller's 0xAA.
template <typename T>
void expect_untouched(const T& record, std::initializer_list<size_t> offsets) {
    // Copies the record out with bytes_of and reports each offset by number, so a failure names
    // the exact byte.
    const Bytes b = bytes_of(record);
    for (size_t offset : offsets) {
        EXPECT_EQ(b[offset], 0xAA) << "byte " << offset << " was written";
    }
}

// Fills all sizeof bytes, padding included, so any byte the unpacker writes stands out from 0xAA;
// T must be a type memset can fill.
template <typename T> T filled_aa() {
    T record;
    std::memset(&record, 0xAA, sizeof record);
    return record;
}

TEST(Summary, FieldsFromTheirOffsets) {
    // 162 bytes covers TOTAL_CASH at 152..159; any 0xEE that reaches a field shows it was read
    // from the wrong offset.
    Bytes image(162, 0xEE);               // 0xEE in every byte that is not read
    put<uint32_t>(image, 0, 0x00012340);  // OPLOG_END
    put<uint32_t>(image, 8, 0x00001000);  // OPLOG_START
    put<uint32_t>(image, 12, 0xFFFFFFFF); // SHIFT_ID
    // The date half 0x2266 splits into year 17 (bits 15..9), month 3 (bits 8..5) and day 6 (bits
    // 4..0). The time half 0x03A3 = 931 gives hour 931 >> 6 = 14 and minute 931 & 63 = 35.
    put<uint32_t>(image, 20, 0x226603A3); // 6 March 2017 14:35
    // 0xFBA3 & 0x7FF is 0x3A3, so the set bits 11..15 must not change the 14:35 read from it.
    put<uint32_t>(image, 24, 0x2267FBA3); // 7 March 2017 14:35, stray time bits
    put<uint64_t>(image, 28, 0x8000000000000001ULL);
    put<uint64_t>(image, 36, 2);
    put<uint64_t>(image, 44, 3);
    put<uint64_t>(image, 52, 4);
    // Only 2 is expected below, so the 0x0001 in the other half must be dropped.
    put<uint32_t>(image, 60, 0x00010002); // N_RET keeps the low half
    put<uint32_t>(image, 64, 0);
    // Eight count/amount pairs sit 10 bytes apart: a 16-bit count at 68 + 10i and a 32-bit amount
    // two bytes later. The last pair is at 138 and 140, and the four bytes after each amount stay
    // 0xEE.
    for (size_t i = 0; i < 8; ++i) {
        put<uint16_t>(image, 68 + 10 * i, static_cast<uint16_t>(0x100 + i));
        put<uint32_t>(image, 70 + 10 * i, static_cast<uint32_t>(0xF0000000 + i));
    }
    put<uint16_t>(image, 148, 0xFFFE);
    put<uint16_t>(image, 150, 77);
    put<uint64_t>(image, 152, 123456789012ULL);

    auto s = filled_aa<_KorvelaSummary>();
    zt_korvela_unpack_summary(&s, image.data());

    EXPECT_EQ(s.SHIFT_ID, 0xFFFFFFFFu);
    EXPECT_EQ(Bytes(s.START_DATE, s.START_DATE + 5), (Bytes{17, 3, 6, 14, 35}));
    EXPECT_EQ(Bytes(s.CLOSE_DATE, s.CLOSE_DATE + 5), (Bytes{17, 3, 7, 14, 35}));
    EXPECT_EQ(s.OPLOG_START, 0x1000u);
    EXPECT_EQ(s.OPLOG_END, 0x12340u);
    EXPECT_EQ(s.PAID_CASH, 0x8000000000000001ULL);
    EXPECT_EQ(s.PAID_CREDIT, 2u);
    EXPECT_EQ(s.RET_CASH, 3u);
    EXPECT_EQ(s.RET_CREDIT, 4u);
    EXPECT_EQ(s.N_RET, 2);
    // Gathered in image order, so index i lines up with the pair written at 68 + 10i.
    const uint16_t counts[8] = {s.N_SALES,    s.N_DISC,    s.N_EXTRA,      s.N_STORNO,
                                s.N_WITHDRAW, s.N_DEPOSIT, s.N_CORR_SALES, s.N_CORR_RETN};
    const uint32_t amounts[8] = {s.S_SALES,    s.S_DISC,    s.S_EXTRA,      s.S_STORNO,
                                 s.S_WITHDRAW, s.S_DEPOSIT, s.S_CORR_SALES, s.S_CORR_RETN};
    for (size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(counts[i], 0x100 + i);
        EXPECT_EQ(amounts[i], 0xF0000000 + i);
    }
    EXPECT_EQ(s.N_CANCEL, 0xFFFE);
    EXPECT_EQ(s.N_DOC, 77);
    EXPECT_EQ(s.TOTAL_CASH, 123456789012ULL);

    // Record offsets that must stay 0xAA: two pairs listed directly, plus two bytes at 62 + 8i for
    // each of the eight steps (62/63 up to 118/119).
    std::vector<size_t> untouched = {14, 15, 58, 59};
    for (size_t i = 0; i < 8; ++i) {
        untouched.push_back(62 + 8 * i);
        untouched.push_back(63 + 8 * i);
    }
    const Bytes b = bytes_of(s);
    for (size_t offset : untouched) {
        EXPECT_EQ(b[offset], 0xAA) << "byte " << offset << " was written";
    }
}

TEST(OperHeader, FieldsWidenedAndSignExtended) {
    Bytes image(32, 0xEE);
    image[0] = 1;
    image[1] = 12;
    put<uint16_t>(image, 2, 0x2266);
    put<uint16_t>(image, 4, 0xFBA3); // bits 11..15 are not read
    put<uint16_t>(image, 6, 0x1234);
    put<uint16_t>(image, 8, 0xFFFF);
    put<uint16_t>(image, 10, 0xBEEF);
    // CASH expects 4294967295, so this word is widened without sign extension.
    put<uint32_t>(image, 12, 0xFFFFFFFF);
    put<uint32_t>(image, 16, 0x80000000);
    // 0x80000000 must stay positive in CREDIT while 0xFFFFFFFB must become -5 in DISC_PCT, which
    // tells zero-extended fields from sign-extended ones.
    put<uint32_t>(image, 20, 0xFFFFFFFB);
    put<uint32_t>(image, 24, 0x7FFFFFFF);
    image[28] = 9;

    auto h = filled_aa<_KorvelaOperHeader>();
    zt_korvela_unpack_oper_header(&h, image.data());
    EXPECT_EQ(h.TYPE_ID, 1);
    EXPECT_EQ(h.I_COUNT, 12);
    EXPECT_EQ(Bytes(h.DATE_TIME, h.DATE_TIME + 5), (Bytes{17, 3, 6, 14, 35}));
    EXPECT_EQ(h.G_NUMBER, 0x1234);
    EXPECT_EQ(h.D_NUMBER, 0xFFFF);
    EXPECT_EQ(h.HDR_AUX, 0xBEEF);
    EXPECT_EQ(h.CASH, 4294967295ULL);
    EXPECT_EQ(h.CREDIT, 0x80000000ULL);
    EXPECT_EQ(h.DISC_PCT, -5);
    EXPECT_EQ(h.DISCOUNT, 0x7FFFFFFF);
    EXPECT_EQ(h.USER_ID, 9);
    // These are offsets in the header record, not in the image.
    expect_untouched(h, {7, 14, 15, 49, 50, 51, 52, 53, 54, 55});
}

TEST(OperItem, FieldsWidenedAndSignExtended) {
    Bytes image(32, 0xEE);
    image[0] = 2;
    image[1] = 16;
    put<uint16_t>(image, 2, 1999);
    put<uint32_t>(image, 4, 0xFFFFFFFF);
    put<uint32_t>(image, 8, 1000);
    put<uint32_t>(image, 12, 0x80000001);
    put<uint32_t>(image, 16, 0xFFFFFFFB);
    // DISCOUNT is sign-extended, so 0x80000000 becomes -2147483648, whereas PRICE and TOTAL keep
    // their high bit as a positive value.
    put<uint32_t>(image, 20, 0x80000000);
    put<uint32_t>(image, 24, 0xFFFFFFFE);

    auto item = filled_aa<_KorvelaOperItem>();
    zt_korvela_unpack_oper_item(&item, image.data());
    EXPECT_EQ(item.TYPE_ID, 2);
    EXPECT_EQ(item.DEPT_ID, 16);
    EXPECT_EQ(item.GOODS_ID, 1999);
    EXPECT_EQ(item.QUANT, 4294967295ULL);
    EXPECT_EQ(item.STORNO, 1000u);
    EXPECT_EQ(item.PRICE, 0x80000001ULL);
    EXPECT_EQ(item.DISC_PCT, -5);
    EXPECT_EQ(item.DISCOUNT, -2147483648LL);
    EXPECT_EQ(item.TOTAL, 0xFFFFFFFEULL);
    // Only bytes 4..7 of the item record are checked for being left at 0xAA.
    expect_untouched(item, {4, 5, 6, 7});
}

} // namespace
