/*
 * Converts between text and the register's byte forms: packed BCD digit strings with an optional
 * check digit, the XOR record checksum, and bit-packed dates and times split into byte fields.
 */
#include "Utils.h"

namespace korvela {

void bcd_pack(const char* text, uint8_t* out, size_t n) {
    size_t k = 0;
    while (k < 2 * n && text[k] != '\0') {
        ++k;
    }
    // Example: text "123" with n = 2 gives k = 3 and one free place, so there is no 0xFF fill
    // byte, then a lead byte 0xF1 and then 0x23.
    size_t free_places = 2 * n - k;
    size_t o = 0;
    for (; o < free_places / 2; ++o) {
        out[o] = 0xFF;
    }
    size_t i = 0;
    if (free_places % 2 != 0) {
        out[o++] = static_cast<uint8_t>(0xF0 | ((text[0] - 0x30) & 0x0F));
        i = 1;
    }
    for (; i < k; i += 2) {
        out[o++] = static_cast<uint8_t>((text[i] - 0x30) * 16 + (text[i + 1] - 0x30));
    }
}

void bcd_unpack(const uint8_t* in, char* out, size_t n, bool check) {
    size_t count = 0;
    unsigned sum = 0;
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = in[i];
        if (b == 0xFF) {
            continue;
        }
        if (b >= 0xF0) {
            // A lone leading digit starts the weighted sum afresh.
            out[count++] = static_cast<char>('0' + (b & 0x0F));
            sum = 3u * (b & 0x0F);
        } else {
            out[count++] = static_cast<char>('0' + (b >> 4));
            out[count++] = static_cast<char>('0' + (b & 0x0F));
            sum += (b >> 4) + 3u * (b & 0x0F);
        }
    }
    if (count == 0) {
        return;
    }
    // Weights alternate 1 and 3 within each byte; for F1 23 the sum is 3 + 2 + 9 = 14, so '6'
    // follows "123".
    out[count] = check ? static_cast<char>('0' + (10 - sum % 10) % 10) : '\0';
}

uint8_t xor_checksum(const uint8_t* buf, size_t n) {
    uint8_t x = 0;
    // Stopping before n - 1 leaves the checksum byte out; an n of 0 or 1 gives 0.
    for (size_t i = 0; i + 1 < n; ++i) {
        x ^= buf[i];
    }
    return x;
}

void unpack_datetime(uint32_t value, uint8_t out[5]) {
    unpack_date(static_cast<uint16_t>(value >> 16), out);
    unpack_time(static_cast<uint16_t>(value & 0xFFFF), out + 3);
}

void unpack_date(uint16_t value, uint8_t out[3]) {
    out[0] = static_cast<uint8_t>(value >> 9);
    out[1] = static_cast<uint8_t>((value >> 5) & 0x0F);
    out[2] = static_cast<uint8_t>(value & 0x1F);
}

void unpack_time(uint16_t value, uint8_t out[2]) {
    out[0] = static_cast<uint8_t>((value >> 6) & 0x1F);
    out[1] = static_cast<uint8_t>(value & 0x3F);
}

} // namespace korvela
