// libztip against a scripted peer on 127.0.0.1.

#include "Ipclient.h"
#include "LoopbackPort.h"
#include "ProcessCounts.h"
#include "ScriptedPeer.h"
#include "SimRegister.h"
#include "Within.h"
#include "zt/SocketError.h"
#include "zt_ip.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <poll.h>
#include <string>
#include <time.h>

using namespace std::chrono_literals;
using test::Bytes;
using test::FdCount;
using test::Frame;
using test::ScriptedPeer;
using test::Step;
using test::ThreadCount;
using test::Within;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t kRequestSize = 20;

Bytes Request(unsigned char fill) {
    return Bytes(kRequestSize, fill);
}

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Answers every request with its own bytes, reversed.
Step Echo(const Bytes& request, int) {
    return Step{Bytes(request.rbegin(), request.rend())};
}

// A thread that has just ended (our helper threads too) may still be listed
// for a moment: give the count a little time to come down to the expected
// value before it is compared.
int Steady(int (*count)()) {
    int n = count();
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(10ms);
        const int again = count();
        if (again == n)
            break;
        n = again;
    }
    return n;
}

int Settled(int (*count)(), int expected) {
    const auto deadline = Clock::now() + 1s;
    int n = count();
    while (n != expected && Clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
        n = count();
    }
    return n;
}

struct Closer {
    void operator()(ZtIpClient* c) const { zt_ip_close(c); }
};
using Client = std::unique_ptr<ZtIpClient, Closer>;

Client Open(const ScriptedPeer& peer) {
    return Client(zt_ip_open("127.0.0.1", peer.port()));
}

int SendRecv(const Client& c, const Bytes& request, Bytes& reply, uint32_t timeout = 2000) {
    return zt_ip_sendrecv(c.get(), request.data(), static_cast<int>(request.size()), reply.data(),
                          static_cast<int>(reply.size()), timeout);
}

// zt_ip_recv never waits: poll it until `want` bytes came or a second passed.
Bytes ReceiveUpTo(const Client& c, size_t want) {
    Bytes got;
    const auto deadline = Clock::now() + 1s;
    while (got.size() < want && Clock::now() < deadline) {
        unsigned char buf[256];
        const int n = zt_ip_recv(c.get(), buf, static_cast<int>(sizeof buf));
        got.insert(got.end(), buf, buf + n);
        if (n == 0)
            std::this_thread::sleep_for(2ms);
    }
    return got;
}

TEST(Transport, ExchangesRequestsAndReplies) {
    ScriptedPeer peer(kRequestSize, Echo);
    auto c = Open(peer);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(zt_ip_getlasterror(c.get()), 0);
    EXPECT_EQ(zt_ip_getbuffersize(c.get()), 65536);
    for (unsigned char i = 1; i <= 3; ++i) {
        Bytes request = Request(i);
        request[0] = 0x40; // not a frame: returned as it comes
        Bytes reply(64);
        ASSERT_EQ(SendRecv(c, request, reply), int(kRequestSize));
        EXPECT_EQ(Bytes(reply.begin(), reply.begin() + kRequestSize),
                  Bytes(request.rbegin(), request.rend()));
    }
    // A plain send, then its answer taken without waiting in the exchange.
    const Bytes request = Request(9);
    EXPECT_EQ(zt_ip_send(c.get(), request.data(), int(request.size())), int(kRequestSize));
    EXPECT_EQ(ReceiveUpTo(c, kRequestSize), request); // symmetric, so reversed is itself
    EXPECT_EQ(peer.requests().size(), 4u);
    EXPECT_EQ(zt_ip_getlasterror(c.get()), 0);
}

TEST(Transport, ReplyLargerThanCapacityIsCutAtCapacity) {
    const Bytes frame = Frame(1030, 0x5A);
    ScriptedPeer peer(kRequestSize, [&](const Bytes& request, int) {
        return Step{request[0] == 1 ? frame : Text("next reply")};
    });
    auto c = Open(peer);
    Bytes reply(100);
    ASSERT_EQ(SendRecv(c, Request(1), reply), 100);
    EXPECT_EQ(reply, Bytes(frame.begin(), frame.begin() + 100));
    // The rest of the cut reply is not the next reply.
    Bytes next(64);
    ASSERT_EQ(SendRecv(c, Request(2), next), 10);
    EXPECT_EQ(Bytes(next.begin(), next.begin() + 10), Text("next reply"));
}

TEST(Transport, NullHandleAndRefusedArgumentsReturnZero) {
    unsigned char buf[16] = {};
    zt_ip_close(nullptr);
    EXPECT_EQ(zt_ip_setbuffersize(nullptr, 100), 0);
    EXPECT_EQ(zt_ip_getbuffersize(nullptr), 0);
    EXPECT_EQ(zt_ip_getlasterror(nullptr), 0);
    EXPECT_EQ(zt_ip_send(nullptr, buf, 4), 0);
    EXPECT_EQ(zt_ip_recv(nullptr, buf, 4), 0);
    EXPECT_EQ(zt_ip_sendrecv(nullptr, buf, 4, buf, 4, 100), 0);

    ScriptedPeer peer(4, [](const Bytes&, int) { return Step{Text("ok")}; });
    auto c = Open(peer);
    ASSERT_EQ(zt_ip_getlasterror(c.get()), 0);
    struct Case {
        const char* what;
        const void* request;
        int length;
        void* reply;
        int capacity;
    };
    const Case cases[] = {
        {"null request", nullptr, 4, buf, 16}, {"zero length", buf, 0, buf, 16},
        {"negative length", buf, -4, buf, 16}, {"null reply", buf, 4, nullptr, 16},
        {"zero capacity", buf, 4, buf, 0},     {"negative capacity", buf, 4, buf, -1},
    };
    for (const auto& k : cases) {
        const auto start = Clock::now();
        EXPECT_EQ(zt_ip_sendrecv(c.get(), k.request, k.length, k.reply, k.capacity, 1000), 0)
            << k.what;
        EXPECT_LT(Clock::now() - start, 500ms) << k.what << " must not wait";
    }
    EXPECT_EQ(zt_ip_send(c.get(), nullptr, 4), 0);
    EXPECT_EQ(zt_ip_send(c.get(), buf, 0), 0);
    EXPECT_EQ(zt_ip_recv(c.get(), nullptr, 4), 0);
    EXPECT_EQ(zt_ip_recv(c.get(), buf, 0), 0);
    // Nothing of the refused calls reached the peer: the first request it
    // sees is this one.
    const Bytes request = {1, 2, 3, 4};
    Bytes reply(8);
    EXPECT_EQ(SendRecv(c, request, reply), 2);
    ASSERT_EQ(peer.requests().size(), 1u);
    EXPECT_EQ(peer.requests()[0], request);
}

TEST(Transport, RecvWithNothingArrivedReturnsZeroAtOnce) {
    ScriptedPeer peer(kRequestSize, Echo);
    auto c = Open(peer);
    unsigned char buf[64];
    const auto start = Clock::now();
    EXPECT_EQ(zt_ip_recv(c.get(), buf, int(sizeof buf)), 0);
    EXPECT_LT(Clock::now() - start, 50ms);
}

TEST(Transport, ClosedPortGivesConnectionRefusedAndNoThread) {
    const int threads = Steady(ThreadCount);
    const ClosedLoopbackPort closed;
    ASSERT_NE(closed.port(), 0);
    ZtIpHandle h = zt_ip_open("127.0.0.1", closed.port());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(zt_ip_getlasterror(h), 10061);
    EXPECT_EQ(Settled(ThreadCount, threads), threads);
    // A connection that never came up: an exchange without limit ends at once.
    unsigned char buf[8] = {1};
    EXPECT_EQ(Within(2s, [&] { return zt_ip_sendrecv(h, buf, 8, buf, 8, ZT_IP_INFINITE); }), 0);
    Within(2s, [&] {
        zt_ip_close(h);
        return 0;
    });
    EXPECT_EQ(Settled(ThreadCount, threads), threads);
}

// A listener on 127.0.0.1 that never accepts, with its queue filled up, so
// that one more connect hangs in the handshake.
class FullBacklog {
public:
    FullBacklog() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 1);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        fillers_ = korvela_sim::fill_accept_queue(listener_, full_);
    }
    ~FullBacklog() {
        for (int fd : fillers_)
            ::close(fd);
        ::close(listener_);
    }
    bool full() const { return full_; }
    uint16_t port() const { return port_; }

private:
    int listener_ = -1;
    uint16_t port_ = 0;
    bool full_ = false;
    std::vector<int> fillers_;
};

TEST(Transport, ConnectWithoutAnAnswerGivesUpWith10060) {
    EXPECT_EQ(IpClient::kConnectBoundMs, 21000u);
    const int threads = Steady(ThreadCount);
    const int fds = Steady(FdCount);
    {
        FullBacklog peer;
        ASSERT_TRUE(peer.full()) << "could not fill the listen queue";
        const int fdsWithPeer = FdCount();
        auto client = std::make_unique<IpClient>();
        client->connect_bound_ms = 300;
        const auto start = Clock::now();
        Within(5s, [&] {
            client->Connect("127.0.0.1", peer.port());
            return 0;
        });
        const auto took = Clock::now() - start;
        EXPECT_EQ(client->LastError(), zt::kWsaEtimedout);
        EXPECT_GE(took, 290ms);
        EXPECT_LT(took, 3s);
        EXPECT_EQ(FdCount(), fdsWithPeer); // the socket that gave up is closed
        EXPECT_EQ(ThreadCount(), threads);
        // An exchange on it ends at once with nothing.
        unsigned char buf[8] = {1};
        EXPECT_EQ(Within(2s, [&] { return client->Exchange(buf, 8, buf, 8, ZT_IP_INFINITE); }), 0);
        client.reset();
    }
    EXPECT_EQ(Settled(ThreadCount, threads), threads);
    EXPECT_EQ(Settled(FdCount, fds), fds);
}

TEST(Transport, HostNamesAreLookedUp) {
    ScriptedPeer peer(kRequestSize, Echo);
    const int threads = Steady(ThreadCount);
    {
        Client bad(zt_ip_open("no-such-register.invalid", peer.port()));
        ASSERT_NE(bad, nullptr);
        EXPECT_EQ(zt_ip_getlasterror(bad.get()), 11001);
        EXPECT_EQ(Settled(ThreadCount, threads), threads);
    }
    // Only where the name means this machine's 127.0.0.1.
    in_addr local{};
    if (zt::LookupHostIPv4("localhost", &local) != 0 || local.s_addr != htonl(INADDR_LOOPBACK))
        GTEST_SKIP() << "localhost is not 127.0.0.1 here";
    Client good(zt_ip_open("localhost", peer.port()));
    ASSERT_EQ(zt_ip_getlasterror(good.get()), 0);
    Bytes reply(kRequestSize);
    EXPECT_EQ(SendRecv(good, Request(7), reply), int(kRequestSize));
}

TEST(Transport, PeerCloseKeepsReceivedBytesAndEndsUnlimitedExchange) {
    Step greetAndClose{Text("hello")};
    greetAndClose.close = true;
    ScriptedPeer peer(kRequestSize, Echo, greetAndClose);
    auto c = Open(peer);
    // Connected, or already closed by the peer.
    ASSERT_TRUE(zt_ip_getlasterror(c.get()) == 0 || zt_ip_getlasterror(c.get()) == 10054);
    ASSERT_TRUE(peer.WaitSent(1));
    ASSERT_TRUE(peer.WaitIdle());
    std::this_thread::sleep_for(100ms); // let the receiving thread see the close
    EXPECT_EQ(zt_ip_getlasterror(c.get()), 10054);
    EXPECT_EQ(ReceiveUpTo(c, 5), Text("hello"));
    Bytes reply(kRequestSize);
    EXPECT_EQ(Within(2s, [&] { return SendRecv(c, Request(1), reply, ZT_IP_INFINITE); }), 0);
}

TEST(Transport, ReplyFollowedByACloseIsStillTheReply) {
    const Bytes lastWords = Frame(20, 0x3E);
    ScriptedPeer peer(kRequestSize, [&](const Bytes&, int) {
        Step s{lastWords};
        s.close = true;
        return s;
    });
    auto c = Open(peer);
    Bytes reply(64);
    ASSERT_EQ(SendRecv(c, Request(1), reply, ZT_IP_INFINITE), int(lastWords.size()));
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + lastWords.size()), lastWords);
    ASSERT_TRUE(peer.WaitIdle());
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(zt_ip_getlasterror(c.get()), 10054);
    EXPECT_EQ(Within(2s, [&] { return SendRecv(c, Request(2), reply, ZT_IP_INFINITE); }), 0);
    EXPECT_EQ(zt_ip_getlasterror(c.get()), 10054);
}

TEST(Transport, UnlimitedExchangeEndsWhenPeerClosesInstead) {
    ScriptedPeer peer(kRequestSize, [](const Bytes&, int) {
        Step s;
        s.delay = 50ms;
        s.close = true;
        return s;
    });
    auto c = Open(peer);
    Bytes reply(kRequestSize);
    EXPECT_EQ(Within(3s, [&] { return SendRecv(c, Request(1), reply, ZT_IP_INFINITE); }), 0);
    EXPECT_EQ(zt_ip_getlasterror(c.get()), 10054);
}

TEST(Transport, ResetByPeerReadsAs10054) {
    Step reset;
    reset.reset = true;
    ScriptedPeer peer(kRequestSize, Echo, reset);
    auto c = Open(peer);
    const auto deadline = Clock::now() + 2s;
    while (zt_ip_getlasterror(c.get()) == 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    EXPECT_EQ(zt_ip_getlasterror(c.get()), 10054);
    Bytes reply(kRequestSize);
    EXPECT_EQ(Within(2s, [&] { return SendRecv(c, Request(1), reply, ZT_IP_INFINITE); }), 0);
}

TEST(Transport, SendToClosedPeerReads10054WithoutKillingTheProcess) {
    Step greetAndClose{Text("xy")};
    greetAndClose.delay = 100ms;
    greetAndClose.close = true;
    ScriptedPeer peer(kRequestSize, Echo, greetAndClose);
    auto c = Open(peer);
    // A one-byte buffer, made before the greeting comes, keeps the receiving
    // thread from reading the close.
    ASSERT_EQ(zt_ip_setbuffersize(c.get(), 1), 1);
    ASSERT_TRUE(peer.WaitSent(1));
    ASSERT_TRUE(peer.WaitIdle());
    const Bytes data = Request(5);
    // The first send draws a reset from the closed peer, the next one fails
    // (with SIGPIPE, were it not suppressed).
    int sent = 0;
    for (int i = 0; i < 10 && sent >= 0; ++i) {
        sent = zt_ip_send(c.get(), data.data(), int(data.size()));
        if (sent < int(data.size()))
            break;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_LT(sent, int(data.size()));
    EXPECT_EQ(zt_ip_getlasterror(c.get()), 10054);
    Bytes reply(kRequestSize);
    EXPECT_EQ(Within(2s, [&] { return SendRecv(c, data, reply, ZT_IP_INFINITE); }), 0);
}

// Busy loops show as CPU time while nothing happens.
TEST(Transport, WaitingConnectionsUseNoCpu) {
    ScriptedPeer peer(kRequestSize, [](const Bytes&, int) {
        Step s{Bytes(60, 0x21)};
        s.splitAt = {20, 40};
        s.splitGap = 10ms;
        return s;
    });
    auto cpu = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    };
    auto idleCpu = [&] {
        const auto before = cpu();
        std::this_thread::sleep_for(300ms);
        return cpu() - before;
    };
    auto c = Open(peer);
    EXPECT_LT(idleCpu(), 30ms) << "connected, nothing sent";
    Bytes reply(64);
    ASSERT_EQ(SendRecv(c, Request(1), reply), 20);
    EXPECT_LT(idleCpu(), 30ms) << "rest of a reply held";
    // A plain send (no hold) on a fresh connection whose answer overfills
    // the buffer.
    c.reset();
    c = Open(peer);
    ASSERT_EQ(zt_ip_setbuffersize(c.get(), 8), 8);
    ASSERT_EQ(zt_ip_send(c.get(), reply.data(), int(kRequestSize)), int(kRequestSize));
    ASSERT_TRUE(peer.WaitSent(6));
    EXPECT_LT(idleCpu(), 30ms) << "receive buffer full";
    EXPECT_EQ(ReceiveUpTo(c, 60), Bytes(60, 0x21));
}

TEST(Transport, ExchangeTimesOutAfterItsLimit) {
    ScriptedPeer peer(kRequestSize, [](const Bytes&, int) { return Step{}; }); // silent
    auto c = Open(peer);
    Bytes reply(kRequestSize);
    const auto start = Clock::now();
    EXPECT_EQ(SendRecv(c, Request(1), reply, 100), 0);
    const auto took = Clock::now() - start;
    EXPECT_GE(took, 95ms);
    EXPECT_LT(took, 1000ms);
    EXPECT_EQ(zt_ip_getlasterror(c.get()), 0);
}

// A register frame comes back whole however TCP cuts it up.
struct PiecesCase {
    const char* name;
    std::vector<size_t> cuts;
    std::chrono::milliseconds gap;
};

void PrintTo(const PiecesCase& k, std::ostream* os) {
    *os << k.name;
}

class SplitReplies : public testing::TestWithParam<PiecesCase> {};

TEST_P(SplitReplies, ComeBackWholeAndAlone) {
    const PiecesCase& k = GetParam();
    const Bytes first = Frame(1030, 0x11);
    const Bytes second = Frame(20, 0x99);
    ScriptedPeer peer(kRequestSize, [&](const Bytes& request, int) {
        Step s{request[0] == 1 ? first : second};
        if (request[0] == 1) {
            s.splitAt = k.cuts;
            s.splitGap = k.gap;
        }
        return s;
    });
    auto c = Open(peer);
    Bytes reply(2048);
    ASSERT_EQ(SendRecv(c, Request(1), reply), int(first.size()));
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + first.size()), first);
    ASSERT_EQ(SendRecv(c, Request(2), reply), int(second.size()));
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + second.size()), second);
    EXPECT_EQ(zt_ip_getlasterror(c.get()), 0);
}

INSTANTIATE_TEST_SUITE_P(Transport, SplitReplies,
                         testing::Values(PiecesCase{"AfterTheHead", {16}, 0ms},
                                         PiecesCase{"AfterTheHeadLater", {16}, 30ms},
                                         PiecesCase{"InsideTheHead", {3}, 20ms},
                                         PiecesCase{"At536", {536}, 1ms},
                                         PiecesCase{"ThreePiecesAtOnce", {347, 694}, 0ms},
                                         PiecesCase{"ThreePieces1ms", {347, 694}, 1ms},
                                         PiecesCase{"ThreePieces30ms", {347, 694}, 30ms}),
                         [](const auto& param) { return std::string(param.param.name); });

// Whatever an exchange leaves on its way (a reply later than its time-out,
// the rest of a frame, a frame behind the frame) never comes back as the
// reply to a later request, however late it comes.
struct StaleCase {
    const char* name;
    Step first;         // the peer's answer to the first request
    uint32_t timeout;   // of the first exchange
    size_t expectFirst; // bytes the first exchange returns
};

void PrintTo(const StaleCase& k, std::ostream* os) {
    *os << k.name;
}

class StaleReplies : public testing::TestWithParam<StaleCase> {};

TEST_P(StaleReplies, NeverTakenAsALaterReply) {
    const StaleCase& k = GetParam();
    const Bytes second = Frame(20, 0x99);
    const Bytes third = Frame(24, 0x77);
    ScriptedPeer peer(kRequestSize, [&](const Bytes& request, int) {
        return request[0] == 1 ? k.first : Step{request[0] == 2 ? second : third};
    });
    auto c = Open(peer);
    Bytes reply(2048);
    ASSERT_EQ(SendRecv(c, Request(1), reply, k.timeout), int(k.expectFirst));
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + k.expectFirst),
              Bytes(k.first.reply.begin(), k.first.reply.begin() + k.expectFirst));
    for (const auto& [fill, want] : {std::pair{2, second}, std::pair{3, third}}) {
        std::fill(reply.begin(), reply.end(), 0);
        ASSERT_EQ(SendRecv(c, Request(static_cast<unsigned char>(fill)), reply), int(want.size()))
            << "request " << fill;
        EXPECT_EQ(Bytes(reply.begin(), reply.begin() + want.size()), want) << "request " << fill;
    }
    EXPECT_EQ(zt_ip_getlasterror(c.get()), 0);
}

Step Late(Bytes reply, std::chrono::milliseconds delay) {
    Step s{std::move(reply)};
    s.delay = delay;
    return s;
}

Bytes Glued() {
    Bytes two = Frame(30, 0x44);
    const Bytes next = Frame(20, 0x99); // looks like the next request's reply
    two.insert(two.end(), next.begin(), next.end());
    return two;
}

const Bytes kLongReply = Frame(1030, 0x11);
const Bytes kTextLine = Text("HTTP/1.1 400 Bad Request\r\n");

// `junk`, then 50 ms later a whole frame of a later reply's size.
Step JunkThenFrame(Bytes junk) {
    const size_t cut = junk.size();
    const Bytes frame = Frame(20, 0x55);
    junk.insert(junk.end(), frame.begin(), frame.end());
    Step s{std::move(junk)};
    s.splitAt = {cut};
    s.splitGap = 50ms;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Transport, StaleReplies,
    testing::Values(
        // Too late: the exchange gives up; the reply comes while the next
        // request waits for its own.
        StaleCase{"LateReply", Late(Frame(30, 0x44), 150ms), 50, 0},
        StaleCase{"NeverAnswered", Step{}, 50, 0},
        // The rest never comes: the first piece at the time-out, and the
        // next reply is not taken for the rest.
        StaleCase{"RestNeverComes", Step{Bytes(kLongReply.begin(), kLongReply.begin() + 300)}, 100,
                  300},
        StaleCase{"HeadNeverCompletes", Step{Bytes(kLongReply.begin(), kLongReply.begin() + 3)},
                  100, 3},
        // Two frames at once: the first is the reply, the second nobody's.
        StaleCase{"GluedFrames", Step{Glued()}, 2000, 40},
        // Bytes that are no frame come back as they are; the real frame
        // follows 50 ms later, while the next request waits for its own.
        StaleCase{"OneByteThenAFrame", JunkThenFrame(Bytes{0x00}), 2000, 1},
        StaleCase{"EightBytesThenAFrame", JunkThenFrame(Bytes{1, 2, 3, 4, 5, 6, 7, 8}), 2000, 8},
        StaleCase{"SixteenZerosThenAFrame", JunkThenFrame(Bytes(16, 0)), 2000, 16},
        StaleCase{"TextLineThenAFrame", JunkThenFrame(kTextLine), 2000, kTextLine.size()}),
    [](const auto& param) { return std::string(param.param.name); });

// A second frame nobody asked for, already there when the next exchange
// begins: the register is out of step, and the next request goes out on a
// new connection.
TEST(Transport, BytesWaitingBeforeAnExchangeMakeItConnectAfresh) {
    const Bytes first = Frame(30, 0x44);
    const Bytes unasked = Frame(20, 0x99);
    const Bytes second = Frame(24, 0x77);
    ScriptedPeer peer(kRequestSize, [&](const Bytes& request, int index) {
        if (request[0] != 1) // the right reply only on a new connection
            return Step{index == 0 ? second : unasked};
        Bytes both = first;
        both.insert(both.end(), unasked.begin(), unasked.end());
        Step s{both};
        s.splitAt = {first.size()};
        s.splitGap = 10ms;
        return s;
    });
    auto c = Open(peer);
    Bytes reply(2048);
    ASSERT_EQ(SendRecv(c, Request(1), reply), int(first.size()));
    ASSERT_TRUE(peer.WaitSent(2));
    std::this_thread::sleep_for(30ms); // the unasked frame is in
    ASSERT_EQ(SendRecv(c, Request(2), reply), int(second.size()));
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + second.size()), second);
    EXPECT_EQ(zt_ip_getlasterror(c.get()), 0);
}

// A read request the simulated register answers with block 0.
const Bytes kReadRequest = korvela_sim::encode_frame(0xC2, {0, 1}, {});

int SendRecv(ZtIpHandle h, Bytes& reply, uint32_t timeout) {
    return zt_ip_sendrecv(h, kReadRequest.data(), int(kReadRequest.size()), reply.data(),
                          int(reply.size()), timeout);
}

// A register that answers the first request with one byte and then restarts:
// its listener is gone, so the reconnect of the next exchange is refused.
// Close then returns, whatever the receiving thread was doing, every time.
TEST(Transport, CloseAfterARefusedReconnectReturns) {
    const int threads = Steady(ThreadCount);
    const int fds = Steady(FdCount);
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE(trial);
        korvela_sim::SimRegister reg;
        reg.set_listener_after(1, korvela_sim::Listener::Closed);
        // The first exchange leaves the connection stale: one byte, or no
        // reply in time.
        const bool junk = trial % 2 == 0;
        reg.push(junk ? korvela_sim::Behaviour::junk_first({0x00}, 50ms)
                      : korvela_sim::Behaviour::of(korvela_sim::Fault::NoReply));
        ASSERT_TRUE(reg.start());
        ZtIpHandle h = zt_ip_open("127.0.0.1", reg.port());
        ASSERT_EQ(zt_ip_getlasterror(h), 0);
        ASSERT_TRUE(reg.wait_listener_turned(5s));
        Bytes reply(512);
        EXPECT_EQ(SendRecv(h, reply, junk ? 2000 : 20), junk ? 1 : 0);
        EXPECT_EQ(Within(5s, [&] { return SendRecv(h, reply, 2000); }), 0);
        EXPECT_EQ(zt_ip_getlasterror(h), zt::kWsaEconnrefused);
        // Close at once, a moment later, or after one more (empty) exchange.
        if (trial % 3 == 1)
            std::this_thread::sleep_for(1ms);
        if (trial % 3 == 2) {
            EXPECT_EQ(Within(5s, [&] { return SendRecv(h, reply, ZT_IP_INFINITE); }), 0);
        }
        Within(5s, [&] {
            zt_ip_close(h);
            return 0;
        });
    }
    EXPECT_EQ(Settled(ThreadCount, threads), threads);
    EXPECT_EQ(Settled(FdCount, fds), fds);
}

// The reconnect of a stale connection meets a register that takes no more
// connections: it gives up within the exchange's time-out, or within the
// connect bound for an exchange without limit, and the connection is lost.
TEST(Transport, ReconnectForAnExchangeStaysWithinItsTimeout) {
    struct Case {
        const char* name;
        uint32_t timeout;
        uint32_t connectBound;
        std::chrono::milliseconds expected;
    };
    const Case cases[] = {
        {"300 ms exchange", 300, IpClient::kConnectBoundMs, 300ms},
        {"exchange without limit", ZT_IP_INFINITE, 400, 400ms},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        korvela_sim::SimRegister reg;
        reg.set_listener_after(1, korvela_sim::Listener::QueueFull);
        reg.push(korvela_sim::Behaviour::of(korvela_sim::Fault::NoReply));
        ASSERT_TRUE(reg.start());
        IpClient client;
        client.connect_bound_ms = k.connectBound;
        client.Connect("127.0.0.1", reg.port());
        ASSERT_EQ(client.LastError(), 0);
        ASSERT_TRUE(reg.wait_listener_turned(5s));
        Bytes reply(512);
        auto exchange = [&](uint32_t timeout) {
            return client.Exchange(kReadRequest.data(), int(kReadRequest.size()), reply.data(),
                                   int(reply.size()), timeout);
        };
        ASSERT_EQ(exchange(50), 0); // no answer: stale
        const auto start = Clock::now();
        EXPECT_EQ(Within(30s, [&] { return exchange(k.timeout); }), 0);
        const auto took = Clock::now() - start;
        EXPECT_EQ(client.LastError(), zt::kWsaEtimedout);
        EXPECT_GE(took, k.expected - 10ms);
        EXPECT_LT(took, k.expected + 2s);
        // Lost: the next exchange ends at once.
        const auto again = Clock::now();
        EXPECT_EQ(Within(5s, [&] { return exchange(ZT_IP_INFINITE); }), 0);
        EXPECT_LT(Clock::now() - again, 1s);
        EXPECT_EQ(reg.received_count(), 1u);
        client.Close();
    }
}

// The first request gets plain bytes in three pieces, later ones "pong".
// The exchange takes the first piece; the others arrive with the hold still
// on, so the receiving thread stores one and waits to be released (the
// exchange's own release is used up by then).
struct HeldReceiver {
    HeldReceiver()
        : peer(kRequestSize,
               [](const Bytes&, int index) {
                   if (index > 0)
                       return Step{Text("pong")};
                   Step s{Bytes(100, 0x66)};
                   s.splitAt = {40, 70};
                   s.splitGap = 30ms;
                   return s;
               }),
          client(Open(peer)) {
        Bytes reply(100);
        EXPECT_EQ(SendRecv(client, Request(1), reply), 40);
        EXPECT_TRUE(peer.WaitSent(3));
        std::this_thread::sleep_for(50ms);
    }
    ScriptedPeer peer;
    Client client;
};

TEST(Transport, CloseWhileReceivingThreadHoldsReturnsPromptly) {
    const int threads = Steady(ThreadCount);
    {
        HeldReceiver held;
        const auto start = Clock::now();
        Within(2s, [&] {
            held.client.reset();
            return 0;
        });
        EXPECT_LT(Clock::now() - start, 500ms);
    }
    EXPECT_EQ(Settled(ThreadCount, threads), threads);
}

TEST(Transport, PlainSendAfterAnExchangeReleasesTheReceivingThread) {
    HeldReceiver held;
    const Bytes ping = Request(2);
    ASSERT_EQ(zt_ip_send(held.client.get(), ping.data(), int(ping.size())), int(ping.size()));
    ASSERT_TRUE(held.peer.WaitSent(4));
    const Bytes got = ReceiveUpTo(held.client, 60 + 4);
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(Bytes(got.end() - 4, got.end()), Text("pong"));
}

TEST(Transport, FullReceiveBufferIsNotTakenForAClose) {
    ScriptedPeer peer(kRequestSize, Echo);
    auto c = Open(peer);
    ASSERT_EQ(zt_ip_setbuffersize(c.get(), 16), 16);
    EXPECT_EQ(zt_ip_getbuffersize(c.get()), 16);
    Bytes request(kRequestSize);
    for (size_t i = 0; i < request.size(); ++i)
        request[i] = static_cast<unsigned char>(100 + i);
    const Bytes echo(request.rbegin(), request.rend());
    // A plain send (no hold) whose 20-byte echo overfills the 16-byte buffer.
    auto overfill = [&](int echoes) {
        ASSERT_EQ(zt_ip_send(c.get(), request.data(), int(request.size())), int(request.size()));
        ASSERT_TRUE(peer.WaitSent(echoes));
        std::this_thread::sleep_for(50ms); // buffer full, receiving thread waits
    };
    overfill(1);
    EXPECT_EQ(zt_ip_getlasterror(c.get()), 0);
    EXPECT_EQ(ReceiveUpTo(c, kRequestSize), echo);

    // Full again; an exchange drops what was left and gets its own reply.
    overfill(2);
    Bytes reply(32);
    ASSERT_EQ(SendRecv(c, request, reply), int(kRequestSize));
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + kRequestSize), echo);
    EXPECT_EQ(zt_ip_getlasterror(c.get()), 0);
    // The receiving thread saw the room the exchange made.
    overfill(4);
    EXPECT_EQ(ReceiveUpTo(c, kRequestSize), echo);
}

TEST(Transport, BufferSizeChanges) {
    const Bytes frame = Frame(3000, 0x77);
    ScriptedPeer peer(kRequestSize, [&](const Bytes&, int) { return Step{frame}; });
    auto c = Open(peer);
    // 0 and negative sizes change nothing.
    for (int size : {0, -1, -70000}) {
        EXPECT_EQ(zt_ip_setbuffersize(c.get(), size), 0) << size;
        EXPECT_EQ(zt_ip_getbuffersize(c.get()), 65536) << size;
    }
    // Sizes on a live connection, whose receiving thread waits to receive
    // into the buffer being replaced.  What arrives afterwards goes through
    // the new buffer, even when it is larger than that buffer.
    for (int size : {1000, 100000, 4096}) {
        ASSERT_EQ(zt_ip_setbuffersize(c.get(), size), size);
        EXPECT_EQ(zt_ip_getbuffersize(c.get()), size);
        const Bytes request = Request(1);
        ASSERT_EQ(zt_ip_send(c.get(), request.data(), int(request.size())), int(request.size()));
        EXPECT_EQ(ReceiveUpTo(c, frame.size()), frame) << size;
    }
}

TEST(Transport, SetBufferSizeZeroKeepsHeldBytes) {
    ScriptedPeer peer(kRequestSize, Echo, Step{Text("kept")});
    auto c = Open(peer);
    ASSERT_TRUE(peer.WaitSent(1));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(zt_ip_setbuffersize(c.get(), 0), 0);
    EXPECT_EQ(ReceiveUpTo(c, 4), Text("kept"));
}

TEST(Transport, ManyCyclesLeaveNoThreadOrDescriptorBehind) {
    ScriptedPeer peer(kRequestSize, [](const Bytes&, int) { return Step{Frame(1030, 0x42)}; });
    const int threads = Steady(ThreadCount);
    const int fds = Steady(FdCount);
    const Bytes request = Request(1);
    Bytes reply(2048);
    for (int i = 0; i < 1000; ++i) {
        ZtIpHandle h = zt_ip_open("127.0.0.1", peer.port());
        ASSERT_EQ(zt_ip_getlasterror(h), 0) << "cycle " << i;
        ASSERT_EQ(zt_ip_sendrecv(h, request.data(), int(request.size()), reply.data(),
                                 int(reply.size()), 2000),
                  1040)
            << "cycle " << i;
        zt_ip_close(h);
    }
    ASSERT_TRUE(peer.WaitIdle());
    EXPECT_EQ(Settled(ThreadCount, threads), threads);
    EXPECT_EQ(Settled(FdCount, fds), fds);
}

TEST(Transport, ConnectionsOpenTogetherAreIndependent) {
    ScriptedPeer peerA(kRequestSize, [](const Bytes&, int) { return Step{Text("from A")}; });
    ScriptedPeer peerB(kRequestSize, [](const Bytes&, int) { return Step{Text("from B")}; });
    auto a = Open(peerA);
    auto b = Open(peerB);
    Bytes reply(16);
    ASSERT_EQ(SendRecv(b, Request(1), reply), 6);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 6), Text("from B"));
    a.reset();
    ASSERT_EQ(SendRecv(b, Request(2), reply), 6);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 6), Text("from B"));
}

} // namespace
