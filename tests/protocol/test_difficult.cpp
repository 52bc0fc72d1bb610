// A difficult register: replies later than their time-out, requests never
// answered, replies that TCP hands over in pieces.  Every operation gets the
// reply to its own request or fails with its code, and the device goes on
// with the right bytes afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "SimFixture.h"

using namespace std::chrono;
using korvela_sim::Behaviour;
using korvela_sim::Fault;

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

} // namespace
