// The head of the register's frames, the one thing both libraries must read
// alike: the transport to know when a reply is complete, the protocol to
// build requests and check replies.
//
//   offset 0: magic EF BE (0xBEEF little-endian)
//   offset 2: payload length N, 32-bit little-endian
//   offset 6: CRC-32 of the payload, 32-bit little-endian
//   offset 10: the payload, N bytes
#pragma once

#include <cstddef>
#include <cstdint>

namespace zt::frame {

inline constexpr uint16_t kMagic = 0xBEEF;
inline constexpr std::size_t kHeadSize = 10;   // magic, length, CRC
inline constexpr std::size_t kLengthKnown = 6; // magic and length: the size is known
inline constexpr std::size_t kLengthAt = 2;
inline constexpr std::size_t kCrcAt = 6;

inline uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Whether n bytes received so far can be the beginning of a frame.
inline bool MayBegin(const uint8_t* p, std::size_t n) {
    return n >= 1 && p[0] == (kMagic & 0xFF) && (n < 2 || p[1] == (kMagic >> 8));
}

// Bytes the reply whose first n bytes are at p will have in all: the frame's
// size once its length field is in, kLengthKnown while it may still be a
// frame's head, and n for bytes that are no frame (taken as they came).
inline uint64_t ExpectedSize(const uint8_t* p, std::size_t n) {
    if (!MayBegin(p, n))
        return n;
    if (n < kLengthKnown)
        return kLengthKnown;
    return kHeadSize + uint64_t(ReadU32(p + kLengthAt));
}

} // namespace zt::frame
