// How a connection ends, and what its handle says and does afterwards,
// against the simulated register on 127.0.0.1: a close or a reset by the
// register, on a live connection or on one an exchange left stale, a refused
// reconnect, a register that stops reading.

#include "Ipclient.h"
#include "SimRegister.h"
#include "Within.h"
#include "zt_ip.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using korvela_sim::After;
using korvela_sim::Behaviour;
using korvela_sim::ConnectionEnd;
using korvela_sim::Fault;
using korvela_sim::Listener;
using korvela_sim::SimRegister;
using test::Within;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

namespace {

// Reads block 0; the register answers with a 272-byte frame.
const Bytes kRead = korvela_sim::encode_frame(0xC2, {0, 1}, {});
constexpr int kReadReply = 272;

// Far more than the socket buffers of both sides hold.
const Bytes& Huge() {
    static const Bytes huge(16u << 20, 0x5A);
    return huge;
}

int Exchange(ZtIpHandle h, Bytes& reply, uint32_t timeout, const Bytes& request = kRead) {
    return zt_ip_sendrecv(h, request.data(), int(request.size()), reply.data(), int(reply.size()),
                          timeout);
}

void Close(ZtIpHandle h) {
    Within(5s, [h] {
        zt_ip_close(h);
        return 0;
    });
}

// Waits until the handle reports an error; gives what it reports then.
int ErrorOnceSeen(ZtIpHandle h) {
    const auto deadline = Clock::now() + 2s;
    while (zt_ip_getlasterror(h) == 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    return zt_ip_getlasterror(h);
}

// When the next exchange begins, against the end of the first connection.
enum class When {
    Early,     // right after the first exchange returned
    AsItLands, // as soon as the register has closed or reset the connection
    Seen,      // once the end has surely reached the client
};

struct EndCase {
    const char* name;
    Behaviour first;       // the register's answer to the first request
    uint32_t firstTimeout; // of the first exchange: short ones leave the connection stale
    Listener listener;     // once the first connection is in
    int error;             // the last error from the end on; 0: the next exchange connects afresh
};

void PrintTo(const EndCase& k, std::ostream* os) {
    *os << k.name;
}

class ConnectionEnds : public testing::TestWithParam<EndCase> {
protected:
    void Trial(When when);
};

void ConnectionEnds::Trial(When when) {
    const EndCase& k = GetParam();
    const bool stale = k.firstTimeout < 1000;
    const bool registerEnds = k.first.after != After::Keep;
    SimRegister reg;
    reg.set_listener_after(1, k.listener);
    reg.push(k.first);
    ASSERT_TRUE(reg.start());
    const Bytes block0 = korvela_sim::encode_frame(0xC2, {1}, reg.memory(0, 1));
    ZtIpHandle h = zt_ip_open("127.0.0.1", reg.port());
    ASSERT_EQ(zt_ip_getlasterror(h), 0);
    std::this_thread::sleep_for(5ms); // the receiving thread is waiting for bytes by then
    Bytes reply(512);
    ASSERT_EQ(Exchange(h, reply, k.firstTimeout), stale ? 0 : kReadReply);
    // The register's script goes by the order it takes requests in: the
    // first must be in before the next goes out.
    ASSERT_TRUE(reg.wait_received(1, 2s));

    if (registerEnds && when != When::Early) {
        ASSERT_TRUE(reg.wait_connection_end(0, 2s));
    }
    if (registerEnds && when == When::Seen) {
        if (stale)
            std::this_thread::sleep_for(20ms);
        else // a dead handle says so before anyone uses it
            EXPECT_EQ(ErrorOnceSeen(h), k.error) << "before the next exchange";
    }

    // The next exchange: its own reply on a new connection, or a clear error.
    for (int exchange = 2; exchange <= 3; ++exchange) {
        SCOPED_TRACE(exchange);
        std::fill(reply.begin(), reply.end(), 0);
        const int n = Within(5s, [&] { return Exchange(h, reply, 2000); });
        if (k.error == 0) {
            ASSERT_EQ(n, kReadReply);
            EXPECT_EQ(Bytes(reply.begin(), reply.begin() + n), block0);
            EXPECT_EQ(reg.received().back().connection, 1u);
        } else {
            EXPECT_EQ(n, 0);
        }
        EXPECT_EQ(zt_ip_getlasterror(h), k.error);
    }
    if (k.error != 0) {
        // Nothing goes out on a lost connection, and the error stays.
        EXPECT_EQ(zt_ip_send(h, kRead.data(), int(kRead.size())), 0);
        EXPECT_EQ(zt_ip_getlasterror(h), k.error);
    }
    EXPECT_EQ(reg.connections(), k.error == 0 ? 2u : 1u);
    Close(h);
}

// Enough trials of each timing that an end taken for the wrong connection
// (or a stale one taken for lost) shows, also under the thread sanitizer.
TEST_P(ConnectionEnds, LastErrorAndTheNextExchanges) {
    for (When when : {When::Early, When::AsItLands, When::Seen})
        for (int trial = 0; trial < 12; ++trial) {
            SCOPED_TRACE(testing::Message() << "timing " << int(when) << ", trial " << trial);
            Trial(when);
            if (HasFatalFailure())
                return;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Transport, ConnectionEnds,
    testing::Values(
        EndCase{"FinBetweenExchanges", Behaviour::then(After::Close), 2000, Listener::Open, 10054},
        // The reply comes after the time-out, the close right behind it.
        EndCase{"FinOnAStaleConnection", Behaviour::then(After::Close, 150ms), 20, Listener::Open,
                0},
        EndCase{"ResetBetweenExchanges", Behaviour::then(After::Reset), 2000, Listener::Open,
                10054},
        EndCase{"ResetOnAStaleConnection", Behaviour::then(After::Reset, 150ms), 20, Listener::Open,
                0},
        EndCase{"RefusedReconnect", Behaviour::of(Fault::NoReply), 20, Listener::Closed, 10061}),
    [](const auto& param) { return std::string(param.param.name); });

// A register that reads nothing from the first connection made to it.
class RegisterThatStopsReading : public testing::Test {
protected:
    void SetUp() override {
        Huge(); // made before anything is timed
        reg.stop_reading(0);
        ASSERT_TRUE(reg.start());
    }
    ZtIpHandle OpenHandle() {
        ZtIpHandle h = zt_ip_open("127.0.0.1", reg.port());
        EXPECT_EQ(zt_ip_getlasterror(h), 0);
        return h;
    }

    SimRegister reg;
    Bytes reply = Bytes(512);
};

// An exchange whose request the register does not take: its send gives up at
// the exchange's time-out, the next exchange connects afresh.
TEST_F(RegisterThatStopsReading, ExchangeEndsWithItsTimeout) {
    ZtIpHandle h = OpenHandle();
    const auto start = Clock::now();
    EXPECT_EQ(Within(10s, [&] { return Exchange(h, reply, 200, Huge()); }), 0);
    const auto took = Clock::now() - start;
    EXPECT_EQ(zt_ip_getlasterror(h), 10060);
    EXPECT_GE(took, 190ms);
    EXPECT_LT(took, 200ms + 1s);
    EXPECT_EQ(Within(5s, [&] { return Exchange(h, reply, 2000); }), kReadReply);
    EXPECT_EQ(zt_ip_getlasterror(h), 0);
    EXPECT_EQ(reg.received().size(), 1u); // only the second request, on the new connection
    Close(h);
}

// Without a time-out the send waits for the register as long as it keeps the
// connection, and ends when it closes.
TEST_F(RegisterThatStopsReading, UnlimitedExchangeEndsWhenTheRegisterCloses) {
    ZtIpHandle h = OpenHandle();
    auto result =
        std::async(std::launch::async, [&] { return Exchange(h, reply, ZT_IP_INFINITE, Huge()); });
    EXPECT_EQ(result.wait_for(300ms), std::future_status::timeout) << "gave up without a reason";
    reg.stop();
    if (result.wait_for(5s) != std::future_status::ready) {
        ADD_FAILURE() << "the exchange did not end when the register closed";
        std::fflush(nullptr);
        std::_Exit(1);
    }
    EXPECT_EQ(result.get(), 0);
    EXPECT_EQ(zt_ip_getlasterror(h), 10054);
    Close(h);
}

// A plain send has a bound of its own; when it passes, the connection is lost.
TEST_F(RegisterThatStopsReading, PlainSendGivesUpAfterItsBound) {
    EXPECT_EQ(IpClient::kSendBoundMs, 10000u);
    IpClient client;
    client.send_bound_ms = 300;
    client.Connect("127.0.0.1", reg.port());
    ASSERT_EQ(client.LastError(), 0);
    const Bytes& huge = Huge();
    const auto start = Clock::now();
    const int sent =
        Within(10s, [&] { return client.SendData(huge.data(), int(huge.size()), 0, false); });
    const auto took = Clock::now() - start;
    EXPECT_LT(sent, int(huge.size()));
    EXPECT_EQ(client.LastError(), 10060);
    EXPECT_GE(took, 290ms);
    EXPECT_LT(took, 300ms + 1s);
    // Lost: the rest is dropped with a reset, and nothing more goes out.
    ASSERT_TRUE(reg.wait_connection_end(0, 2s));
    EXPECT_EQ(reg.connection_end(0), ConnectionEnd::ResetByClient);
    EXPECT_EQ(Within(5s,
                     [&] {
                         return client.Exchange(kRead.data(), int(kRead.size()), reply.data(),
                                                int(reply.size()), 2000);
                     }),
              0);
    EXPECT_EQ(client.LastError(), 10060);
    EXPECT_EQ(reg.connections(), 1u);
    client.Close();
}

// A connection given up on ends with a reset, so that nothing of a request
// still queued on this side reaches the register afterwards; one that ends
// in order keeps the orderly close.
struct AbandonCase {
    const char* name;
    bool registerReads;    // false: the register reads nothing from the first connection
    Behaviour first;       // its answer to the first request
    uint32_t firstTimeout; // of the first exchange
    bool thenClose;        // the handle is closed instead of exchanging again
    ConnectionEnd end;     // of the first connection, as the register sees it
};

void PrintTo(const AbandonCase& k, std::ostream* os) {
    *os << k.name;
}

class AbandonedConnections : public testing::TestWithParam<AbandonCase> {};

TEST_P(AbandonedConnections, EndAsTheRegisterSeesIt) {
    const AbandonCase& k = GetParam();
    SimRegister reg;
    if (!k.registerReads)
        reg.stop_reading(0);
    reg.push(k.first);
    ASSERT_TRUE(reg.start());
    ZtIpHandle h = zt_ip_open("127.0.0.1", reg.port());
    ASSERT_EQ(zt_ip_getlasterror(h), 0);
    Bytes reply(512);
    const int first = Within(
        10s, [&] { return Exchange(h, reply, k.firstTimeout, k.registerReads ? kRead : Huge()); });
    EXPECT_EQ(first, k.first.fault == Fault::None && k.registerReads ? kReadReply : 0);
    if (k.registerReads) { // the first request takes its answer before the next comes
        ASSERT_TRUE(reg.wait_received(1, 2s));
    }
    if (k.thenClose)
        Close(h);
    else
        EXPECT_EQ(Within(5s, [&] { return Exchange(h, reply, 2000); }), kReadReply);
    ASSERT_TRUE(reg.wait_connection_end(0, 2s));
    EXPECT_EQ(reg.connection_end(0), k.end);
    if (!k.thenClose)
        Close(h);
}

INSTANTIATE_TEST_SUITE_P(
    Transport, AbandonedConnections,
    testing::Values(AbandonCase{"RequestNotTaken", false, Behaviour::ok(), 200, false,
                                ConnectionEnd::ResetByClient},
                    AbandonCase{"NoReplyInTime", true, Behaviour::of(Fault::NoReply), 50, false,
                                ConnectionEnd::ResetByClient},
                    AbandonCase{"ClosedWhileStale", true, Behaviour::of(Fault::NoReply), 50, true,
                                ConnectionEnd::ResetByClient},
                    AbandonCase{"ClosedWhileLive", true, Behaviour::ok(), 2000, true,
                                ConnectionEnd::ClosedByClient}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
