// Goods, shift summaries and operation-log ranges mapped onto block reads
// and writes: which frames go out, what the caller gets, what the register
// holds afterwards.
#include <gtest/gtest.h>

#include <cstring>

#include "SimFixture.h"

using korvela_sim::Behaviour;
using korvela_sim::Fault;

namespace {

// Command bytes of the read, write and erase requests, the same codes the block request frames
// carry.
constexpr uint8_t R = 0xC2;
constexpr uint8_t W = 0xC3;
constexpr uint8_t E = 0xC4;

// Goods records are 64 bytes, four to a 256-byte block, so the 500-block region holds records 0 to
// 1999. The layout also has 6 shift blocks and 16 operation-log blocks.
class GoodsTest : public SimTest {
protected:
    void SetUp() override {
        start(korvela_sim::Layout::standard(/*goods*/ 500, /*shifts*/ 6, /*operlog*/ 16));
        goods_ = sim().region(korvela_sim::kRegionGoods);
        // Every goods record distinct, so a misplaced record shows.
        Bytes mem(500u * 256);
        // Record k starts at k * 13 modulo 256, so record 1 begins with 13 where record 0 begins
        // with 0.
        for (std::size_t i = 0; i < mem.size(); ++i)
            mem[i] = uint8_t((i / 64) * 13 + i % 64);
        sim().set_memory(goods_.first, 0, mem);
    }
    Bytes record(uint32_t k) const {
        // Record 5 is in block 1, at bytes 64 to 127.
        const Bytes block = sim_->memory(goods_.first + k / 4, 1);
        return Bytes(block.begin() + (k % 4) * 64, block.begin() + (k % 4 + 1) * 64);
    }
    Bytes records(uint32_t first, uint32_t count) const {
        Bytes out;
        for (uint32_t k = first; k < first + count; ++k) {
            Bytes r = record(k);
            out.insert(out.end(), r.begin(), r.end());
        }
        return out;
    }
    // Relative block numbers of the goods region to absolute ones.
    std::vector<Req> rel(std::vector<Req> v) const {
        for (auto& r : v)
            r.first += goods_.first;
        return v;
    }
    korvela_sim::MapEntry goods_;
};

struct RangeCase {
    uint16_t first;
    uint16_t count;
    int result;
    std::vector<SimTest::Req> frames; // relative blocks
};

} // namespace

// A read covers blocks first / 4 to (first + count - 1) / 4, in commands of at most four blocks.
// Records 6 to 22 are blocks 1 to 5, sent as 4 blocks then 1. A range ending past record 1999,
// even one whose end overflows 16 bits, fails before any frame goes out.
TEST_F(GoodsTest, ReadsTouchOnlyTheBlocksOfTheRange) {
    const RangeCase cases[] = {
        {0, 16, 0, {{R, 0, 4}}},
        {0, 2, 0, {{R, 0, 1}}},
        {5, 3, 0, {{R, 1, 1}}},
        {3, 6, 0, {{R, 0, 3}}},
        {0, 32, 0, {{R, 0, 4}, {R, 4, 4}}},
        {6, 17, 0, {{R, 1, 4}, {R, 5, 1}}},
        {1999, 1, 0, {{R, 499, 1}}},
        {1996, 16, ZT_KORVELA_ERR_RANGE, {}},
        {65535, 65535, ZT_KORVELA_ERR_RANGE, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "first " << c.first << " count " << c.count);
        sim().clear_received();
        const std::size_t size = std::size_t(c.count) * 64;
        // One record more than asked for, so a write past count records lands in this untouched
        // tail.
        Bytes dst(size + 64, 0xA5);
        EXPECT_EQ(zt_korvela_read_goods(dev(), dst.data(), c.first, c.count), c.result);
        EXPECT_EQ(requests(), rel(c.frames));
        if (c.result == 0)
            EXPECT_EQ(Bytes(dst.begin(), dst.begin() + std::ptrdiff_t(size)),
                      records(c.first, c.count));
        else
            EXPECT_EQ(Bytes(dst.begin(), dst.begin() + std::ptrdiff_t(size)), Bytes(size, 0xA5));
        // Nothing past count records is written.
        EXPECT_EQ(Bytes(dst.end() - 64, dst.end()), Bytes(64, 0xA5));
    }
}

// Blocks the range covers whole are written as they stand. A block covered only in part is read
// first, merged and written back. Records 1 to 16 give a head read and write of block 0, one write
// of blocks 1 to 3, and a tail read and write of block 4. Records 0 to 4 write block 0 before
// reading block 1.
TEST_F(GoodsTest, WritesKeepTheRecordsOutsideTheRange) {
    const RangeCase cases[] = {
        {16, 16, 0, {{W, 4, 4}}},
        {2, 1, 0, {{R, 0, 1}, {W, 0, 1}}},
        {1, 16, 0, {{R, 0, 1}, {W, 0, 1}, {W, 1, 3}, {R, 4, 1}, {W, 4, 1}}},
        {1, 2, 0, {{R, 0, 1}, {W, 0, 1}}},
        {0, 5, 0, {{W, 0, 1}, {R, 1, 1}, {W, 1, 1}}},
        {4, 24, 0, {{W, 1, 4}, {W, 5, 2}}},
        {1997, 3, 0, {{R, 499, 1}, {W, 499, 1}}},
        {1997, 4, ZT_KORVELA_ERR_RANGE, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "first " << c.first << " count " << c.count);
        // Each case compares all 2000 records with this snapshot, so a merge that disturbs a
        // neighbouring record shows.
        const Bytes before = records(0, 2000);
        sim().clear_received();
        Bytes src(std::size_t(c.count) * 64);
        for (std::size_t i = 0; i < src.size(); ++i)
            src[i] = uint8_t(0x80 ^ (i * 7 + c.first));
        EXPECT_EQ(zt_korvela_write_goods(dev(), src.data(), c.first, c.count), c.result);
        EXPECT_EQ(requests(), rel(c.frames));
        Bytes expected = before;
        if (c.result == 0)
            std::memcpy(&expected[std::size_t(c.first) * 64], src.data(), src.size());
        EXPECT_EQ(records(0, 2000), expected);
    }
}

// The 32 records take two 4-block commands. The second is refused with status 3, so the first 16
// records are delivered, the rest of dst stays 0xA5, and nothing is retried.
TEST_F(GoodsTest, ReadStopsAtTheFirstFailedCommand) {
    sim().push(Behaviour::ok());
    sim().push(Behaviour::with_status(3));
    Bytes dst(32 * 64, 0xA5);
    EXPECT_EQ(zt_korvela_read_goods(dev(), dst.data(), 0, 32), ZT_KORVELA_ERR_DEVICE_STATUS);
    EXPECT_EQ(Bytes(dst.begin(), dst.begin() + 1024), records(0, 16));
    EXPECT_EQ(Bytes(dst.begin() + 1024, dst.end()), Bytes(1024, 0xA5));
    EXPECT_EQ(sim().received_count(), 2u);
}

TEST_F(GoodsTest, WriteStopsAtTheFirstFailedCommandKeepingWhatWasWritten) {
    const Bytes before = records(0, 20);
    Bytes src(16 * 64, 0x77);
    // head read, head write, whole-block write fails
    sim().push(Behaviour::ok(), 2);
    sim().push(Behaviour::of(Fault::BadCrc));
    // For records 1 to 16, block 0 is read and written, then the write of blocks 1 to 3 fails its
    // CRC check, so block 4 is never read or written.
    EXPECT_EQ(zt_korvela_write_goods(dev(), src.data(), 1, 16), ZT_KORVELA_ERR_BAD_CRC);
    EXPECT_EQ(sim().received_count(), 3u);
    Bytes expected = before;
    // Records 1 to 3 of block 0 take the source bytes; record 0 keeps its old bytes.
    std::memcpy(&expected[64], src.data(), 3 * 64);
    // The failing write was still carried out by the register; only the tail
    // block must stay as it was.
    EXPECT_EQ(records(16, 4), Bytes(before.begin() + 16 * 64, before.end()));
    EXPECT_EQ(records(0, 4), Bytes(expected.begin(), expected.begin() + 4 * 64));
}

TEST_F(GoodsTest, FailedTailReadWritesNothingMore) {
    const Bytes block1 = records(4, 4);
    Bytes src(5 * 64, 0x66);
    sim().push(Behaviour::ok());           // whole block 0
    sim().push(Behaviour::wrong_count(2)); // tail read of block 1
    // For records 0 to 4, block 0 is whole and written first. The read of block 1 then comes back
    // with a count of 2, which stops the write before block 1 is touched.
    EXPECT_EQ(zt_korvela_write_goods(dev(), src.data(), 0, 5), ZT_KORVELA_ERR_BLOCK_COUNT);
    EXPECT_EQ(requests(), rel({{W, 0, 1}, {R, 1, 1}}));
    EXPECT_EQ(records(0, 4), Bytes(src.begin(), src.begin() + 256));
    EXPECT_EQ(records(4, 4), block1);
}

TEST_F(GoodsTest, EraseCoversTheWholeRegionInOneCommand) {
    EXPECT_EQ(zt_korvela_erase_goods(dev()), 0);
    // One erase command carries the region's first block and all 500 blocks, and leaves every byte
    // 0xFF.
    EXPECT_EQ(requests(), rel({{E, 0, 500}}));
    EXPECT_EQ(sim().memory(goods_.first, 500), Bytes(500u * 256, 0xFF));
}

TEST_F(GoodsTest, UploadThenDownloadGivesTheSameRecords) {
    // The program's transfer: erase, then chunks of 16 records, record 0 free.
    Bytes all(200 * 64);
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = uint8_t(i % 251);
    std::fill(all.begin(), all.begin() + 64, 0xFF);
    ASSERT_EQ(zt_korvela_erase_goods(dev()), 0);
    // Each chunk of 16 records starts on a block boundary and fills whole blocks; the last, of 8
    // records, fills blocks 48 and 49. So no merge read is needed, and there are 13 chunks in all.
    for (uint16_t k = 0; k < 200; k += 16) {
        const uint16_t n = uint16_t(std::min(16, 200 - k));
        ASSERT_EQ(zt_korvela_write_goods(dev(), &all[k * 64u], k, n), 0) << k;
    }
    Bytes back(all.size(), 0);
    for (uint16_t k = 0; k < 200; k += 16) {
        const uint16_t n = uint16_t(std::min(16, 200 - k));
        ASSERT_EQ(zt_korvela_read_goods(dev(), &back[k * 64u], k, n), 0) << k;
    }
    EXPECT_EQ(back, all);
    // Block 50, past the 200 records, keeps the erase's 0xFF.
    EXPECT_EQ(records(200, 4), Bytes(4 * 64, 0xFF));
    // Whole blocks only: the erase, then 13 writes and not one read.
    const auto rx = requests();
    // The erase, the 13 writes of the upload, then the 13 reads of the download.
    ASSERT_EQ(rx.size(), 1u + 13 + 13);
    EXPECT_EQ(rx[0], (Req{E, goods_.first, 500}));
    for (std::size_t i = 1; i <= 13; ++i)
        EXPECT_EQ(rx[i].command, W) << i;
}

TEST_F(GoodsTest, ShiftSummariesTakeTheFirst162BytesOfEachBlock) {
    const auto shifts = sim().region(korvela_sim::kRegionShifts);
    ASSERT_EQ(shifts.count, 6);
    Bytes mem(6 * 256);
    for (std::size_t i = 0; i < mem.size(); ++i)
        mem[i] = uint8_t(i * 3 + 1);
    sim().set_memory(shifts.first, 0, mem);
    // The summary is six 162-byte pieces packed end to end, 972 bytes. The rest of the 16384-byte
    // buffer must stay 0xA5.
    Bytes dst(16384, 0xA5);
    ASSERT_EQ(zt_korvela_read_summary(dev(), dst.data()), 0);
    // The six blocks are read as 4, then 2.
    EXPECT_EQ(requests(), (std::vector<Req>{{R, shifts.first, 4u}, {R, shifts.first + 4u, 2u}}));
    for (std::size_t b = 0; b < 6; ++b)
        EXPECT_EQ(Bytes(dst.begin() + std::ptrdiff_t(162 * b),
                        dst.begin() + std::ptrdiff_t(162 * b + 162)),
                  Bytes(mem.begin() + std::ptrdiff_t(256 * b),
                        mem.begin() + std::ptrdiff_t(256 * b + 162)))
            << b;
    EXPECT_EQ(Bytes(dst.begin() + 972, dst.end()), Bytes(16384 - 972, 0xA5));
}

// Operation-log records are 32 bytes, eight to a block. Offset and length are each rounded down to
// whole records. Offset 31 with length 31 gives record 0 and no whole record, so nothing is sent
// and nothing copied.
TEST_F(GoodsTest, OperationLogRangesInWholeRecords) {
    const auto op = sim().region(korvela_sim::kRegionOperlog);
    ASSERT_EQ(op.count, 16);
    Bytes mem(16 * 256);
    for (std::size_t i = 0; i < mem.size(); ++i)
        mem[i] = uint8_t((i / 32) * 5 + i % 32);
    sim().set_memory(op.first, 0, mem);
    struct Case {
        uint32_t offset, length;
        int result;
        std::vector<Req> frames; // relative blocks
        std::size_t copied;      // bytes, from record offset / 32
    };
    // Offset 992 is record 31, the last of block 3, so two records span blocks 3 and 4. An end
    // past 4096 bytes fails, as does 0xFFFFFFE0 + 64, which wraps to 32 in 32 bits.
    const Case cases[] = {
        {64, 320, 0, {{R, 0, 2}}, 320},
        {0, 40, 0, {{R, 0, 1}}, 32},
        {31, 31, 0, {}, 0},
        {8 * 32 * 3 + 32 * 7, 32 * 2, 0, {{R, 3, 2}}, 64},
        {0, 16 * 256, 0, {{R, 0, 4}, {R, 4, 4}, {R, 8, 4}, {R, 12, 4}}, 16 * 256},
        {32, 16 * 256, ZT_KORVELA_ERR_RANGE, {}, 0},
        {0xFFFFFFE0u, 64, ZT_KORVELA_ERR_RANGE, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "offset " << c.offset << " length " << c.length);
        sim().clear_received();
        Bytes dst(16 * 256 + 64, 0xA5);
        EXPECT_EQ(zt_korvela_read_operlog(dev(), dst.data(), c.offset, c.length), c.result);
        std::vector<Req> want = c.frames;
        for (auto& r : want)
            r.first += op.first;
        EXPECT_EQ(requests(), want);
        const std::size_t at = std::size_t(c.offset / 32) * 32;
        if (c.copied) {
            EXPECT_EQ(Bytes(dst.begin(), dst.begin() + std::ptrdiff_t(c.copied)),
                      Bytes(mem.begin() + std::ptrdiff_t(at),
                            mem.begin() + std::ptrdiff_t(at + c.copied)));
        }
        // Bytes past what was copied stay 0xA5, so a read never writes beyond its whole records.
        EXPECT_EQ(Bytes(dst.begin() + std::ptrdiff_t(c.copied), dst.end()),
                  Bytes(dst.size() - c.copied, 0xA5));
    }
}

TEST_F(GoodsTest, MissingRegionsGiveNoRegionWithoutExchange) {
    // The fixture's simulator and device are taken down first, so the register can restart with a
    // layout holding only a settings region.
    TearDown();
    korvela_sim::Layout l;
    l.entries = {{korvela_sim::kRegionSettings, 1, 9}};
    start(l);
    Bytes buf(4096, 0xA5);
    EXPECT_EQ(zt_korvela_read_goods(dev(), buf.data(), 0, 1), ZT_KORVELA_ERR_NO_REGION);
    EXPECT_EQ(zt_korvela_write_goods(dev(), buf.data(), 0, 1), ZT_KORVELA_ERR_NO_REGION);
    EXPECT_EQ(zt_korvela_erase_goods(dev()), ZT_KORVELA_ERR_NO_REGION);
    EXPECT_EQ(zt_korvela_read_summary(dev(), buf.data()), ZT_KORVELA_ERR_NO_REGION);
    EXPECT_EQ(zt_korvela_read_operlog(dev(), buf.data(), 0, 31), ZT_KORVELA_ERR_NO_REGION);
    // Every call above failed with no request sent and buf left untouched.
    EXPECT_EQ(sim().received_count(), 0u);
    EXPECT_EQ(buf, Bytes(4096, 0xA5));
}
