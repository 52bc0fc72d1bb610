// A difficult register: replies later than their time-out, requests never
// answered, replies that TCP hands over in pieces.  Every operation gets the
// reply to its own request or fails with its code, and the device goes on
// with the right bytes afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "SimFixture.h"
#include "Within.h"

using namespace std::chrono;
using korvela_sim::Behaviour;
using korvela_sim::Fault;
using korvela_sim::Listener;
using test::Within;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint8_t W = 0xC3;

// The goods region filled with records that all differ, so that a reply
// taken for the wrong request shows.
class DifficultTest : public SimTest {
protected:
    void SetUp() override { start(); }
    void start() {
        SimTest::start();
        fill_goods();
    }
    void fill_goods() {
        goods_ = sim().region(korvela_sim::kRegionGoods);
        Bytes mem(std::size_t(goods_.count) * 256);
        for (std::size_t i = 0; i < mem.size(); ++i)
            mem[i] = uint8_t((i / 64) * 7 + i % 64);
        sim().set_memory(goods_.first, 0, mem);
    }
    // What the register holds for goods records [first, first + count).
    Bytes held(uint32_t first, uint32_t count) const {
        const Bytes m = sim_->memory(goods_.first, goods_.count);
        return Bytes(m.begin() + first * 64, m.begin() + (first + count) * 64);
    }
    // Reads goods records and checks they are what the register holds.
    void expect_read(uint16_t first, uint16_t count) {
        Bytes dst(std::size_t(count) * 64, 0);
        ASSERT_EQ(zt_korvela_read_goods(dev(), dst.data(), first, count), 0)
            << "records " << first << "+" << count;
        EXPECT_EQ(dst, held(first, count)) << "records " << first << "+" << count;
    }
    korvela_sim::MapEntry goods_;
};

TEST_F(DifficultTest, LateReadIsNotTakenByTheRetryOrTheNextCommand) {
    sim().push(Behaviour::late(milliseconds(400))); // the time-out is 200 ms
    expect_read(0, 32);
    expect_read(32, 16);
}

TEST_F(DifficultTest, DownloadPatternWithEveryThirdRequestLate) {
    korvela_sim::Rules rules;
    rules.late_every = 3;
    rules.late_by = milliseconds(400);
    sim().set_rules(rules);
    for (uint16_t first = 0; first < 8 * 16; first += 16)
        expect_read(first, 16);
    sim().set_rules({});
    expect_read(200, 16);
}

TEST_F(DifficultTest, LateWriteThenRefusedWriteReportsTheRefusal) {
    Bytes src(32 * 64);
    for (std::size_t i = 0; i < src.size(); ++i)
        src[i] = uint8_t(0xA0 ^ i);
    sim().push(Behaviour::late(milliseconds(750))); // the time-out is 400 ms
    sim().push(Behaviour::ok());                    // the first write's retry
    sim().push(Behaviour::with_status(7));          // the second write
    EXPECT_EQ(zt_korvela_write_goods(dev(), src.data(), 0, 32), ZT_KORVELA_ERR_DEVICE_STATUS);
    std::vector<Req> want = {{W, goods_.first, 4}, {W, goods_.first, 4}, {W, goods_.first + 4u, 4}};
    EXPECT_EQ(requests(), want);
    EXPECT_EQ(held(0, 16), Bytes(src.begin(), src.begin() + 16 * 64));
    // Reads see what the register holds.
    expect_read(0, 32);
}

TEST_F(DifficultTest, RequestsNeverAnsweredThenAnsweredAgain) {
    sim().push(Behaviour::of(Fault::NoReply));
    expect_read(0, 32);
    korvela_sim::Rules rules;
    rules.silent_every = 4;
    sim().set_rules(rules);
    for (uint16_t first = 0; first < 6 * 16; first += 16)
        expect_read(first, 16);
    sim().set_rules({});
    expect_read(100, 8);
}

// Replies handed over in pieces, for every kind of reply the library reads.
struct PiecesCase {
    const char* name;
    std::function<std::vector<std::size_t>(std::size_t size)> cuts;
    milliseconds gap;
};

std::vector<std::size_t> after_head(std::size_t) {
    return {16};
}
std::vector<std::size_t> at_536(std::size_t) {
    return {536};
}
std::vector<std::size_t> in_three(std::size_t size) {
    return {size / 3, 2 * size / 3};
}

class RepliesInPieces : public SimTest, public testing::WithParamInterface<PiecesCase> {};

TEST_P(RepliesInPieces, AreTakenWhole) {
    const PiecesCase& k = GetParam();
    auto split = [&](std::size_t reply_size) {
        return Behaviour::split(k.cuts(reply_size), duration_cast<microseconds>(k.gap));
    };
    sim_ = std::make_unique<korvela_sim::SimRegister>();
    ASSERT_TRUE(sim_->start(0));
    const auto goods = sim_->region(korvela_sim::kRegionGoods);
    const auto settings = sim_->region(korvela_sim::kRegionSettings);
    Bytes mem(8 * 256);
    for (std::size_t i = 0; i < mem.size(); ++i)
        mem[i] = uint8_t(i * 5 + 3);
    sim_->set_memory(goods.first, 0, mem);
    sim_->set_memory(settings.first, 0, mem);
    Bytes log(1000);
    for (std::size_t i = 0; i < log.size(); ++i)
        log[i] = uint8_t(i * 11 + 1);
    sim_->set_handler(0xD5, [log](korvela_sim::SimRegister&, const korvela_sim::Request&) {
        korvela_sim::Reply r;
        r.command = 0xD5;
        r.params = {0};
        r.data = log;
        return r;
    });

    // The memory map at open (a 272-byte reply): the goods region is known.
    sim_->push(split(272));
    dev_ = zt_korvela_open("127.0.0.1", sim_->port());
    ASSERT_EQ(zt_korvela_getlasterror(dev_), 0);
    ASSERT_EQ(sim_->received_count(), 1u);

    // Goods, 16 records: a 1040-byte reply.
    sim_->push(split(1040));
    Bytes got(16 * 64, 0);
    ASSERT_EQ(zt_korvela_read_goods(dev_, got.data(), 4, 16), 0);
    EXPECT_EQ(got, Bytes(mem.begin() + 256, mem.begin() + 5 * 256));

    // The cashiers of the settings region, two blocks: a 528-byte reply.
    sim_->push(split(528));
    Bytes users(512, 0);
    ASSERT_EQ(zt_korvela_read_users(dev_, users.data()), 0);
    EXPECT_EQ(users, Bytes(mem.begin() + 2 * 256, mem.begin() + 4 * 256));

    // The key log: a 1016-byte reply.
    sim_->push(split(1016));
    Bytes keys(1000, 0);
    ASSERT_EQ(zt_korvela_get_keylog(dev_, keys.data()), 0);
    EXPECT_EQ(keys, log);

    // One request each, none of them tried again.
    EXPECT_EQ(sim_->received_count(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Device, RepliesInPieces,
                         testing::Values(PiecesCase{"AfterTheHead", after_head, 0ms},
                                         PiecesCase{"AfterTheHead30ms", after_head, 30ms},
                                         PiecesCase{"At536", at_536, 0ms},
                                         PiecesCase{"At536After1ms", at_536, 1ms},
                                         PiecesCase{"InThree", in_three, 0ms},
                                         PiecesCase{"InThreeAfter1ms", in_three, 1ms},
                                         PiecesCase{"InThreeAfter30ms", in_three, 30ms}),
                         [](const auto& param) { return std::string(param.param.name); });

// The register answers a read after its time-out and closes the connection
// right behind the reply, before the read's next attempt or as it begins:
// that attempt connects afresh and gets the records, and the device goes on.
TEST_F(DifficultTest, RegisterClosingAStaleConnectionIsReadOnANewOne) {
    // A 16-record read waits 200 ms, then sleeps 100 ms before its next attempt.
    for (const auto late : {milliseconds(250), milliseconds(300)})
        for (int run = 0; run < 5; ++run) {
            SCOPED_TRACE(testing::Message() << late.count() << " ms, run " << run);
            sim().clear_received();
            sim().push(Behaviour::then(korvela_sim::After::Close, late));
            expect_read(0, 16);
            EXPECT_EQ(zt_korvela_getlasterror(dev()), 0);
            const auto got = sim().received();
            ASSERT_EQ(got.size(), 2u);
            EXPECT_NE(got[0].connection, got[1].connection);
            expect_read(16, 16);
        }
}

// A register that closes or resets the connection between operations: the
// device says so before it is used again and keeps saying it, and the next
// operation fails without touching its records.
TEST_F(DifficultTest, ConnectionEndedBetweenOperationsIsReported) {
    for (const auto after : {korvela_sim::After::Close, korvela_sim::After::Reset}) {
        SCOPED_TRACE(after == korvela_sim::After::Close ? "closed" : "reset");
        zt_korvela_close(dev_);
        dev_ = nullptr;
        start();
        sim().push(Behaviour::then(after));
        expect_read(0, 16);
        const auto deadline = steady_clock::now() + seconds(2);
        while (zt_korvela_getlasterror(dev()) == 0 && steady_clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(1));
        EXPECT_EQ(zt_korvela_getlasterror(dev()), 10054);
        Bytes dst(16 * 64, 0x5A);
        EXPECT_EQ(zt_korvela_read_goods(dev(), dst.data(), 16, 16), ZT_KORVELA_ERR_SHORT_REPLY);
        EXPECT_EQ(dst, Bytes(16 * 64, 0x5A));
        EXPECT_EQ(zt_korvela_getlasterror(dev()), 10054);
        EXPECT_EQ(sim().connections(), 1u);
    }
}

// A reply whose rest comes only after the time-out: what came is judged as
// it stands, and the rest, when it comes, is nobody's reply.
TEST_F(DifficultTest, RestAfterTheTimeoutIsNeverTakenLater) {
    struct Case {
        const char* name;
        std::size_t cut;
        int result;
        std::size_t requests;
    };
    const Case cases[] = {
        // Past the head: a reply of the wrong length, not tried again.
        {"600 of 1040 bytes", 600, ZT_KORVELA_ERR_BAD_LENGTH, 1},
        // Too short for a reply: tried again at once, and the retry's own
        // reply is the answer.
        {"10 of 1040 bytes", 10, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim().clear_received();
        sim().push(Behaviour::split({c.cut}, milliseconds(400))); // the time-out is 200 ms
        Bytes dst(16 * 64, 0x5A);
        EXPECT_EQ(zt_korvela_read_goods(dev(), dst.data(), 16, 16), c.result);
        EXPECT_EQ(sim().received_count(), c.requests);
        if (c.result == 0)
            EXPECT_EQ(dst, held(16, 16));
        else
            EXPECT_EQ(dst, Bytes(16 * 64, 0x5A));
        // The rest arrives while these wait for their own replies.
        expect_read(0, 16);
        expect_read(32, 16);
    }
}

// Bytes that are no frame, with the real frame 50 ms behind them.  The
// operation that meets them fails with its code (or, when they are too short
// for a reply, succeeds by its retry), and no later request, in the same
// operation or the next one started at once, takes the late frame.
struct JunkCase {
    const char* name;
    Bytes junk;
    int read;  // result of the read that meets them
    int erase; // result of the erase that meets them
};

void PrintTo(const JunkCase& k, std::ostream* os) {
    *os << k.name;
}

class JunkReplies : public DifficultTest, public testing::WithParamInterface<JunkCase> {
protected:
    Behaviour junk_then_frame() const {
        return Behaviour::junk_first(GetParam().junk, milliseconds(50));
    }
};

TEST_P(JunkReplies, ReadThenReadGetsEachItsOwnRecords) {
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        // The first of the read's two commands meets them.
        sim().push(junk_then_frame());
        Bytes dst(32 * 64, 0x5A);
        EXPECT_EQ(zt_korvela_read_goods(dev(), dst.data(), 0, 32), GetParam().read);
        EXPECT_EQ(dst, GetParam().read == 0 ? held(0, 32) : Bytes(32 * 64, 0x5A));
        expect_read(64, 16);
    }
}

TEST_P(JunkReplies, RefusedWriteAfterThemIsNeverSuccess) {
    Bytes src(4 * 64, 0x3C);
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        sim().clear_received();
        sim().push(junk_then_frame());
        sim().push(Behaviour::with_status(5));
        EXPECT_EQ(zt_korvela_erase_goods(dev()), GetParam().erase);
        EXPECT_EQ(zt_korvela_write_goods(dev(), src.data(), 0, 4), ZT_KORVELA_ERR_DEVICE_STATUS);
        const auto got = sim().received();
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].command, 0xC4);
        EXPECT_EQ(got[1].command, W);
        EXPECT_NE(got[0].connection, got[1].connection);
    }
}

const std::string kTextLine = "HTTP/1.1 400 Bad Request\r\n";

INSTANTIATE_TEST_SUITE_P(
    Device, JunkReplies,
    testing::Values(
        JunkCase{"OneByte", Bytes{0x00}, 0, ZT_KORVELA_ERR_SHORT_REPLY},
        JunkCase{"EightBytes", Bytes{1, 2, 3, 4, 5, 6, 7, 8}, 0, ZT_KORVELA_ERR_SHORT_REPLY},
        JunkCase{"SixteenZeros", Bytes(16, 0), ZT_KORVELA_ERR_BAD_MAGIC, ZT_KORVELA_ERR_BAD_MAGIC},
        JunkCase{"TextLine", Bytes(kTextLine.begin(), kTextLine.end()), ZT_KORVELA_ERR_BAD_MAGIC,
                 ZT_KORVELA_ERR_BAD_MAGIC}),
    [](const auto& param) { return std::string(param.param.name); });

// A device on a register whose listener turns once the device's connection
// is in: closed (a register that restarts, so a reconnect is refused) or
// with its queue full (one overloaded, so a reconnect gets no answer).  The
// device is closed within a watchdog.
class RestartingRegister {
public:
    explicit RestartingRegister(Listener after_first) {
        reg_.set_listener_after(1, after_first);
        EXPECT_TRUE(reg_.start());
        dev_ = zt_korvela_open("127.0.0.1", reg_.port());
        EXPECT_EQ(zt_korvela_getlasterror(dev_), 0);
        EXPECT_TRUE(reg_.wait_listener_turned(seconds(5)));
        reg_.clear_received();
    }
    ~RestartingRegister() {
        Within(seconds(5), [this] {
            zt_korvela_close(dev_);
            return 0;
        });
    }
    korvela_sim::SimRegister& reg() { return reg_; }
    ZtKorvelaHandle dev() const { return dev_; }

private:
    korvela_sim::SimRegister reg_;
    ZtKorvelaHandle dev_ = nullptr;
};

TEST(RefusedReconnect, ReadGivesShortReplyWithTheRefusalAndKeepsItsSleeps) {
    RestartingRegister r(Listener::Closed);
    r.reg().push(Behaviour::junk_first({0x00}, milliseconds(50)));
    Bytes dst(4 * 64, 0x5A);
    const auto start = steady_clock::now();
    EXPECT_EQ(Within(seconds(10), [&] { return zt_korvela_read_goods(r.dev(), dst.data(), 0, 4); }),
              ZT_KORVELA_ERR_SHORT_REPLY);
    const auto took = steady_clock::now() - start;
    EXPECT_EQ(zt_korvela_getlasterror(r.dev()), 10061);
    EXPECT_EQ(dst, Bytes(4 * 64, 0x5A));
    EXPECT_EQ(r.reg().received_count(), 1u);
    // The eight attempts after the byte find no connection, each with its sleep.
    EXPECT_GE(took, milliseconds(750));
    EXPECT_LT(took, seconds(3));
}

TEST(RefusedReconnect, CloseReturnsEveryTime) {
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE(trial);
        RestartingRegister r(Listener::Closed);
        r.reg().push(Behaviour::junk_first({0x00}, milliseconds(50)));
        EXPECT_EQ(zt_korvela_erase_goods(r.dev()), ZT_KORVELA_ERR_SHORT_REPLY);
        EXPECT_EQ(Within(seconds(5), [&] { return zt_korvela_erase_goods(r.dev()); }),
                  ZT_KORVELA_ERR_SHORT_REPLY);
        EXPECT_EQ(zt_korvela_getlasterror(r.dev()), 10061);
        if (trial % 2 == 1)
            std::this_thread::sleep_for(milliseconds(1));
    } // closed here, within the watchdog
}

// The reconnect of a one-block read after a time-out meets a register that
// takes no more connections: the read still ends within its own bound,
// 9 x (125 + 100) ms, not the 21 s a connect may take.
TEST(FullAcceptQueue, OneBlockReadEndsWithinItsBound) {
    RestartingRegister r(Listener::QueueFull);
    r.reg().push(Behaviour::of(Fault::NoReply));
    Bytes dst(4 * 64, 0x5A);
    const auto start = steady_clock::now();
    EXPECT_EQ(Within(seconds(30), [&] { return zt_korvela_read_goods(r.dev(), dst.data(), 0, 4); }),
              ZT_KORVELA_ERR_SHORT_REPLY);
    const auto took = steady_clock::now() - start;
    EXPECT_EQ(zt_korvela_getlasterror(r.dev()), 10060);
    EXPECT_EQ(r.reg().received_count(), 1u);
    // Time-out, sleep, the reconnect's share of the time-out, then eight sleeps.
    EXPECT_GE(took, milliseconds(1000));
    EXPECT_LT(took, milliseconds(2025) + seconds(1));
}

} // namespace
