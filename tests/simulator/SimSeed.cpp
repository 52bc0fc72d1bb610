// Sample contents for a register that a person tries the program against.
// Texts are stored in Windows-1251, as the register keeps them.
#include "SimRegister.h"

#include <algorithm>
#include <cstring>

namespace korvela_sim {

namespace {

// UTF-8 text of this file to Windows-1251 (ASCII, Cyrillic letters and Ё only).
std::string cp1251(const char* utf8) {
    // Converts UTF-8 to Windows-1251 by decoding each lead byte of 0x80 or more together with the
    // byte after it as one two-byte character. For example, D0 90 gives (0x10 << 6) | 0x10 =
    // 0x410, which becomes 0xC0. Ё and ё map to 0xA8 and 0xB8, and any other decoded character
    // becomes '?'.
    std::string out;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8);
    while (*s) {
        if (*s < 0x80) {
            out += char(*s++);
            continue;
        }
        const unsigned cp = (unsigned(s[0] & 0x1F) << 6) | (s[1] & 0x3F);
        s += 2;
        if (cp >= 0x410 && cp <= 0x44F)
            out += char(0xC0 + (cp - 0x410));
        else if (cp == 0x401)
            out += char(0xA8);
        else if (cp == 0x451)
            out += char(0xB8);
        else
            out += '?';
    }
    return out;
}

// Writes v little-endian, using sizeof(T) bytes starting at `at`. The buffer must already be large
// enough.
template <class T> void put(std::vector<uint8_t>& b, std::size_t at, T v) {
    for (std::size_t i = 0; i < sizeof(T); ++i)
        b[at + i] = uint8_t(uint64_t(v) >> (8 * i));
}

void put_text(std::vector<uint8_t>& b, std::size_t at, std::size_t width, const std::string& t) {
    // Copies at most width - 1 bytes and writes no terminator, so on a zeroed buffer the last byte
    // of the field stays 0 and a long text is cut short.
    std::memcpy(&b[at], t.data(), std::min(t.size(), width - 1));
}

// Digits right-aligned in n bytes of packed BCD, free places filled with F.
void put_bcd(std::vector<uint8_t>& b, std::size_t at, std::size_t n, const std::string& digits) {
    // Pads with F so the digits end at the last nibble. For example, the 8-digit barcode
    // "46012345" in 7 bytes gets 6 leading F nibbles, and an empty string gives all F. There is no
    // check for more digits than 2n.
    std::string d(2 * n - digits.size(), 'F');
    d += digits;
    for (std::size_t i = 0; i < n; ++i) {
        auto nib = [](char c) { return c == 'F' ? 0xF : c - '0'; };
        b[at + i] = uint8_t(nib(d[2 * i]) << 4 | nib(d[2 * i + 1]));
    }
}

uint8_t xor_of(const std::vector<uint8_t>& b, std::size_t n) {
    // Each record ends with this XOR of all its earlier bytes, so the XOR over the whole record is
    // 0.
    uint8_t x = 0;
    for (std::size_t i = 0; i < n; ++i)
        x ^= b[i];
    return x;
}

uint16_t packed_date(int y, int m, int d) {
    // Bits 9 and up hold the year minus 2000, bits 5–8 the month and bits 0–4 the day. For
    // example, 2005-03-07 gives 5<<9 | 3<<5 | 7 = 2663.
    return uint16_t((y - 2000) << 9 | m << 5 | d);
}
uint16_t packed_time(int h, int min) {
    // Minutes go in the low 6 bits, so 21:05 gives 21<<6 | 5 = 1349.
    return uint16_t(h << 6 | min);
}

struct Goods {
    uint32_t code;
    const char* name;
    const char* barcode;
    uint8_t dept;
    uint64_t price_cents;
};

const Goods kGoods[] = {
    {101, "Хлеб белый", "4600000000108", 1, 4590},
    {102, "Молоко 3,2% 1 л", "4607001234561", 1, 8990},
    {205, "Вода минеральная 0,5 л", "4601234567893", 2, 5500},
    {206, "Сок яблочный 1 л", "46012345", 2, 12900},
    {310, "Мыло хозяйственное", "", 3, 3700},
    {311, "Губка для посуды", "2000000003114", 3, 2550},
    {900, "Доставка", "", 4, 25000},
};

void seed_goods(SimRegister& reg) {
    const MapEntry g = reg.region(kRegionGoods);
    if (g.count == 0)
        return;
    // Clears the whole goods region to 0xFF, so records that are never written read as erased.
    reg.fill(g.first, g.count, 0xFF);
    // Record 0 stays free, as an upload leaves it; the goods follow from 1.
    const std::size_t capacity = std::size_t(g.count) * 4;
    for (std::size_t i = 0; i < std::size(kGoods) && i + 1 < capacity; ++i) {
        const Goods& s = kGoods[i];
        std::vector<uint8_t> r(64, 0);
        // Record `index` lives in block index / 4 at offset (index % 4) * 64. For example, index 5
        // is at block first+1, offset 64.
        const std::size_t index = i + 1;
        put<uint16_t>(r, 0, uint16_t(index));
        r[2] = s.dept;
        const std::string code = std::to_string(s.code);
        // The decimal code fills bytes 3–8, a 7-byte BCD barcode goes at 9, a 31-byte name at 16,
        // the price at 48 and the XOR at 63.
        std::memcpy(&r[3], code.data(), code.size());
        put_bcd(r, 9, 7, s.barcode);
        put_text(r, 16, 32, cp1251(s.name));
        // Prices are stored in 1/10000 units, so 4590 cents becomes 459000.
        put<uint64_t>(r, 48, s.price_cents * 100);
        r[63] = xor_of(r, 63);
        reg.set_memory(uint32_t(g.first + index / 4), (index % 4) * 64, r);
    }
}

void seed_settings(SimRegister& reg) {
    const MapEntry s = reg.region(kRegionSettings);
    // Blocks up to first+8 are written, so fewer than 9 blocks leaves the settings untouched.
    // Block first+5 is never written.
    if (s.count < 9)
        return;
    std::vector<uint8_t> b(kBlockSize, 0);
    put_text(b, 4, 13, "KORVELA-SIM1");
    const uint8_t net[16] = {192, 168, 0, 150, 255, 255, 255, 0, 192, 168, 0, 1, 192, 168, 0, 1};
    std::memcpy(&b[16], net, sizeof net);
    b[32] = 1;                            // default department
    b[33] = 4;                            // departments in use
    put<uint64_t>(b, 44, 999999900ull);   // maximum price 99999.99
    put<uint64_t>(b, 60, 10000000000ull); // maximum deposit 1000000.00
    put<uint64_t>(b, 68, 99990000ull);    // maximum quantity 9999
    reg.set_memory(s.first, 0, b);

    std::fill(b.begin(), b.end(), 0);
    put_text(b, 0, 13, "7701234567");
    put_text(b, 16, 111, cp1251("ООО \"Ромашка\""));
    put_text(b, 136, 111, cp1251("г. Москва, ул. Ленина, д. 1"));
    reg.set_memory(s.first + 1u, 0, b);

    struct User {
        const char* name;
        const char* barcode;
        uint32_t password;
    };
    const User users[] = {{"Администратор", "200000000011", 1234},
                          {"Иванова А.", "200000000028", 1111},
                          {"Петров С.", "", 2222}};
    // Three 32-byte user records, each with a number, BCD barcode, flags, name, password and XOR.
    // The buffer spans two blocks, first+2 and first+3.
    std::vector<uint8_t> ub(2 * kBlockSize, 0);
    for (std::size_t i = 0; i < std::size(users); ++i) {
        std::vector<uint8_t> r(32, 0);
        r[0] = uint8_t(i + 1);
        put_bcd(r, 2, 6, users[i].barcode);
        // Only the first user gets flag 0x01.
        put<uint16_t>(r, 8, i == 0 ? 0x01 : 0x00);
        put_text(r, 10, 15, cp1251(users[i].name));
        put<uint32_t>(r, 25, users[i].password);
        r[31] = xor_of(r, 31);
        std::copy(r.begin(), r.end(), ub.begin() + std::ptrdiff_t(32 * i));
    }
    reg.set_memory(s.first + 2u, 0, ub);

    std::fill(b.begin(), b.end(), 0);
    const char* depts[] = {"Продукты", "Напитки", "Хозтовары", "Услуги"};
    for (std::size_t i = 0; i < std::size(depts); ++i) {
        // Each department takes 16 bytes: number, 13-byte name field, tax number at 14 and digits
        // at 15. Only the fourth department uses tax 3.
        b[16 * i] = uint8_t(i + 1);
        put_text(b, 16 * i + 1, 13, cp1251(depts[i]));
        b[16 * i + 14] = i == 3 ? 3 : 1; // tax
        b[16 * i + 15] = 2;              // digits
    }
    reg.set_memory(s.first + 4u, 0, b);

    std::fill(b.begin(), b.end(), 0);
    struct Tax {
        const char* name;
        uint16_t rate;
        uint8_t inclusive;
    };
    const Tax taxes[] = {{"НДС 20%", 2000, 1}, {"НДС 10%", 1000, 1}, {"Без НДС", 0, 0}};
    for (std::size_t i = 0; i < std::size(taxes); ++i) {
        // Each tax takes 24 bytes: number, 20-byte name field, rate and an inclusive flag. The
        // rate reads as hundredths of a percent, so 20% is stored as 2000.
        b[24 * i] = uint8_t(i + 1);
        put_text(b, 24 * i + 1, 20, cp1251(taxes[i].name));
        put<uint16_t>(b, 24 * i + 21, taxes[i].rate);
        b[24 * i + 23] = taxes[i].inclusive;
    }
    reg.set_memory(s.first + 6u, 0, b);

    std::fill(b.begin(), b.end(), 0);
    // With the whole block as width, the text keeps at most 255 bytes, so the block always ends in
    // 0. The newline is copied as it is.
    put_text(b, 0, kBlockSize, cp1251("Добро пожаловать!\nООО \"Ромашка\""));
    reg.set_memory(s.first + 7u, 0, b);
    std::fill(b.begin(), b.end(), 0);
    put_text(b, 0, kBlockSize, cp1251("Спасибо за покупку!\nЖдём вас снова"));
    reg.set_memory(s.first + 8u, 0, b);
}

void seed_fiscal(SimRegister& reg) {
    const MapEntry f = reg.region(kRegionFiscal);
    if (f.count == 0)
        return;
    std::vector<uint8_t> b(kBlockSize, 0);
    b[0] = 1;
    put_text(b, 6, 21, "00012345678901234567");
    put_text(b, 27, 13, "770123456789");
    std::memcpy(&b[40], "9999078900012345", 16);
    reg.set_memory(f.first, 0, b);
}

// Three closed shifts, each with an opening, two sales and a closing in the
// operation log.
void seed_journals(SimRegister& reg) {
    const MapEntry sh = reg.region(kRegionShifts);
    const MapEntry op = reg.region(kRegionOperlog);
    if (sh.count == 0 || op.count == 0)
        return;
    reg.fill(sh.first, sh.count, 0xFF);
    reg.fill(op.first, op.count, 0xFF);
    constexpr std::size_t kRecords = 7;
    // A shift's log takes 7 × 32 = 224 bytes, so op.count blocks of 256 hold op.count × 8 / 7 of
    // them. For example, 2 blocks give 2 shifts.
    const std::size_t shifts = std::min<std::size_t>({3, sh.count, op.count * 8u / kRecords});
    // Document numbers run on across shifts: shift k uses 4k+1 through 4k+4.
    uint16_t doc = 1;
    for (std::size_t k = 0; k < shifts; ++k) {
        const int day = int(k) + 14;
        const uint16_t date = packed_date(2026, 12, day);
        std::vector<uint8_t> log(32 * kRecords, 0);
        auto header = [&](std::size_t at, uint8_t type, uint8_t items, int h, int m, uint32_t cash,
                          uint32_t credit) {
            std::size_t o = 32 * at;
            log[o] = type;
            log[o + 1] = items;
            put<uint16_t>(log, o + 2, date);
            put<uint16_t>(log, o + 4, packed_time(h, m));
            // The record number within the shift is at byte 6, counted from 1.
            put<uint16_t>(log, o + 6, uint16_t(at + 1));
            put<uint16_t>(log, o + 8, doc++);
            put<uint32_t>(log, o + 12, cash);
            put<uint32_t>(log, o + 16, credit);
            log[o + 28] = 2; // cashier
        };
        auto item = [&](std::size_t at, uint8_t dept, uint16_t goods, uint32_t quant,
                        uint32_t price) {
            std::size_t o = 32 * at;
            log[o] = 7;
            log[o + 1] = dept;
            put<uint16_t>(log, o + 2, goods);
            put<uint32_t>(log, o + 4, quant);
            put<uint32_t>(log, o + 12, price);
            // Quantities are in hundredths, so 200 × 4590 / 100 = 9180, and with 8990 this gives
            // the 18170 of the sale header.
            put<uint32_t>(log, o + 24, uint32_t(uint64_t(quant) * price / 100));
        };
        // Opening at 9:00 (type 1), a cash sale of two lines (type 3), a cashless sale of one
        // line, and closing at 21:05 (type 2). The summary below repeats these times.
        header(0, 1, 0, 9, 0, 0, 0);
        header(1, 3, 2, 10, 15, 18170, 0); // 2 × 45.90 + 89.90
        item(2, 1, 101, 200, 4590);
        item(3, 1, 102, 100, 8990);
        header(4, 3, 1, 12, 40, 0, 25000);
        item(5, 4, 900, 100, 25000);
        header(6, 2, 0, 21, 5, 0, 0);

        // Shift k's log starts right after the previous one, at byte 224k of the operation-log
        // region.
        const uint32_t start = uint32_t(32 * kRecords * k);
        reg.set_memory(op.first + start / kBlockSize, start % kBlockSize, log);

        std::vector<uint8_t> s(kBlockSize, 0xFF);
        // Only the first 162 bytes of the summary are zeroed; the rest stay 0xFF.
        std::fill(s.begin(), s.begin() + 162, 0);
        // The summary records the log's end offset at 0 and its start offset at 8, both counted in
        // bytes from the region start.
        put<uint32_t>(s, 0, start + uint32_t(log.size()));
        put<uint32_t>(s, 8, start);
        put<uint32_t>(s, 12, uint32_t(k + 1));
        put<uint32_t>(s, 20, uint32_t(date) << 16 | packed_time(9, 0));
        put<uint32_t>(s, 24, uint32_t(date) << 16 | packed_time(21, 5));
        put<uint64_t>(s, 28, 1817000); // paid in cash, 1/10000 units
        put<uint64_t>(s, 36, 2500000); // paid cashless
        put<uint16_t>(s, 68, 3);       // sales: three lines
        // The sales total is cash plus cashless: 1817000 + 2500000.
        put<uint32_t>(s, 70, 4317000);
        put<uint16_t>(s, 150, 4);       // documents
        put<uint64_t>(s, 152, 1817000); // cash in the drawer
        reg.set_memory(uint32_t(sh.first + k), 0, s);
    }
}

} // namespace

void seed_sample_data(SimRegister& reg) {
    // Each seeder reads its region from the map and does nothing if that region is absent or too
    // small.
    seed_goods(reg);
    seed_settings(reg);
    seed_fiscal(reg);
    seed_journals(reg);
}

} // namespace korvela_sim
