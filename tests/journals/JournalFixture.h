// Packed journal records as the register keeps them, for building summary
// buffers and operation-log ranges in the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace journal_test {

using Bytes = std::vector<uint8_t>;

// Copies the raw bytes of value at offset at in host byte order; memcpy does not grow the vector,
// so b must already hold at + sizeof(T) bytes.
template <class T> void Put(Bytes& b, std::size_t at, T value) {
    std::memcpy(b.data() + at, &value, sizeof value);
}

struct When {
    int year, month, day, hour, minute; // year as 2000 + the stored byte
};

// Date word (high half) and time word (low half) of a packed date and time.
inline uint32_t PackedWhen(const When& w) {
    // The year takes 7 bits (2000 to 2127), the month 4 and the day 5; for example, 2026-12-14
    // gives 26<<9 | 12<<5 | 14 = 13312 + 384 + 14 = 13710.
    const auto date = uint32_t((w.year - 2000) << 9 | w.month << 5 | w.day);
    // Minutes take the low 6 bits; for example, 21:05 gives 21<<6 | 5 = 1349.
    const auto time = uint32_t(w.hour << 6 | w.minute);
    return date << 16 | time;
}

struct Summary {
    uint32_t shift = 1;
    uint32_t oplogStart = 0;
    uint32_t oplogEnd = 0;
    When start{2026, 12, 14, 9, 0};
    When close{2026, 12, 14, 21, 5};
    uint64_t paidCash = 0;
    uint32_t salesSum = 0;
};

constexpr std::size_t kSummarySize = 162;

// Writes one 162-byte summary at slot `slot` of `buffer`.
inline void PutSummary(Bytes& buffer, std::size_t slot, const Summary& s) {
    // Slot 2, for example, covers bytes 324 to 485; the buffer grows with zero bytes up to the end
    // of the slot.
    const std::size_t o = kSummarySize * slot;
    if (buffer.size() < o + kSummarySize)
        buffer.resize(o + kSummarySize, 0);
    // Staging the record in a zeroed copy means the whole slot is overwritten, so any bytes left
    // from an earlier summary in that slot are cleared.
    Bytes b(kSummarySize, 0);
    Put<uint32_t>(b, 0, s.oplogEnd);
    Put<uint32_t>(b, 8, s.oplogStart);
    Put<uint32_t>(b, 12, s.shift);
    Put<uint32_t>(b, 20, PackedWhen(s.start));
    Put<uint32_t>(b, 24, PackedWhen(s.close));
    Put<uint64_t>(b, 28, s.paidCash);
    Put<uint32_t>(b, 70, s.salesSum);
    std::memcpy(buffer.data() + o, b.data(), kSummarySize);
}

// One 32-byte document record.
struct Document {
    uint8_t type = 3;
    uint8_t items = 0;
    When when{2026, 12, 14, 10, 15};
    uint16_t g = 1;
    uint16_t d = 1;
    uint32_t cash = 0;
    uint32_t credit = 0;
    int32_t discPct = 0;
    int32_t discount = 0;
    uint8_t user = 2;
};

inline void PutDocument(Bytes& log, const Document& doc) {
    Bytes r(32, 0);
    r[0] = doc.type;
    r[1] = doc.items;
    const uint32_t when = PackedWhen(doc.when);
    // The date word goes at offset 2 and the time word at offset 4, the two halves of PackedWhen.
    Put<uint16_t>(r, 2, uint16_t(when >> 16));
    Put<uint16_t>(r, 4, uint16_t(when));
    Put<uint16_t>(r, 6, doc.g);
    Put<uint16_t>(r, 8, doc.d);
    Put<uint32_t>(r, 12, doc.cash);
    Put<uint32_t>(r, 16, doc.credit);
    Put<int32_t>(r, 20, doc.discPct);
    Put<int32_t>(r, 24, doc.discount);
    r[28] = doc.user;
    // Records are appended, so their order in the log is the order of the calls.
    log.insert(log.end(), r.begin(), r.end());
}

// One 32-byte item record.
struct Item {
    uint8_t type = 7;
    uint8_t dept = 1;
    uint16_t goods = 101;
    uint32_t quant = 100;
    uint32_t storno = 0;
    uint32_t price = 0;
    int32_t discPct = 0;
    int32_t discount = 0;
    uint32_t total = 0;
};

inline void PutItem(Bytes& log, const Item& item) {
    Bytes r(32, 0);
    r[0] = item.type;
    r[1] = item.dept;
    Put<uint16_t>(r, 2, item.goods);
    Put<uint32_t>(r, 4, item.quant);
    Put<uint32_t>(r, 8, item.storno);
    Put<uint32_t>(r, 12, item.price);
    Put<int32_t>(r, 16, item.discPct);
    Put<int32_t>(r, 20, item.discount);
    Put<uint32_t>(r, 24, item.total);
    // Appended like documents, so items and documents interleave in call order.
    log.insert(log.end(), r.begin(), r.end());
}

} // namespace journal_test
