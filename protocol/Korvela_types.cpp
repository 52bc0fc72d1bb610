// Record codecs: the caller-side records of zt_korvela.h to and from the
// register's packed images of Korvela_types.h.

#include "Korvela_types.h"
#include "Utils.h"

#include <algorithm>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstring>

using namespace korvela;

namespace {

constexpr uint32_t kMaxIntCode = 99999;
// The register counts a price in 1/10000 units in a signed 64-bit word; pack
// produces whole hundredths, so at most this many of them fit.
constexpr long double kMaxHundredths = INT64_MAX / 100;

// Copies the text before the first NUL of the source field, at most
// dst_width - 1 bytes, into a zeroed destination field: the result always
// ends with a NUL and a longer text loses its tail.
void copy_text(char* dst, size_t dst_width, const char* src, size_t src_width) {
    size_t n = std::min(strnlen(src, src_width), dst_width - 1);
    std::memcpy(dst, src, n);
}

// Price to 1/10000 units in whole hundredths.  price * 100 is exact in the
// 64-bit mantissa of long double, floorl and the comparisons are exact, so
// the result (nearest, halves to even) does not depend on the rounding mode.
bool price_to_units(double price, uint64_t& units) {
    if (std::isnan(price)) {
        return false;
    }
    long double cents = static_cast<long double>(price) * 100.0L;
    long double whole = std::floor(cents);
    long double fraction = cents - whole;
    if (fraction > 0.5L || (fraction == 0.5L && std::fmod(whole, 2.0L) != 0)) {
        whole += 1.0L;
    }
    if (whole < 0 || whole > kMaxHundredths) {
        return false;
    }
    units = static_cast<uint64_t>(static_cast<int64_t>(whole) * 100);
    return true;
}

// The unpack's multiply and narrowing round to nearest whatever mode the
// caller's thread has set; the mode is restored on the way out.
class RoundToNearest {
public:
    RoundToNearest() : saved_(std::fegetround()) { std::fesetround(FE_TONEAREST); }
    ~RoundToNearest() { std::fesetround(saved_); }
    RoundToNearest(const RoundToNearest&) = delete;
    RoundToNearest& operator=(const RoundToNearest&) = delete;

private:
    int saved_;
};

double units_to_price(uint64_t units) {
    RoundToNearest mode;
    // The volatiles keep the arithmetic between the mode switches.
    volatile uint64_t in = units;
    long double price = static_cast<long double>(in) * 0.0001L;
    volatile double out = static_cast<double>(price);
    return out;
}

bool is_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The code text: blanks, an optional sign, then digits up to the first other
// byte; no digits give 0.  Nothing past the field is looked at.
uint32_t parse_code(const char* text, size_t width) {
    size_t i = 0;
    while (i < width && is_space(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < width && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    for (; i < width && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
    }
    return static_cast<uint32_t>(negative ? -value : value);
}

template <typename Packed> void store(void* dst, const Packed& packed) {
    std::memcpy(dst, &packed, sizeof packed);
}

template <typename Packed> Packed load(const void* src) {
    Packed packed;
    std::memcpy(&packed, src, sizeof packed);
    return packed;
}

} // namespace

extern "C" {

int zt_korvela_pack_goods(void* dst, const _KorvelaGoods* src) {
    PackedGoods p{};
    p.NUMBER = src->NUMBER;
    uint64_t price = 0;
    if (src->INTCODE > kMaxIntCode || !price_to_units(src->PRICE, price)) {
        store(dst, p);
        return ZT_KORVELA_ERR_RANGE;
    }
    std::to_chars(p.INTCODE, p.INTCODE + sizeof p.INTCODE - 1, src->INTCODE);
    copy_text(p.NAME, sizeof p.NAME, src->NAME, sizeof src->NAME);
    bcd_pack(src->BARCODE, p.BARCODE, sizeof p.BARCODE);
    p.DEPT = src->DEPT;
    p.PRICE = price;
    p.CHECKSUM = xor_checksum(reinterpret_cast<const uint8_t*>(&p), sizeof p);
    store(dst, p);
    return 0;
}

int zt_korvela_unpack_goods(_KorvelaGoods* dst, const void* src) {
    const auto p = load<PackedGoods>(src);
    _KorvelaGoods g{};
    g.NUMBER = p.NUMBER;
    if (g.NUMBER != 0 && g.NUMBER != 0xFFFF) {
        g.INTCODE = parse_code(p.INTCODE, sizeof p.INTCODE);
        copy_text(g.NAME, sizeof g.NAME, p.NAME, sizeof p.NAME);
        // Seven bytes can hold 14 digits, one more than the field keeps with
        // its NUL: such a barcode keeps its first 13.
        char digits[2 * sizeof p.BARCODE + 1] = {};
        bcd_unpack(p.BARCODE, digits, sizeof p.BARCODE, false);
        copy_text(g.BARCODE, sizeof g.BARCODE, digits, sizeof digits);
        g.DEPT = p.DEPT;
        g.PRICE = units_to_price(p.PRICE);
    }
    *dst = g;
    return 0;
}

int zt_korvela_pack_user(void* dst, const _KorvelaUser* src) {
    PackedUser p{};
    p.NUMBER = src->NUMBER;
    p.AUX = src->AUX;
    bcd_pack(src->BARCODE, p.BARCODE, sizeof p.BARCODE);
    p.FLAGS = src->FLAGS;
    copy_text(p.NAME, sizeof p.NAME, src->NAME, sizeof src->NAME);
    p.PASSWORD = src->PASSWORD;
    p.CHECKSUM = xor_checksum(reinterpret_cast<const uint8_t*>(&p), sizeof p);
    store(dst, p);
    return 0;
}

int zt_korvela_unpack_user(_KorvelaUser* dst, const void* src) {
    const auto p = load<PackedUser>(src);
    _KorvelaUser u{};
    u.NUMBER = p.NUMBER;
    if (u.NUMBER != 0) {
        u.AUX = p.AUX;
        copy_text(u.NAME, sizeof u.NAME, p.NAME, sizeof p.NAME);
        // 12 digits and the check digit leave the last byte for the NUL.
        static_assert(sizeof u.BARCODE > 2 * sizeof p.BARCODE + 1);
        bcd_unpack(p.BARCODE, u.BARCODE, sizeof p.BARCODE, true);
        u.FLAGS = static_cast<uint8_t>(p.FLAGS & 0xFF);
        u.PASSWORD = p.PASSWORD;
    }
    *dst = u;
    return 0;
}

int zt_korvela_pack_orginfo(void* dst, const _KorvelaOrgInfo* src) {
    PackedOrgInfo p{};
    std::memcpy(p.INN, src->INN, sizeof p.INN);
    std::memcpy(p.ORG_NAME, src->ORG_NAME, sizeof p.ORG_NAME);
    std::memcpy(p.ORG_ADDR, src->ORG_ADDR, sizeof p.ORG_ADDR);
    store(dst, p);
    return 0;
}

int zt_korvela_unpack_orginfo(_KorvelaOrgInfo* dst, const void* src) {
    const auto p = load<PackedOrgInfo>(src);
    _KorvelaOrgInfo o{};
    std::memcpy(o.INN, p.INN, sizeof o.INN);
    std::memcpy(o.ORG_NAME, p.ORG_NAME, sizeof o.ORG_NAME);
    std::memcpy(o.ORG_ADDR, p.ORG_ADDR, sizeof o.ORG_ADDR);
    *dst = o;
    return 0;
}

} // extern "C"

namespace {

// Departments have one image on both sides; the name is cut to 12 bytes.
_KorvelaDept convert_dept(const _KorvelaDept& src) {
    _KorvelaDept d{};
    d.NUMBER = src.NUMBER;
    copy_text(d.NAME, sizeof d.NAME, src.NAME, sizeof src.NAME);
    d.TAX_ID = src.TAX_ID;
    d.DIGITS = src.DIGITS;
    return d;
}

} // namespace

extern "C" {

int zt_korvela_pack_dept(void* dst, const _KorvelaDept* src) {
    store(dst, convert_dept(*src));
    return 0;
}

int zt_korvela_unpack_dept(_KorvelaDept* dst, const void* src) {
    *dst = convert_dept(load<_KorvelaDept>(src));
    return 0;
}

int zt_korvela_pack_tax(void* dst, const _KorvelaTax* src) {
    PackedTax p{};
    p.NUMBER = src->NUMBER;
    copy_text(p.NAME, sizeof p.NAME, src->NAME, sizeof src->NAME);
    p.RATE = src->RATE;
    p.INCLUSIVE = src->INCLUSIVE;
    store(dst, p);
    return 0;
}

int zt_korvela_unpack_tax(_KorvelaTax* dst, const void* src) {
    const auto p = load<PackedTax>(src);
    _KorvelaTax t{};
    t.NUMBER = p.NUMBER;
    copy_text(t.NAME, sizeof t.NAME, p.NAME, sizeof p.NAME);
    t.RATE = p.RATE;
    t.INCLUSIVE = p.INCLUSIVE;
    *dst = t;
    return 0;
}

int zt_korvela_pack_limits(void* dst, const _KorvelaLimits* src) {
    PackedLimits p{};
    p.DEFAULT_DEPT = src->DEFAULT_DEPT;
    p.DEPT_COUNT = src->DEPT_COUNT;
    p.MAX_PRICE = src->MAX_PRICE;
    p.MAX_DEPOSIT = src->MAX_DEPOSIT;
    p.MAX_QUANT = src->MAX_QUANT;
    p.FLAGS = src->FLAGS;
    store(dst, p);
    return 0;
}

int zt_korvela_unpack_limits(_KorvelaLimits* dst, const void* src) {
    const auto p = load<PackedLimits>(src);
    _KorvelaLimits l{};
    l.DEPT_COUNT = p.DEPT_COUNT;
    l.DEFAULT_DEPT = p.DEFAULT_DEPT;
    l.MAX_PRICE = p.MAX_PRICE;
    l.MAX_DEPOSIT = p.MAX_DEPOSIT;
    l.MAX_QUANT = p.MAX_QUANT;
    l.FLAGS = p.FLAGS;
    *dst = l;
    return 0;
}

int zt_korvela_pack_network(void* dst, const _KorvelaNetwork* src) {
    store(dst, *src);
    return 0;
}

int zt_korvela_unpack_network(_KorvelaNetwork* dst, const void* src) {
    *dst = load<_KorvelaNetwork>(src);
    return 0;
}

} // extern "C"

namespace {

constexpr size_t kFiscalText = offsetof(_KorvelaFiscal, TEXT_40_56);
constexpr size_t kFiscalTextChars = 16; // byte 56 is carried as it is

// On the register the text is padded with spaces to 16 characters.
void fiscal_text_to_register(uint8_t* record) {
    uint8_t* text = record + kFiscalText;
    if (text[0] == 0) {
        return;
    }
    uint8_t* end = text + kFiscalTextChars;
    std::fill(std::find(text, end, 0), end, ' ');
}

// On the caller's side the text ends at its first space.
void fiscal_text_from_register(uint8_t* record) {
    uint8_t* text = record + kFiscalText;
    if (text[0] == 0) {
        return;
    }
    uint8_t* end = text + kFiscalTextChars;
    uint8_t* space = std::find(text, end, ' ');
    if (space != end) {
        *space = 0;
    }
}

} // namespace

extern "C" {

int zt_korvela_pack_fiscal(void* dst, const _KorvelaFiscal* src) {
    uint8_t record[kPackedFiscalSize];
    std::memcpy(record, src, sizeof record);
    fiscal_text_to_register(record);
    std::memcpy(dst, record, sizeof record);
    return 0;
}

int zt_korvela_unpack_fiscal(_KorvelaFiscal* dst, const void* src) {
    uint8_t record[kPackedFiscalSize];
    std::memcpy(record, src, sizeof record);
    fiscal_text_from_register(record);
    std::memcpy(dst, record, sizeof record);
    return 0;
}

// The journal unpacks write field by field and never the UNUSED_* members:
// callers may rely on those bytes keeping their own values.

int zt_korvela_unpack_summary(_KorvelaSummary* dst, const void* src) {
    using S = _KorvelaSummary;
    static constexpr uint16_t S::*kCounts[8] = {&S::N_SALES,      &S::N_DISC,     &S::N_EXTRA,
                                                &S::N_STORNO,     &S::N_WITHDRAW, &S::N_DEPOSIT,
                                                &S::N_CORR_SALES, &S::N_CORR_RETN};
    static constexpr uint32_t S::*kAmounts[8] = {&S::S_SALES,      &S::S_DISC,     &S::S_EXTRA,
                                                 &S::S_STORNO,     &S::S_WITHDRAW, &S::S_DEPOSIT,
                                                 &S::S_CORR_SALES, &S::S_CORR_RETN};

    const auto p = load<PackedSummary>(src);
    dst->SHIFT_ID = p.SHIFT_ID;
    unpack_datetime(p.START_DATE, dst->START_DATE);
    unpack_datetime(p.CLOSE_DATE, dst->CLOSE_DATE);
    dst->OPLOG_START = p.OPLOG_START;
    dst->OPLOG_END = p.OPLOG_END;
    dst->PAID_CASH = p.PAID_CASH;
    dst->PAID_CREDIT = p.PAID_CREDIT;
    dst->RET_CASH = p.RET_CASH;
    dst->RET_CREDIT = p.RET_CREDIT;
    dst->N_RET = static_cast<uint16_t>(p.N_RET & 0xFFFF);
    for (size_t i = 0; i < 8; ++i) {
        dst->*kCounts[i] = p.GROUPS[i].COUNT;
        dst->*kAmounts[i] = p.GROUPS[i].AMOUNT;
    }
    dst->N_CANCEL = p.N_CANCEL;
    dst->N_DOC = p.N_DOC;
    dst->TOTAL_CASH = p.TOTAL_CASH;
    return 0;
}

int zt_korvela_unpack_oper_header(_KorvelaOperHeader* dst, const void* src) {
    const auto p = load<PackedOperHeader>(src);
    dst->TYPE_ID = p.TYPE_ID;
    dst->I_COUNT = p.I_COUNT;
    unpack_date(p.DATE, dst->DATE_TIME);
    unpack_time(p.TIME, dst->DATE_TIME + 3);
    dst->G_NUMBER = p.G_NUMBER;
    dst->D_NUMBER = p.D_NUMBER;
    dst->HDR_AUX = p.HDR_AUX;
    dst->CASH = p.CASH;
    dst->CREDIT = p.CREDIT;
    dst->DISC_PCT = p.DISC_PCT;
    dst->DISCOUNT = p.DISCOUNT;
    dst->USER_ID = p.USER_ID;
    return 0;
}

int zt_korvela_unpack_oper_item(_KorvelaOperItem* dst, const void* src) {
    const auto p = load<PackedOperItem>(src);
    dst->TYPE_ID = p.TYPE_ID;
    dst->DEPT_ID = p.DEPT_ID;
    dst->GOODS_ID = p.GOODS_ID;
    dst->QUANT = p.QUANT;
    dst->STORNO = p.STORNO;
    dst->PRICE = p.PRICE;
    dst->DISC_PCT = p.DISC_PCT;
    dst->DISCOUNT = p.DISCOUNT;
    dst->TOTAL = p.TOTAL;
    return 0;
}

} // extern "C"
