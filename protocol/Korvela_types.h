// The register's images of its records, as they lie in its memory: packed,
// little-endian, no padding.  The caller-side records are in zt_korvela.h;
// both are checked here field by field, since their offsets cross the
// library boundary and the wire.
#pragma once

#include "zt_korvela.h"

#include <bit>
#include <cstddef>
#include <cstdint>

// A big-endian host fails here at compile time instead of reading every multi-byte field, such as
// PRICE or PASSWORD, with its bytes reversed.
static_assert(std::endian::native == std::endian::little,
              "the packed images are read and written in host byte order");

namespace korvela {

#pragma pack(push, 1)

// A 64-byte image of one goods record; every byte belongs to a field, and the widths 2 + 1 + 6 + 7
// + 32 + 8 + 7 + 1 add up to exactly 64.
struct PackedGoods {
    uint16_t NUMBER;
    uint8_t DEPT;
    char INTCODE[6]; // decimal text, NUL-terminated
    // Seven bytes of packed BCD hold up to 14 digits; bcd_pack with n = 7 fills them
    // right-aligned, and bcd_unpack needs a 15-byte buffer for them.
    uint8_t BARCODE[7];
    char NAME[32];
    // So a price of 12.50 is stored as 125000.
    uint64_t PRICE; // 1/10000 units
    uint8_t ZERO[7];
    // The last byte: xor_checksum with n = 64 folds bytes 0 through 62, everything before it.
    uint8_t CHECKSUM;
};

// A 32-byte cashier image; PASSWORD at 25 is unaligned and lies where it does only because of
// pack(1).
struct PackedUser {
    uint8_t NUMBER;
    uint8_t AUX;
    uint8_t BARCODE[6];
    uint16_t FLAGS;
    char NAME[15];
    uint32_t PASSWORD;
    uint8_t ZERO[2];
    uint8_t CHECKSUM;
};

// 256 bytes; each UNUSED_ name gives the byte offset its gap starts at, so INN spans 0..12,
// ORG_NAME 16..126 and ORG_ADDR 136..246.
struct PackedOrgInfo {
    char INN[13];
    uint8_t UNUSED_13[3];
    char ORG_NAME[111];
    uint8_t UNUSED_127[9];
    char ORG_ADDR[111];
    uint8_t UNUSED_247[9];
};

// 24 bytes; RATE at 21 is a two-byte field at an odd offset.
struct PackedTax {
    uint8_t NUMBER;
    char NAME[20];
    uint16_t RATE;
    uint8_t INCLUSIVE;
};

// 38 bytes; an eight-byte gap at 10..17 sits between MAX_PRICE and MAX_DEPOSIT where the caller's
// record has none, so neither can be copied onto the other as a whole.
struct PackedLimits {
    uint8_t DEFAULT_DEPT;
    uint8_t DEPT_COUNT;
    uint64_t MAX_PRICE;
    uint8_t UNUSED_10[8];
    uint64_t MAX_DEPOSIT;
    uint64_t MAX_QUANT;
    uint32_t FLAGS;
};

// 10 bytes; the eight of them in GROUPS take 80 bytes, 68 through 147.
struct PackedSummaryGroup {
    uint16_t COUNT;
    uint32_t AMOUNT;
    uint8_t UNREAD[4];
};

// 162 bytes, the leading part of each block of the shifts region that zt_korvela_read_summary
// copies out.
struct PackedSummary {
    uint32_t OPLOG_END;
    uint8_t UNREAD_4[4];
    uint32_t OPLOG_START;
    uint32_t SHIFT_ID;
    uint8_t UNREAD_16[4];
    uint32_t START_DATE; // packed date and time
    uint32_t CLOSE_DATE;
    uint64_t PAID_CASH;
    uint64_t PAID_CREDIT;
    uint64_t RET_CASH;
    uint64_t RET_CREDIT;
    uint32_t N_RET; // only the low half is used
    uint8_t UNUSED_64[4];
    // 68 + 8 × 10 = 148, the offset of N_CANCEL checked below.
    PackedSummaryGroup GROUPS[8];
    uint16_t N_CANCEL;
    uint16_t N_DOC;
    uint64_t TOTAL_CASH;
    uint8_t UNREAD_160[2];
};

// 32 bytes, the same size as PackedOperItem, so the operation log reads as a run of uniform
// 32-byte records.
struct PackedOperHeader {
    uint8_t TYPE_ID;
    uint8_t I_COUNT;
    // Sixteen-bit date and time words, the widths unpack_date and unpack_time take.
    uint16_t DATE;
    uint16_t TIME;
    uint16_t G_NUMBER;
    uint16_t D_NUMBER;
    uint16_t HDR_AUX;
    uint32_t CASH;
    uint32_t CREDIT;
    int32_t DISC_PCT;
    int32_t DISCOUNT;
    uint8_t USER_ID;
    uint8_t UNREAD_29[3];
};

struct PackedOperItem {
    uint8_t TYPE_ID;
    uint8_t DEPT_ID;
    uint16_t GOODS_ID;
    uint32_t QUANT;
    uint32_t STORNO;
    uint32_t PRICE;
    int32_t DISC_PCT;
    int32_t DISCOUNT;
    uint32_t TOTAL;
    uint8_t UNREAD_28[4];
};

#pragma pack(pop)

// Sizes of the images that have no struct of their own here: departments,
// network settings and the fiscal record keep the caller's layout.
constexpr size_t kPackedDeptSize = 16;
// Checked against the caller's sizes at the end, so both sides share one layout.
constexpr size_t kPackedNetworkSize = 16;
constexpr size_t kPackedFiscalSize = 60;

} // namespace korvela

// Each check stops compilation when a field's byte offset from the start of its record differs
// from the given one; the macro is undefined again after the last check.
#define ZT_LAYOUT(type, field, offset) static_assert(offsetof(type, field) == (offset))

// Register images.
static_assert(sizeof(korvela::PackedGoods) == 64);
ZT_LAYOUT(korvela::PackedGoods, DEPT, 2);
ZT_LAYOUT(korvela::PackedGoods, INTCODE, 3);
ZT_LAYOUT(korvela::PackedGoods, BARCODE, 9);
ZT_LAYOUT(korvela::PackedGoods, NAME, 16);
ZT_LAYOUT(korvela::PackedGoods, PRICE, 48);
ZT_LAYOUT(korvela::PackedGoods, ZERO, 56);
ZT_LAYOUT(korvela::PackedGoods, CHECKSUM, 63);

static_assert(sizeof(korvela::PackedUser) == 32);
ZT_LAYOUT(korvela::PackedUser, AUX, 1);
ZT_LAYOUT(korvela::PackedUser, BARCODE, 2);
ZT_LAYOUT(korvela::PackedUser, FLAGS, 8);
ZT_LAYOUT(korvela::PackedUser, NAME, 10);
ZT_LAYOUT(korvela::PackedUser, PASSWORD, 25);
ZT_LAYOUT(korvela::PackedUser, ZERO, 29);
ZT_LAYOUT(korvela::PackedUser, CHECKSUM, 31);

static_assert(sizeof(korvela::PackedOrgInfo) == 256);
ZT_LAYOUT(korvela::PackedOrgInfo, ORG_NAME, 16);
ZT_LAYOUT(korvela::PackedOrgInfo, ORG_ADDR, 136);

static_assert(sizeof(korvela::PackedTax) == 24);
ZT_LAYOUT(korvela::PackedTax, NAME, 1);
ZT_LAYOUT(korvela::PackedTax, RATE, 21);
ZT_LAYOUT(korvela::PackedTax, INCLUSIVE, 23);

static_assert(sizeof(korvela::PackedLimits) == 38);
ZT_LAYOUT(korvela::PackedLimits, DEPT_COUNT, 1);
ZT_LAYOUT(korvela::PackedLimits, MAX_PRICE, 2);
ZT_LAYOUT(korvela::PackedLimits, UNUSED_10, 10);
ZT_LAYOUT(korvela::PackedLimits, MAX_DEPOSIT, 18);
ZT_LAYOUT(korvela::PackedLimits, MAX_QUANT, 26);
ZT_LAYOUT(korvela::PackedLimits, FLAGS, 34);

static_assert(sizeof(korvela::PackedSummaryGroup) == 10);
ZT_LAYOUT(korvela::PackedSummaryGroup, AMOUNT, 2);
static_assert(sizeof(korvela::PackedSummary) == 162);
ZT_LAYOUT(korvela::PackedSummary, OPLOG_START, 8);
ZT_LAYOUT(korvela::PackedSummary, SHIFT_ID, 12);
ZT_LAYOUT(korvela::PackedSummary, START_DATE, 20);
ZT_LAYOUT(korvela::PackedSummary, CLOSE_DATE, 24);
ZT_LAYOUT(korvela::PackedSummary, PAID_CASH, 28);
ZT_LAYOUT(korvela::PackedSummary, PAID_CREDIT, 36);
ZT_LAYOUT(korvela::PackedSummary, RET_CASH, 44);
ZT_LAYOUT(korvela::PackedSummary, RET_CREDIT, 52);
ZT_LAYOUT(korvela::PackedSummary, N_RET, 60);
ZT_LAYOUT(korvela::PackedSummary, GROUPS, 68);
ZT_LAYOUT(korvela::PackedSummary, N_CANCEL, 148);
ZT_LAYOUT(korvela::PackedSummary, N_DOC, 150);
ZT_LAYOUT(korvela::PackedSummary, TOTAL_CASH, 152);

static_assert(sizeof(korvela::PackedOperHeader) == 32);
ZT_LAYOUT(korvela::PackedOperHeader, DATE, 2);
ZT_LAYOUT(korvela::PackedOperHeader, TIME, 4);
ZT_LAYOUT(korvela::PackedOperHeader, G_NUMBER, 6);
ZT_LAYOUT(korvela::PackedOperHeader, D_NUMBER, 8);
ZT_LAYOUT(korvela::PackedOperHeader, HDR_AUX, 10);
ZT_LAYOUT(korvela::PackedOperHeader, CASH, 12);
ZT_LAYOUT(korvela::PackedOperHeader, CREDIT, 16);
ZT_LAYOUT(korvela::PackedOperHeader, DISC_PCT, 20);
ZT_LAYOUT(korvela::PackedOperHeader, DISCOUNT, 24);
ZT_LAYOUT(korvela::PackedOperHeader, USER_ID, 28);

static_assert(sizeof(korvela::PackedOperItem) == 32);
ZT_LAYOUT(korvela::PackedOperItem, GOODS_ID, 2);
ZT_LAYOUT(korvela::PackedOperItem, QUANT, 4);
ZT_LAYOUT(korvela::PackedOperItem, STORNO, 8);
ZT_LAYOUT(korvela::PackedOperItem, PRICE, 12);
ZT_LAYOUT(korvela::PackedOperItem, DISC_PCT, 16);
ZT_LAYOUT(korvela::PackedOperItem, DISCOUNT, 20);
ZT_LAYOUT(korvela::PackedOperItem, TOTAL, 24);

// Caller-side records.
static_assert(sizeof(_KorvelaGoods) == 64);
// The same 64 bytes as PackedGoods but in a different order, NAME at 8 against 16 and DEPT at 54
// against 2, so converting means moving field by field.
ZT_LAYOUT(_KorvelaGoods, NUMBER, 0);
ZT_LAYOUT(_KorvelaGoods, INTCODE, 4);
ZT_LAYOUT(_KorvelaGoods, NAME, 8);
ZT_LAYOUT(_KorvelaGoods, BARCODE, 40);
ZT_LAYOUT(_KorvelaGoods, DEPT, 54);
ZT_LAYOUT(_KorvelaGoods, PRICE, 56);

// Four bytes larger than PackedUser, with FLAGS at 16 and NAME at 17 against 8 and 10.
static_assert(sizeof(_KorvelaUser) == 36);
ZT_LAYOUT(_KorvelaUser, AUX, 1);
ZT_LAYOUT(_KorvelaUser, BARCODE, 2);
ZT_LAYOUT(_KorvelaUser, FLAGS, 16);
ZT_LAYOUT(_KorvelaUser, NAME, 17);
ZT_LAYOUT(_KorvelaUser, PASSWORD, 32);

// 235 = 13 + 111 + 111: INN, ORG_NAME and ORG_ADDR back to back, without the image's gaps.
static_assert(sizeof(_KorvelaOrgInfo) == 235);
ZT_LAYOUT(_KorvelaOrgInfo, ORG_NAME, 13);
ZT_LAYOUT(_KorvelaOrgInfo, ORG_ADDR, 124);

static_assert(sizeof(_KorvelaDept) == korvela::kPackedDeptSize);
ZT_LAYOUT(_KorvelaDept, NAME, 1);
ZT_LAYOUT(_KorvelaDept, TAX_ID, 14);
ZT_LAYOUT(_KorvelaDept, DIGITS, 15);

static_assert(sizeof(_KorvelaTax) == 26);
ZT_LAYOUT(_KorvelaTax, NAME, 1);
ZT_LAYOUT(_KorvelaTax, RATE, 22);
ZT_LAYOUT(_KorvelaTax, INCLUSIVE, 24);

// Two bytes larger than PackedLimits, with MAX_PRICE at 8 where the image has it at 2.
static_assert(sizeof(_KorvelaLimits) == 40);
ZT_LAYOUT(_KorvelaLimits, DEFAULT_DEPT, 1);
ZT_LAYOUT(_KorvelaLimits, MAX_PRICE, 8);
ZT_LAYOUT(_KorvelaLimits, MAX_DEPOSIT, 16);
ZT_LAYOUT(_KorvelaLimits, MAX_QUANT, 24);
ZT_LAYOUT(_KorvelaLimits, FLAGS, 32);

static_assert(sizeof(_KorvelaNetwork) == korvela::kPackedNetworkSize);
ZT_LAYOUT(_KorvelaNetwork, NET_MASK, 4);
ZT_LAYOUT(_KorvelaNetwork, GATEWAY, 8);
ZT_LAYOUT(_KorvelaNetwork, DNS_SERVER, 12);

static_assert(sizeof(_KorvelaFiscal) == korvela::kPackedFiscalSize);
// Each field name carries the byte range it covers, and its checked offset is that range's first
// byte.
ZT_LAYOUT(_KorvelaFiscal, BYTES_1_3, 1);
ZT_LAYOUT(_KorvelaFiscal, BYTES_4_5, 4);
ZT_LAYOUT(_KorvelaFiscal, BYTES_6_26, 6);
ZT_LAYOUT(_KorvelaFiscal, BYTES_27_39, 27);
ZT_LAYOUT(_KorvelaFiscal, TEXT_40_56, 40);
ZT_LAYOUT(_KorvelaFiscal, BYTE_57, 57);
ZT_LAYOUT(_KorvelaFiscal, BYTE_58, 58);
ZT_LAYOUT(_KorvelaFiscal, BYTE_59, 59);

// Two bytes, the size of the USERCFG span in the settings block.
static_assert(sizeof(_KorvelaUserCfg) == 2);
ZT_LAYOUT(_KorvelaUserCfg, AUX, 1);
static_assert(sizeof(_KorvelaTextBlock) == 256);

// 18 bytes; zt_korvela_read_info fills 13 bytes of DEVICE_TEXT, 12 characters and a NUL, ahead of
// VERSION_HI at 13.
static_assert(sizeof(_KorvelaInfo) == 18);
ZT_LAYOUT(_KorvelaInfo, VERSION_HI, 13);
ZT_LAYOUT(_KorvelaInfo, VERSION_LO, 14);
ZT_LAYOUT(_KorvelaInfo, RESERVED, 16);

static_assert(sizeof(_KorvelaSummary) == 136);
// START_DATE and CLOSE_DATE lie five bytes apart, the five bytes unpack_datetime produces.
ZT_LAYOUT(_KorvelaSummary, START_DATE, 4);
ZT_LAYOUT(_KorvelaSummary, CLOSE_DATE, 9);
ZT_LAYOUT(_KorvelaSummary, OPLOG_START, 16);
ZT_LAYOUT(_KorvelaSummary, OPLOG_END, 20);
ZT_LAYOUT(_KorvelaSummary, PAID_CASH, 24);
ZT_LAYOUT(_KorvelaSummary, PAID_CREDIT, 32);
ZT_LAYOUT(_KorvelaSummary, RET_CASH, 40);
ZT_LAYOUT(_KorvelaSummary, RET_CREDIT, 48);
ZT_LAYOUT(_KorvelaSummary, N_RET, 56);
// From here to S_CORR_RETN come eight count and sum pairs of four bytes each, as many as
// PackedSummary has GROUPS.
ZT_LAYOUT(_KorvelaSummary, N_SALES, 60);
ZT_LAYOUT(_KorvelaSummary, S_SALES, 64);
ZT_LAYOUT(_KorvelaSummary, N_DISC, 68);
ZT_LAYOUT(_KorvelaSummary, S_DISC, 72);
ZT_LAYOUT(_KorvelaSummary, N_EXTRA, 76);
ZT_LAYOUT(_KorvelaSummary, S_EXTRA, 80);
ZT_LAYOUT(_KorvelaSummary, N_STORNO, 84);
ZT_LAYOUT(_KorvelaSummary, S_STORNO, 88);
ZT_LAYOUT(_KorvelaSummary, N_WITHDRAW, 92);
ZT_LAYOUT(_KorvelaSummary, S_WITHDRAW, 96);
ZT_LAYOUT(_KorvelaSummary, N_DEPOSIT, 100);
ZT_LAYOUT(_KorvelaSummary, S_DEPOSIT, 104);
ZT_LAYOUT(_KorvelaSummary, N_CORR_SALES, 108);
ZT_LAYOUT(_KorvelaSummary, S_CORR_SALES, 112);
ZT_LAYOUT(_KorvelaSummary, N_CORR_RETN, 116);
ZT_LAYOUT(_KorvelaSummary, S_CORR_RETN, 120);
ZT_LAYOUT(_KorvelaSummary, N_CANCEL, 124);
ZT_LAYOUT(_KorvelaSummary, N_DOC, 126);
ZT_LAYOUT(_KorvelaSummary, TOTAL_CASH, 128);

// From CASH on the fields are eight bytes apart, twice the image's widths, with HDR_AUX at 12
// against 10.
static_assert(sizeof(_KorvelaOperHeader) == 56);
ZT_LAYOUT(_KorvelaOperHeader, I_COUNT, 1);
ZT_LAYOUT(_KorvelaOperHeader, DATE_TIME, 2);
ZT_LAYOUT(_KorvelaOperHeader, G_NUMBER, 8);
ZT_LAYOUT(_KorvelaOperHeader, D_NUMBER, 10);
ZT_LAYOUT(_KorvelaOperHeader, HDR_AUX, 12);
ZT_LAYOUT(_KorvelaOperHeader, CASH, 16);
ZT_LAYOUT(_KorvelaOperHeader, CREDIT, 24);
ZT_LAYOUT(_KorvelaOperHeader, DISC_PCT, 32);
ZT_LAYOUT(_KorvelaOperHeader, DISCOUNT, 40);
ZT_LAYOUT(_KorvelaOperHeader, USER_ID, 48);

// Like the header, 56 bytes against the image's 32, with QUANT through TOTAL eight bytes apart.
static_assert(sizeof(_KorvelaOperItem) == 56);
ZT_LAYOUT(_KorvelaOperItem, DEPT_ID, 1);
ZT_LAYOUT(_KorvelaOperItem, GOODS_ID, 2);
ZT_LAYOUT(_KorvelaOperItem, QUANT, 8);
ZT_LAYOUT(_KorvelaOperItem, STORNO, 16);
ZT_LAYOUT(_KorvelaOperItem, PRICE, 24);
ZT_LAYOUT(_KorvelaOperItem, DISC_PCT, 32);
ZT_LAYOUT(_KorvelaOperItem, DISCOUNT, 40);
ZT_LAYOUT(_KorvelaOperItem, TOTAL, 48);

#undef ZT_LAYOUT
