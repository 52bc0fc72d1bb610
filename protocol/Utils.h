// Byte helpers of the record codecs: packed BCD with the GS1 check digit, the
// XOR checksum of packed records and the journals' packed dates and times.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvela {

// Writes exactly n bytes of packed BCD for the NUL-terminated text, right-
// aligned: unused places are 0xF nibbles.  At most 2n characters are read,
// a longer text loses its tail.  Characters are not checked.
void bcd_pack(const char* text, uint8_t* out, size_t n);

// Turns n bytes of packed BCD into characters at out (0xFF bytes skipped, a
// 0xF0..0xFE byte gives one digit).  Without check, a NUL follows the digits;
// with check, the GS1 check digit of the digits follows instead and no NUL is
// written.  When no digit comes out, out is left as it was.  out must hold
// 2n + 1 bytes.
void bcd_unpack(const uint8_t* in, char* out, size_t n, bool check);

// XOR of bytes 0 .. n - 2: the checksum kept in the last byte of a record.
uint8_t xor_checksum(const uint8_t* buf, size_t n);

// Journal dates.  out receives year - 2000, month, day, hour, minute (or the
// date's or the time's share of them); bits are taken as they are.
void unpack_datetime(uint32_t value, uint8_t out[5]);
void unpack_date(uint16_t value, uint8_t out[3]);
void unpack_time(uint16_t value, uint8_t out[2]);

} // namespace korvela
