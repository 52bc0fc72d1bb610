// The byte FIFO and CRC-32 of libztutils.

#include "ztutils.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Hands the handle to zt_buf_close when a FifoPtr goes out of scope, so each test releases its
// FIFO even when a failed ASSERT returns early from the test body.
struct FifoDeleter {
    void operator()(ZtByteFifo* f) const { zt_buf_close(f); }
};
using FifoPtr = std::unique_ptr<ZtByteFifo, FifoDeleter>;

// Every test opens its FIFO with 1 as the first argument; a null result becomes an empty FifoPtr,
// which the tests compare against nullptr.
FifoPtr openFifo(int capacity) {
    return FifoPtr(zt_buf_open(1, capacity));
}

TEST(ByteFifo, OpenRefusesCapacityBelowOne) {
    // Zero and negative capacities must give a null handle; 1 is the smallest accepted, starting
    // with 0 used and 1 free.
    for (int capacity : {0, -1, -65536})
        EXPECT_EQ(zt_buf_open(1, capacity), nullptr) << capacity;
    auto fifo = openFifo(1);
    ASSERT_NE(fifo, nullptr);
    EXPECT_EQ(zt_buf_getused(fifo.get()), 0);
    EXPECT_EQ(zt_buf_getfree(fifo.get()), 1);
}

TEST(ByteFifo, GetOnEmptyFifoReturnsZeroAndCopiesNothing) {
    auto fifo = openFifo(16);
    std::array<unsigned char, 8> dst;
    // The 0xA5 pattern makes any byte copied by a get on the empty FIFO show up as a changed
    // value.
    dst.fill(0xA5);
    EXPECT_EQ(zt_buf_get(fifo.get(), dst.data(), static_cast<int>(dst.size()), 1), 0);
    for (unsigned char b : dst)
        EXPECT_EQ(b, 0xA5);
    // Also after the FIFO was filled and drained again.
    const char in[] = "abc";
    zt_buf_add(fifo.get(), in, 3);
    EXPECT_EQ(zt_buf_get(fifo.get(), dst.data(), 8, 1), 3);
    EXPECT_EQ(zt_buf_get(fifo.get(), dst.data(), 8, 1), 0);
}

TEST(ByteFifo, RecordsPastCapacityLeaveTheFirstOnesIntactAndInOrder) {
    constexpr int kRecord = 64, kRecords = 2000;
    // The ring holds exactly 2000 records of 64 bytes (128000 bytes). Each of the 150 extra adds
    // must store 0 bytes, so it neither overwrites an earlier record nor adds part of itself.
    auto fifo = openFifo(kRecord * kRecords);
    auto record = [](int n) {
        std::array<unsigned char, kRecord> r;
        for (int i = 0; i < kRecord; ++i)
            r[i] = static_cast<unsigned char>(n * 7 + i);
        // The record number goes into the first two bytes, little-endian; n stays below 2150, so
        // it fits. A record read back in the wrong place therefore fails the comparison even where
        // the 7n + i pattern would repeat.
        r[0] = static_cast<unsigned char>(n);
        r[1] = static_cast<unsigned char>(n >> 8);
        return r;
    };
    for (int n = 0; n < kRecords + 150; ++n) {
        auto r = record(n);
        const int stored = zt_buf_add(fifo.get(), r.data(), kRecord);
        EXPECT_EQ(stored, n < kRecords ? kRecord : 0) << n;
    }
    EXPECT_EQ(zt_buf_getused(fifo.get()), kRecord * kRecords);
    EXPECT_EQ(zt_buf_getfree(fifo.get()), 0);
    for (int n = 0; n < kRecords; ++n) {
        std::array<unsigned char, kRecord> got{};
        ASSERT_EQ(zt_buf_get(fifo.get(), got.data(), kRecord, 1), kRecord);
        ASSERT_EQ(got, record(n)) << "record " << n;
    }
    EXPECT_EQ(zt_buf_getused(fifo.get()), 0);
}

TEST(ByteFifo, PartialAddStoresOnlyTheFreeRoom) {
    auto fifo = openFifo(10);
    EXPECT_EQ(zt_buf_add(fifo.get(), "0123456", 7), 7);
    // Capacity 10 with 7 bytes held leaves room for 3, so only "abc" of "abcdef" is stored, and
    // the add returns 3.
    EXPECT_EQ(zt_buf_add(fifo.get(), "abcdef", 6), 3);
    char out[16] = {};
    EXPECT_EQ(zt_buf_get(fifo.get(), out, 16, 1), 10);
    EXPECT_EQ(std::string(out, 10), "0123456abc");
}

// Random adds, gets and discards that wrap around the ring many times,
// checked against a plain deque.
TEST(ByteFifo, KeepsOrderAcrossWrapAround) {
    for (int capacity : {1, 7, 64, 1000}) {
        auto fifo = openFifo(capacity);
        std::deque<unsigned char> model;
        // Seeding with the capacity makes each capacity's run of 5000 steps repeat identically.
        std::mt19937 rng(static_cast<unsigned>(capacity));
        unsigned char next = 0;
        for (int step = 0; step < 5000; ++step) {
            // n runs from 0 to capacity + 2, so zero-length requests and requests larger than the
            // whole ring both occur. The buffer has n + 1 bytes, so data() points at real storage
            // even when n is 0.
            const int n = static_cast<int>(rng() % static_cast<unsigned>(capacity + 3));
            std::vector<unsigned char> buf(static_cast<size_t>(n) + 1);
            switch (rng() % 3) {
            case 0: {
                for (auto& b : buf)
                    b = next++;
                const int stored = zt_buf_add(fifo.get(), buf.data(), n);
                const int room = capacity - static_cast<int>(model.size());
                ASSERT_EQ(stored, std::min(n, room));
                model.insert(model.end(), buf.begin(), buf.begin() + stored);
                // The fill loop advanced next by n + 1, so next is wound back by the unstored
                // bytes plus one. The next add then continues the sequence right after the last
                // stored byte. For example, n = 5 and stored = 3 advance next by 6 and wind it
                // back by 3, a net +3.
                next = static_cast<unsigned char>(next - (n - stored) - 1);
                break;
            }
            case 1: {
                const int got = zt_buf_get(fifo.get(), buf.data(), n, 1);
                ASSERT_EQ(got, std::min(n, static_cast<int>(model.size())));
                for (int i = 0; i < got; ++i) {
                    ASSERT_EQ(buf[i], model.front()) << "capacity " << capacity;
                    model.pop_front();
                }
                break;
            }
            default: {
                const int dropped = zt_buf_discard(fifo.get(), n);
                ASSERT_EQ(dropped, std::min(n, static_cast<int>(model.size())));
                model.erase(model.begin(), model.begin() + dropped);
            }
            }
            // After every operation, used must equal the model's size and free must equal capacity
            // minus that size.
            ASSERT_EQ(zt_buf_getused(fifo.get()), static_cast<int>(model.size()));
            ASSERT_EQ(zt_buf_getfree(fifo.get()), capacity - static_cast<int>(model.size()));
        }
    }
}

TEST(ByteFifo, DiscardOfHeldCountEmptiesIt) {
    auto fifo = openFifo(32);
    zt_buf_add(fifo.get(), "hello world", 11);
    EXPECT_EQ(zt_buf_discard(fifo.get(), zt_buf_getused(fifo.get())), 11);
    EXPECT_EQ(zt_buf_getused(fifo.get()), 0);
    EXPECT_EQ(zt_buf_getfree(fifo.get()), 32);
    zt_buf_add(fifo.get(), "xy", 2);
    char out[4] = {};
    EXPECT_EQ(zt_buf_get(fifo.get(), out, 4, 1), 2);
    EXPECT_EQ(std::string(out, 2), "xy");
}

// Null handles, null buffers and negative lengths must all return 0 without disturbing the
// contents; the final check proves the two stored bytes survived the refused gets.
TEST(ByteFifo, NullHandleAndArgumentsAreRefused) {
    char buf[4] = {};
    EXPECT_EQ(zt_buf_add(nullptr, buf, 4), 0);
    EXPECT_EQ(zt_buf_get(nullptr, buf, 4, 1), 0);
    EXPECT_EQ(zt_buf_getused(nullptr), 0);
    EXPECT_EQ(zt_buf_getfree(nullptr), 0);
    EXPECT_EQ(zt_buf_discard(nullptr, 4), 0);
    // Closing a null handle must simply return.
    zt_buf_close(nullptr);
    auto fifo = openFifo(8);
    EXPECT_EQ(zt_buf_add(fifo.get(), nullptr, 4), 0);
    EXPECT_EQ(zt_buf_add(fifo.get(), buf, -1), 0);
    zt_buf_add(fifo.get(), "ab", 2);
    EXPECT_EQ(zt_buf_get(fifo.get(), nullptr, 4, 1), 0);
    EXPECT_EQ(zt_buf_get(fifo.get(), buf, -3, 1), 0);
    EXPECT_EQ(zt_buf_getused(fifo.get()), 2);
}

// One thread adds and takes under the caller's serialisation while another
// watches the free room without it: every reading must be a sane count.
TEST(ByteFifo, FreeRoomCanBeReadWhileAnotherThreadWorks) {
    // The writer adds 37 bytes and takes 23 per round, a net gain of 14, so the ring soon fills
    // and the adds become partial. Meanwhile the main thread reads free and used without any
    // locking, and each reading must stay within 0..100.
    constexpr int kCapacity = 100;
    auto fifo = openFifo(kCapacity);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        unsigned char buf[37] = {};
        for (int i = 0; i < 20000; ++i) {
            zt_buf_add(fifo.get(), buf, static_cast<int>(sizeof buf));
            zt_buf_get(fifo.get(), buf, 23, 1);
        }
        stop = true;
    });
    while (!stop) {
        const int room = zt_buf_getfree(fifo.get());
        const int used = zt_buf_getused(fifo.get());
        ASSERT_GE(room, 0);
        ASSERT_LE(room, kCapacity);
        ASSERT_GE(used, 0);
        ASSERT_LE(used, kCapacity);
    }
    writer.join();
}

TEST(Crc32, MatchesTheStandardCheckValues) {
    struct Case {
        std::string data;
        uint32_t crc;
    };
    // The cases include the empty input, whose CRC must be 0, and four zero bytes, which must not
    // give 0.
    const Case cases[] = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
        {std::string("\0\0\0\0", 4), 0x2144DF1Cu},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zt_crc32(c.data.data(), static_cast<uint32_t>(c.data.size())), c.crc)
            << '"' << c.data << '"';
}

TEST(Crc32, DetectsASingleFlippedBitAnywhere) {
    std::vector<unsigned char> frame(300);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<unsigned char>(i * 31 + 5);
    const uint32_t good = zt_crc32(frame.data(), static_cast<uint32_t>(frame.size()));
    // Frame bytes are i*31+5 truncated to a byte. Bits 0, 3 and 6 are flipped at 24 positions (0,
    // 13, …, 299), giving 72 checks. Each flip is undone before the next, so exactly one bit
    // differs from the frame that gave good.
    for (size_t i = 0; i < frame.size(); i += 13) {
        for (int bit = 0; bit < 8; bit += 3) {
            frame[i] ^= static_cast<unsigned char>(1u << bit);
            EXPECT_NE(zt_crc32(frame.data(), static_cast<uint32_t>(frame.size())), good);
            frame[i] ^= static_cast<unsigned char>(1u << bit);
        }
    }
}

} // namespace
