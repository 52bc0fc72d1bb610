// CRC-32 as in IEEE 802.3 / zlib: reflected polynomial 0xEDB88320, initial
// value and final XOR 0xFFFFFFFF.  Table-driven, one byte per step.

#include "ztutils.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> makeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr auto kTable = makeTable();

} // namespace

extern "C" uint32_t zt_crc32(const void* data, uint32_t length) {
    uint32_t crc = 0xFFFFFFFFu;
    const auto* p = static_cast<const unsigned char*>(data);
    if (!p)
        length = 0;
    for (uint32_t i = 0; i < length; ++i)
        crc = kTable[(crc ^ p[i]) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}
