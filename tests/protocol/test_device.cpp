// Opening a register, its memory map, and block reads and writes with their
// attempts, time-outs and sleeps, against the simulated register.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "Device.h"
#include "LoopbackPort.h"
#include "SimFixture.h"

using namespace std::chrono;
using korvela_sim::Behaviour;
using korvela_sim::Fault;
using ztkorvela::Device;

namespace {

// Milliseconds between two received frames.
long gap_ms(const korvela_sim::Received& a, const korvela_sim::Received& b) {
    // The difference of the two receive times, truncated to whole milliseconds.
    return long(duration_cast<milliseconds>(b.at - a.at).count());
}

// Tests either drive a Device of their own through open_raw, or go through the exported functions
// on a handle.
class DeviceTest : public SimTest {
protected:
    // A device of our own on the register, used below the exports.
    void open_raw() {
        // A nonzero last error of the client means the connection failed, and the test stops
        // there.
        raw_ = std::make_unique<Device>(zt_ip_open("127.0.0.1", sim().port()));
        ASSERT_EQ(zt_ip_getlasterror(raw_->client), 0);
    }
    Bytes pattern(uint32_t first_block, uint32_t count) {
        // Fills count blocks with byte i*31 + first_block, writes them to the simulator from
        // first_block and returns them. With first_block 10, byte 1 is 41 and byte 8 wraps to 2.
        Bytes b(std::size_t(count) * 256);
        for (std::size_t i = 0; i < b.size(); ++i)
            b[i] = uint8_t(i * 31 + first_block);
        sim().set_memory(first_block, 0, b);
        return b;
    }
    std::unique_ptr<Device> raw_;
};

} // namespace

// One 4-block read sends exactly one 20-byte frame with a valid CRC. The test fixes its first 6
// and last 10 bytes and leaves bytes 6 to 9 unchecked.
TEST_F(DeviceTest, ReadRequestOnTheWireAndItsBlocks) {
    start();
    open_raw();
    const Bytes want = pattern(10, 4);
    Bytes dst(1024, 0);
    ASSERT_EQ(raw_->read_blocks(dst.data(), 10, 4), 0);
    EXPECT_EQ(dst, want);

    const auto rx = sim().received();
    ASSERT_EQ(rx.size(), 1u);
    const Bytes& f = rx[0].bytes;
    ASSERT_EQ(f.size(), 20u);
    EXPECT_TRUE(rx[0].crc_ok);
    const Bytes expected_head{0xEF, 0xBE, 0x0A, 0x00, 0x00, 0x00};
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 6), expected_head);
    const Bytes expected_tail{0xC2, 0x02, 0x0A, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00};
    EXPECT_EQ(Bytes(f.begin() + 10, f.end()), expected_tail);
}

// The entry typed 0x8005 counts as type 5 and, coming later, replaces 100/10 with 40/50. Types 1,
// 2 and 4 have no entry and stay zero.
TEST_F(DeviceTest, MemoryMapTakesTheLastEntryOfEachKnownType) {
    korvela_sim::Layout l;
    l.version = 0x0207;
    l.entries = {{5, 100, 10}, {3, 20, 6}, {0x8005, 40, 50}, {7, 1, 1}, {0, 2, 2}};
    l.total_blocks = 200;
    start(l);
    open_raw();
    ASSERT_EQ(raw_->read_memory_map(), 0);
    EXPECT_EQ(raw_->version, 0x0207);
    EXPECT_EQ(raw_->regions[5].first, 40);
    EXPECT_EQ(raw_->regions[5].count, 50);
    EXPECT_EQ(raw_->regions[3].first, 20);
    EXPECT_EQ(raw_->regions[3].count, 6);
    for (int t : {1, 2, 4}) {
        EXPECT_EQ(raw_->regions[t].first, 0) << t;
        EXPECT_EQ(raw_->regions[t].count, 0) << t;
    }
}

TEST_F(DeviceTest, FailedMapReadKeepsTheRegionsEmpty) {
    start();
    open_raw();
    // A nonzero status in the map reply gives DEVICE_STATUS, and the version and regions 1 to 5
    // stay zero.
    sim().push(Behaviour::with_status(1));
    EXPECT_EQ(raw_->read_memory_map(), ZT_KORVELA_ERR_DEVICE_STATUS);
    EXPECT_EQ(raw_->version, 0);
    for (int t = 1; t <= 5; ++t)
        EXPECT_EQ(raw_->regions[t].count, 0) << t;
}

// An unanswered attempt is sent again after the reply time-out and one sleep, and the second reply
// fills dst.
TEST_F(DeviceTest, NoReplyThenSuccessSleepsOnce) {
    start();
    open_raw();
    const Bytes want = pattern(10, 4);
    sim().push(Behaviour::of(Fault::NoReply));
    Bytes dst(1024, 0);
    ASSERT_EQ(raw_->read_blocks(dst.data(), 10, 4), 0);
    EXPECT_EQ(dst, want);
    const auto rx = sim().received();
    ASSERT_EQ(rx.size(), 2u);
    // 200 ms waiting for the reply of a 4-block read, then one 100 ms sleep;
    // the bounds leave room for a loaded machine, not for a missing sleep.
    EXPECT_GE(gap_ms(rx[0], rx[1]), 260);
    EXPECT_LT(gap_ms(rx[0], rx[1]), 600);
    EXPECT_EQ(rx[0].bytes, rx[1].bytes); // sent again whole
}

// A reply 170 ms late misses the 125 ms time-out of a 1-block read and is dropped. The second
// attempt succeeds.
TEST_F(DeviceTest, ReplyLaterThanTheTimeoutCountsAsNone) {
    start();
    open_raw();
    const Bytes want = pattern(3, 1);
    sim().push(Behaviour::late(milliseconds(170)));
    Bytes dst(256, 0);
    ASSERT_EQ(raw_->read_blocks(dst.data(), 3, 1), 0);
    EXPECT_EQ(dst, want);
    const auto rx = sim().received();
    ASSERT_EQ(rx.size(), 2u);
    // 125 ms for a 1-block read, then the 100 ms sleep.
    EXPECT_GE(gap_ms(rx[0], rx[1]), 190);
}

TEST_F(DeviceTest, ShortReplyIsTriedAgainWithoutSleeping) {
    start();
    open_raw();
    const Bytes want = pattern(3, 1);
    // A reply cut to 12 bytes is too short. The read sends the frame again and the whole second
    // reply fills dst.
    sim().push(Behaviour::cut(12));
    Bytes dst(256, 0);
    ASSERT_EQ(raw_->read_blocks(dst.data(), 3, 1), 0);
    EXPECT_EQ(dst, want);
    const auto rx = sim().received();
    ASSERT_EQ(rx.size(), 2u);
    // The transport may wait out the 125 ms time-out for the rest of the
    // reply; the 100 ms sleep of an unanswered attempt must not follow.
    EXPECT_LT(gap_ms(rx[0], rx[1]), 200);
}

// Each reply that arrives but fails a check ends the read on its first attempt with its own code.
// Exactly one frame is sent, and dst keeps its 0xA5 fill.
TEST_F(DeviceTest, FailedChecksEndTheReadAtOnceAndLeaveTheDestination) {
    struct Case {
        const char* what;
        Behaviour b;
        int expected;
    };
    const Case cases[] = {
        {"bad magic", Behaviour::of(Fault::BadMagic), ZT_KORVELA_ERR_BAD_MAGIC},
        {"bad length", Behaviour::of(Fault::BadLength), ZT_KORVELA_ERR_BAD_LENGTH},
        {"bad CRC", Behaviour::of(Fault::BadCrc), ZT_KORVELA_ERR_BAD_CRC},
        {"status 5", Behaviour::with_status(5), ZT_KORVELA_ERR_DEVICE_STATUS},
        {"3 blocks for 4", Behaviour::wrong_count(3), ZT_KORVELA_ERR_BLOCK_COUNT},
        {"5 blocks for 4", Behaviour::wrong_count(5), ZT_KORVELA_ERR_BLOCK_COUNT},
        // Passes the check, announces 4, but carries no blocks.
        {"other command", Behaviour::other_command(0xC3), ZT_KORVELA_ERR_DATA_LENGTH},
    };
    start();
    open_raw();
    pattern(10, 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim().clear_received();
        sim().push(c.b);
        Bytes dst(1024, 0xA5);
        EXPECT_EQ(raw_->read_blocks(dst.data(), 10, 4), c.expected);
        EXPECT_EQ(dst, Bytes(1024, 0xA5));
        EXPECT_EQ(sim().received_count(), 1u);
    }
}

TEST_F(DeviceTest, BlockDataNotWhereTheBlocksBelongIsNotCopied) {
    // Block-data replies that pass the reply check but whose data does not
    // start right after one parameter: what lies at offset 16 is not the
    // blocks, so the read fails and copies nothing.
    struct Case {
        const char* what;
        std::vector<uint32_t> params;
        std::size_t data;
    };
    const Case cases[] = {
        {"two parameters", {4, 0x11111111}, 1024},
        {"no parameters, count in the data", {}, 1024},
    };
    start();
    open_raw();
    pattern(10, 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the simulator's reply to command 0xC2 for this case, with 1024 data bytes of
        // 0x3C.
        sim().set_handler(0xC2, [&c](korvela_sim::SimRegister&, const korvela_sim::Request&) {
            korvela_sim::Reply r;
            r.command = 0xC2;
            r.params = c.params;
            r.data.assign(c.data, 0x3C);
            if (c.params.empty()) {
                // The first data bytes are read as parameter 1: 4 blocks.
                const uint8_t four[4] = {4, 0, 0, 0};
                std::copy(four, four + 4, r.data.begin());
            }
            return r;
        });
        sim().clear_received();
        Bytes dst(1024, 0xA5);
        // Any nonzero code passes here. Only the untouched destination and the single frame are
        // fixed.
        EXPECT_NE(raw_->read_blocks(dst.data(), 10, 4), 0);
        EXPECT_EQ(dst, Bytes(1024, 0xA5));
        EXPECT_EQ(sim().received_count(), 1u);
    }
}

// All nine attempts go unanswered: nine frames, SHORT_REPLY, and at least 9 × 300 = 2700 ms,
// bounded from 2600.
TEST_F(DeviceTest, NineUnansweredReadsGiveShortReply) {
    start();
    open_raw();
    sim().push(Behaviour::of(Fault::NoReply), 9);
    Bytes dst(1024, 0xA5);
    const auto t0 = steady_clock::now();
    EXPECT_EQ(raw_->read_blocks(dst.data(), 10, 4), ZT_KORVELA_ERR_SHORT_REPLY);
    const auto took = duration_cast<milliseconds>(steady_clock::now() - t0).count();
    EXPECT_EQ(sim().received_count(), 9u);
    EXPECT_EQ(dst, Bytes(1024, 0xA5));
    EXPECT_GE(took, 2600); // 9 x (200 + 100) ms
    EXPECT_LT(took, 4500);
}

TEST_F(DeviceTest, WriteRetriesAfterNoReplyWithItsOwnTimeoutAndSleep) {
    start();
    open_raw();
    Bytes src(512);
    for (std::size_t i = 0; i < src.size(); ++i)
        src[i] = uint8_t(i ^ 0x3C);
    sim().push(Behaviour::of(Fault::NoReply));
    ASSERT_EQ(raw_->write_blocks(src.data(), 20, 2), 0);
    EXPECT_EQ(sim().memory(20, 2), src);
    const auto rx = sim().received();
    ASSERT_EQ(rx.size(), 2u);
    // 300 ms waiting for the reply of a 2-block write, then a 200 ms sleep.
    EXPECT_GE(gap_ms(rx[0], rx[1]), 440);
    EXPECT_LT(gap_ms(rx[0], rx[1]), 900);
    // The frame sent again is the write command with the same 512 data bytes.
    EXPECT_EQ(rx[1].command, 0xC3);
    EXPECT_EQ(rx[1].data, src);
}

// A status failure stops a write after one frame. Cut replies are tried nine times, and the check
// of the last attempt, SHORT_REPLY, is returned.
TEST_F(DeviceTest, WriteGivesTheLastCheckAndStopsAtOtherFailures) {
    start();
    open_raw();
    const Bytes block(256, 0x11);
    sim().push(Behaviour::with_status(7));
    EXPECT_EQ(raw_->write_blocks(block.data(), 5, 1), ZT_KORVELA_ERR_DEVICE_STATUS);
    EXPECT_EQ(sim().received_count(), 1u);

    sim().clear_received();
    sim().push(Behaviour::cut(5), 9);
    EXPECT_EQ(raw_->write_blocks(block.data(), 5, 1), ZT_KORVELA_ERR_SHORT_REPLY);
    EXPECT_EQ(sim().received_count(), 9u);
}

TEST_F(DeviceTest, ReplyInTwoSegmentsStillEndsInSuccess) {
    start();
    open_raw();
    const Bytes block(256, 0x22);
    // The reply arrives as 8 bytes and then the rest 30 ms later, and it must be taken as one
    // reply.
    sim().push(Behaviour::split({8}, milliseconds(30)));
    EXPECT_EQ(raw_->write_blocks(block.data(), 7, 1), 0);
    EXPECT_EQ(sim().memory(7, 1), block);
}

// A reply 1.5 s late would exceed any block time-out, yet the erase waits for it. All five blocks
// then read back as 0xFF after a single frame.
TEST_F(DeviceTest, EraseWaitsBeyondAnyBlockTimeout) {
    start();
    open_raw();
    sim().push(Behaviour::late(milliseconds(1500)));
    const auto t0 = steady_clock::now();
    EXPECT_EQ(raw_->erase_blocks(30, 5), 0);
    EXPECT_GE(duration_cast<milliseconds>(steady_clock::now() - t0).count(), 1400);
    EXPECT_EQ(sim().memory(30, 5), Bytes(5 * 256, 0xFF));
    EXPECT_EQ(sim().received_count(), 1u);
}

TEST_F(DeviceTest, EraseEndsWhenTheConnectionIsLost) {
    start();
    open_raw();
    Behaviour close = Behaviour::of(Fault::Close);
    // The simulator closes the connection 200 ms after the request, so the erase must end on the
    // lost connection, not on its long wait.
    close.delay = milliseconds(200);
    sim().push(close);
    const auto t0 = steady_clock::now();
    EXPECT_EQ(raw_->erase_blocks(30, 5), ZT_KORVELA_ERR_SHORT_REPLY);
    EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - t0).count(), 5000);
    EXPECT_EQ(sim().received_count(), 1u);
}

TEST_F(DeviceTest, SilentRegisterEndsTheLongWaits) {
    // A register that keeps the connection but answers too late: the erase
    // and the direct commands give up after the device's long bound (lowered
    // here from its minute), the erase with 100 ms more for every block.
    start();
    open_raw();
    // With 300 ms, the erase of 4 blocks is bounded at 300 + 4 × 100 = 700 ms, and the direct
    // commands at 300 ms.
    raw_->long_wait_ms = 300;
    // The exports get raw_ itself as the handle, so they use the lowered long_wait_ms.
    const auto handle = reinterpret_cast<ZtKorvelaHandle>(raw_.get());
    uint32_t sync = 0xDEADBEEF;
    struct Case {
        const char* what;
        std::function<int()> call;
        long bound_ms;
    };
    const Case cases[] = {
        {"erase of 4 blocks", [&] { return raw_->erase_blocks(30, 4); }, 700},
        {"send key", [&] { return zt_korvela_send_key(handle, 1); }, 300},
        {"get sync", [&] { return zt_korvela_get_sync(handle, &sync); }, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim().push(Behaviour::late(milliseconds(1500)));
        const auto t0 = steady_clock::now();
        EXPECT_EQ(c.call(), ZT_KORVELA_ERR_SHORT_REPLY);
        const auto took = duration_cast<milliseconds>(steady_clock::now() - t0).count();
        // Allows 20 ms below the bound. The upper limit stays under the 1500 ms delay, so a wait
        // that ran until the reply fails.
        EXPECT_GE(took, c.bound_ms - 20);
        EXPECT_LT(took, 1400);
    }
    // A failed get_sync leaves its output as it was set before the call.
    EXPECT_EQ(sync, 0xDEADBEEFu);
}

// Erase failures are returned from the first frame: two erases, two frames in all.
TEST_F(DeviceTest, EraseIsNotTriedAgain) {
    start();
    open_raw();
    sim().push(Behaviour::of(Fault::BadCrc));
    EXPECT_EQ(raw_->erase_blocks(30, 1), ZT_KORVELA_ERR_BAD_CRC);
    sim().push(Behaviour::with_status(2));
    EXPECT_EQ(raw_->erase_blocks(30, 1), ZT_KORVELA_ERR_DEVICE_STATUS);
    EXPECT_EQ(sim().received_count(), 2u);
}

// --- The exports -----------------------------------------------------------

TEST(DeviceOpen, ClosedPortGivesAnErrorAndNoExchange) {
    // Nothing listens on this port. Open still returns a handle holding the connect error, and
    // with no map read, read_goods gives NO_REGION.
    const ClosedLoopbackPort closed;
    ASSERT_NE(closed.port(), 0);
    ZtKorvelaHandle d = zt_korvela_open("127.0.0.1", closed.port());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(zt_korvela_getlasterror(d), 10061);
    uint8_t buf[64];
    EXPECT_EQ(zt_korvela_read_goods(d, buf, 0, 1), ZT_KORVELA_ERR_NO_REGION);
    zt_korvela_close(d);
}

// A null handle: close does nothing, getlasterror gives 0 and every other export returns 0.
TEST(DeviceOpen, NullHandleIsRefusedEverywhere) {
    uint8_t buf[1024] = {};
    zt_korvela_close(nullptr);
    EXPECT_EQ(zt_korvela_getlasterror(nullptr), 0);
    EXPECT_EQ(zt_korvela_read_goods(nullptr, buf, 0, 1), 0);
    EXPECT_EQ(zt_korvela_write_goods(nullptr, buf, 0, 1), 0);
    EXPECT_EQ(zt_korvela_erase_goods(nullptr), 0);
    EXPECT_EQ(zt_korvela_read_summary(nullptr, buf), 0);
    EXPECT_EQ(zt_korvela_read_operlog(nullptr, buf, 0, 32), 0);
}

TEST_F(DeviceTest, FailedMapReadAtOpenGivesNoRegionWithoutExchange) {
    // Built by hand rather than through start(), so the CRC fault is queued before open reads the
    // map.
    sim_ = std::make_unique<korvela_sim::SimRegister>(korvela_sim::Layout::standard());
    ASSERT_TRUE(sim().start(0));
    sim().push(Behaviour::of(Fault::BadCrc));
    dev_ = zt_korvela_open("127.0.0.1", sim().port());
    // Open reports no error although the map read failed, and only the map request was sent.
    ASSERT_EQ(zt_korvela_getlasterror(dev_), 0);
    ASSERT_EQ(sim().received_count(), 1u);

    Bytes buf(16384, 0xA5);
    // Each region export gives NO_REGION without sending a frame, and buf keeps its fill.
    EXPECT_EQ(zt_korvela_read_goods(dev_, buf.data(), 0, 16), ZT_KORVELA_ERR_NO_REGION);
    EXPECT_EQ(zt_korvela_write_goods(dev_, buf.data(), 0, 16), ZT_KORVELA_ERR_NO_REGION);
    EXPECT_EQ(zt_korvela_erase_goods(dev_), ZT_KORVELA_ERR_NO_REGION);
    EXPECT_EQ(zt_korvela_read_summary(dev_, buf.data()), ZT_KORVELA_ERR_NO_REGION);
    EXPECT_EQ(zt_korvela_read_operlog(dev_, buf.data(), 0, 64), ZT_KORVELA_ERR_NO_REGION);
    EXPECT_EQ(buf, Bytes(16384, 0xA5));
    // Gives any late frame time to arrive before the count is checked.
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(sim().received_count(), 1u);
}

TEST_F(DeviceTest, DevicesOpenAndCloseFromSeveralThreads) {
    start();
    // Four threads each open, read and close five times. All 20 rounds must connect and read back
    // the pattern at the start of the goods region.
    const Bytes want = pattern(sim().region(korvela_sim::kRegionGoods).first, 1);
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                ZtKorvelaHandle d = zt_korvela_open("127.0.0.1", sim().port());
                Bytes dst(256);
                if (zt_korvela_getlasterror(d) == 0 &&
                    zt_korvela_read_goods(d, dst.data(), 0, 4) == 0 && dst == want)
                    ++good;
                zt_korvela_close(d);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(good.load(), 20);
}
