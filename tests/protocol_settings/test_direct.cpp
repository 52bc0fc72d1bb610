// Key, string, synchronisation and key-log commands against the simulated
// register: their frames, their replies, and their end when the connection goes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>

#include "SimFixture.h"

using korvela_sim::Behaviour;
using korvela_sim::Fault;
using korvela_sim::Reply;
using korvela_sim::Request;
using korvela_sim::SimRegister;

namespace {

// One expected request: the call to make, its command byte, its single parameter and the data
// bytes that follow the parameter.
struct FrameCase {
    const char* name;
    std::function<int(ZtKorvelaHandle)> call;
    uint8_t command;
    uint32_t param;
    std::vector<uint8_t> data;
};

class DirectTest : public SimTest {};

TEST_F(DirectTest, RequestFrames) {
    // The NUL at index 2, sent with length 4, shows that the string goes out by count and is not
    // cut at the NUL.
    static const char text[] = {'a', 'b', '\0', 'c'};
    uint32_t sync = 0;
    uint8_t keylog[1000];
    // The cases run in order against one simulator, so set sync stores 0xCAFEF00D before get sync
    // reads it back.
    const FrameCase cases[] = {
        {"key", [](ZtKorvelaHandle d) { return zt_korvela_send_key(d, 0xFE12); }, 0xD1, 0xFE12, {}},
        {"string",
         [](ZtKorvelaHandle d) { return zt_korvela_send_string(d, text, 4); },
         0xD2,
         4,
         {'a', 'b', 0, 'c'}},
        {"empty string",
         [](ZtKorvelaHandle d) { return zt_korvela_send_string(d, nullptr, 0); },
         0xD2,
         0,
         {}},
        {"set sync",
         [](ZtKorvelaHandle d) { return zt_korvela_set_sync(d, 0xCAFEF00D); },
         0xD3,
         0xCAFEF00D,
         {}},
        {"get sync", [&](ZtKorvelaHandle d) { return zt_korvela_get_sync(d, &sync); }, 0xD4, 0, {}},
        {"key log",
         [&](ZtKorvelaHandle d) { return zt_korvela_get_keylog(d, keylog); },
         0xD5,
         0,
         {}},
    };
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim().clear_received();
        ASSERT_EQ(c.call(dev()), 0);
        const auto rx = sim().received();
        ASSERT_EQ(rx.size(), 1u);
        const auto& f = rx[0];
        EXPECT_TRUE(f.crc_ok);
        // Sixteen bytes is the 10-byte head plus the command byte, the parameter count byte and
        // one 4-byte parameter; string data adds to that.
        EXPECT_EQ(f.bytes.size(), 16 + c.data.size());
        EXPECT_EQ(f.command, c.command);
        EXPECT_EQ(f.params, std::vector<uint32_t>{c.param});
        EXPECT_EQ(f.data, c.data);
    }
    // Only the key case reaches the key handler, so exactly one key is recorded.
    EXPECT_EQ(sim().keys(), std::vector<uint16_t>{0xFE12});
    EXPECT_EQ(sim().sync_value(), 0xCAFEF00Du);
    EXPECT_EQ(sync, 0xCAFEF00Du);
}

TEST_F(DirectTest, GetSyncTakesParameterOneOfAnyGoodReply) {
    start();
    uint32_t out = 0xDEADBEEF;
    // A status reply of 0 counts as good, so out is overwritten with 0.
    sim().push(Behaviour::with_status(0));
    EXPECT_EQ(zt_korvela_get_sync(dev(), &out), 0);
    EXPECT_EQ(out, 0u);

    out = 0xDEADBEEF;
    // A nonzero status is a device error, and out keeps its old value.
    sim().push(Behaviour::with_status(3));
    EXPECT_EQ(zt_korvela_get_sync(dev(), &out), ZT_KORVELA_ERR_DEVICE_STATUS);
    EXPECT_EQ(out, 0xDEADBEEFu);

    sim().push(Behaviour::of(Fault::BadCrc));
    EXPECT_EQ(zt_korvela_get_sync(dev(), &out), ZT_KORVELA_ERR_BAD_CRC);
    EXPECT_EQ(out, 0xDEADBEEFu);
    // Three calls produce three frames, so none of the failures was retried.
    EXPECT_EQ(sim().received_count(), 3u) << "direct commands are not tried again";
}

TEST_F(DirectTest, StatusErrorsAndBrokenReplies) {
    struct Case {
        const char* name;
        Behaviour behaviour;
        int result;
    };
    const Case cases[] = {
        {"status", Behaviour::with_status(9), ZT_KORVELA_ERR_DEVICE_STATUS},
        {"magic", Behaviour::of(Fault::BadMagic), ZT_KORVELA_ERR_BAD_MAGIC},
        {"crc", Behaviour::of(Fault::BadCrc), ZT_KORVELA_ERR_BAD_CRC},
    };
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim().clear_received();
        // Three scripted behaviours are queued, one for each call below, so every call meets the
        // same fault.
        for (int i = 0; i < 3; ++i)
            sim().push(c.behaviour);
        EXPECT_EQ(zt_korvela_send_key(dev(), 1), c.result);
        EXPECT_EQ(zt_korvela_send_string(dev(), "ab", 2), c.result);
        EXPECT_EQ(zt_korvela_set_sync(dev(), 5), c.result);
        // One frame per call, even though each call failed.
        EXPECT_EQ(sim().received_count(), 3u);
    }
}

// Replaces the key-log answer with `data` bytes after the first parameter.
void answer_keylog(SimRegister& sim, std::vector<uint8_t> data, uint8_t command = 0xD5) {
    // The handler is always installed under 0xD5; command only sets the reply's command byte,
    // which lets a reply claim another command.
    sim.set_handler(0xD5, [data, command](SimRegister&, const Request&) {
        Reply r;
        r.command = command;
        r.params = {0};
        r.data = data;
        return r;
    });
}

TEST_F(DirectTest, KeyLogCopiesExactlyItsThousandBytes) {
    start();
    // 1200 bytes is more than the call may copy; the i*13+1 pattern makes neighbouring bytes
    // differ.
    std::vector<uint8_t> log(1200);
    for (std::size_t i = 0; i < log.size(); ++i)
        log[i] = uint8_t(i * 13 + 1);
    answer_keylog(sim(), log);
    // The extra 1001st byte is a 0x5A guard that catches any write past 1000 bytes.
    std::vector<uint8_t> dst(1001, 0x5A);
    ASSERT_EQ(zt_korvela_get_keylog(dev(), dst.data()), 0);
    EXPECT_EQ(std::vector<uint8_t>(dst.begin(), dst.end() - 1),
              std::vector<uint8_t>(log.begin(), log.begin() + 1000));
    EXPECT_EQ(dst.back(), 0x5A);
}

TEST_F(DirectTest, KeyLogShortReplyCopiesNothing) {
    start();
    struct Case {
        const char* name;
        std::function<void()> script;
    };
    // There are three short answers: a bare status reply, 999 data bytes, and no data under
    // command 0x42. Each must give ZT_KORVELA_ERR_DATA_LENGTH and leave dst untouched.
    const Case cases[] = {
        {"status 0", [&] { sim().push(Behaviour::with_status(0)); }},
        {"999 bytes", [&] { answer_keylog(sim(), std::vector<uint8_t>(999, 0x11)); }},
        {"no data", [&] { answer_keylog(sim(), {}, 0x42); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.script();
        std::vector<uint8_t> dst(1000, 0x5A);
        EXPECT_EQ(zt_korvela_get_keylog(dev(), dst.data()), ZT_KORVELA_ERR_DATA_LENGTH);
        EXPECT_EQ(dst, std::vector<uint8_t>(1000, 0x5A));
    }
}

TEST_F(DirectTest, NullHandleOrKeyLogBufferSendsNothing) {
    start();
    uint32_t out = 7;
    uint8_t buf[1000];
    // A null handle returns 0, the same value as success, and sends nothing.
    EXPECT_EQ(zt_korvela_send_key(nullptr, 1), 0);
    EXPECT_EQ(zt_korvela_send_string(nullptr, "a", 1), 0);
    EXPECT_EQ(zt_korvela_set_sync(nullptr, 1), 0);
    EXPECT_EQ(zt_korvela_get_sync(nullptr, &out), 0);
    EXPECT_EQ(zt_korvela_get_keylog(nullptr, buf), 0);
    EXPECT_EQ(zt_korvela_get_keylog(dev(), nullptr), 0);
    // get_sync with a null handle did not write to out.
    EXPECT_EQ(out, 7u);
    EXPECT_EQ(sim().received_count(), 0u);
}

TEST_F(DirectTest, LateRepliesAreWaitedFor) {
    // Longer than any block exchange waits: these commands have no time
    // limit of their own, and a late reply is still their answer.
    using namespace std::chrono;
    uint32_t sync = 0;
    std::vector<uint8_t> keylog(1000, 0x5A);
    const std::pair<const char*, std::function<int(ZtKorvelaHandle)>> calls[] = {
        {"key", [](ZtKorvelaHandle d) { return zt_korvela_send_key(d, 7); }},
        {"string", [](ZtKorvelaHandle d) { return zt_korvela_send_string(d, "ab", 2); }},
        {"set sync", [](ZtKorvelaHandle d) { return zt_korvela_set_sync(d, 0x1234); }},
        {"get sync", [&](ZtKorvelaHandle d) { return zt_korvela_get_sync(d, &sync); }},
        {"key log", [&](ZtKorvelaHandle d) { return zt_korvela_get_keylog(d, keylog.data()); }},
    };
    start();
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        sim().clear_received();
        // Each reply is held for 1100 ms before it is sent.
        sim().push(Behaviour::late(milliseconds(1100)));
        const auto t0 = steady_clock::now();
        EXPECT_EQ(call(dev()), 0);
        // At least 1000 ms passed, so the call kept waiting instead of giving up.
        EXPECT_GE(steady_clock::now() - t0, milliseconds(1000));
        EXPECT_EQ(sim().received_count(), 1u);
    }
    EXPECT_EQ(sync, 0x1234u);
    // The simulated key log stores keys as two little-endian bytes, so key 7 appears as 7 in byte
    // 0.
    EXPECT_EQ(keylog[0], 7); // the key pressed above, as the register logs it
}

TEST_F(DirectTest, LostConnectionEndsTheWait) {
    start();
    // Fault::Close makes the simulator drop the connection after 100 ms without replying; the call
    // must return ERR_SHORT_REPLY well inside 10 s instead of waiting on.
    Behaviour close = Behaviour::of(Fault::Close);
    close.delay = std::chrono::milliseconds(100);
    sim().push(close);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(zt_korvela_send_key(dev(), 1), ZT_KORVELA_ERR_SHORT_REPLY);
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(waited, std::chrono::seconds(10));
}

} // namespace
