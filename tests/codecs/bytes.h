// Byte images for the codec tests: little-endian stores at given offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace codec_test {

using Bytes = std::vector<uint8_t>;

// Stores the low sizeof(T) bytes of value, lowest first, so put<uint16_t>(b, 0, 0x0102) gives 0x02
// then 0x01. at() throws std::out_of_range when a store would run past the buffer.
template <typename T> void put(Bytes& b, size_t offset, T value) {
    for (size_t i = 0; i < sizeof(T); ++i) {
        b.at(offset + i) = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
    }
}

// Copies the text's bytes without a terminating NUL; the bytes after it keep what the buffer held.
inline void put_text(Bytes& b, size_t offset, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        b.at(offset + i) = static_cast<uint8_t>(text[i]);
    }
}

inline void put_bytes(Bytes& b, size_t offset, const Bytes& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        b.at(offset + i) = bytes[i];
    }
}

template <typename T> Bytes bytes_of(const T& record) {
    Bytes b(sizeof record);
    std::memcpy(b.data(), &record, sizeof record);
    return b;
}

// XOR of bytes 0..count-1; count must not exceed b.size().
inline uint8_t xor_of(const Bytes& b, size_t count) {
    uint8_t x = 0;
    for (size_t i = 0; i < count; ++i) {
        x ^= b[i];
    }
    return x;
}

} // namespace codec_test
