// The platform stand-ins the transport runs on: Winsock error numbers and
// auto-reset events.

#include "zt/Event.h"
#include "zt/SocketError.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netdb.h>
#include <set>
#include <thread>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Several errno values share one Winsock number: ECONNRESET and EPIPE both give 10054, ENOTSOCK
// and EBADF both give 10038, and EAGAIN and EWOULDBLOCK both give 10035. Zero, meaning no error,
// stays zero.
TEST(SocketError, ErrnoValuesMapToWinsockNumbers) {
    const std::pair<int, int> table[] = {
        {0, 0},
        {ECONNREFUSED, 10061},
        {ETIMEDOUT, 10060},
        {ECONNRESET, 10054},
        {EPIPE, 10054},
        {ECONNABORTED, 10053},
        {ENETUNREACH, 10051},
        {EHOSTUNREACH, 10065},
        {EHOSTDOWN, 10064},
        {ENETDOWN, 10050},
        {EADDRNOTAVAIL, 10049},
        {EADDRINUSE, 10048},
        {EAFNOSUPPORT, 10047},
        {EMSGSIZE, 10040},
        {ENOTSOCK, 10038},
        {EBADF, 10038},
        {EAGAIN, 10035},
        {EWOULDBLOCK, 10035},
        {ENOBUFS, 10055},
        {ENOTCONN, 10057},
        {EMFILE, 10024},
        {EACCES, 10013},
        {EINVAL, 10022},
    };
    for (const auto& [err, wsa] : table)
        EXPECT_EQ(zt::WinsockFromErrno(err), wsa) << "errno " << err;
}

TEST(SocketError, LookupErrorsMapToWinsockNumbers) {
    // The EAI_NODATA and EAI_ADDRFAMILY rows are compiled only where the platform defines those
    // names; both are expected to give 11004.
    const std::pair<int, int> table[] = {
        {0, 0},
        {EAI_NONAME, 11001},
        {EAI_AGAIN, 11002},
        {EAI_FAIL, 11003},
#ifdef EAI_NODATA
        {EAI_NODATA, 11004},
#endif
#ifdef EAI_ADDRFAMILY
        {EAI_ADDRFAMILY, 11004},
#endif
    };
    for (const auto& [gai, wsa] : table)
        EXPECT_EQ(zt::WinsockFromLookup(gai), wsa) << "getaddrinfo " << gai;
}

// Four errno values and three lookup codes that neither table lists go through the two functions.
// A set size of 7 shows that no two of them collide, even across the two functions.
TEST(SocketError, UnlistedErrorsGetDistinctNonZeroNumbers) {
    std::set<int> seen;
    for (int err : {ENOENT, EIO, ENOMEM, EPROTO})
        seen.insert(zt::WinsockFromErrno(err));
    for (int gai : {EAI_MEMORY, EAI_SERVICE, EAI_SOCKTYPE})
        seen.insert(zt::WinsockFromLookup(gai));
    EXPECT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen.count(0), 0u);
    // Each fallback number must lie outside 10000..11004, so that it cannot be read as one of the
    // listed codes.
    for (int code : seen)
        EXPECT_TRUE(code < 10000 || code > 11004) << code << " reads like a real Winsock code";
}

// The lookup returns a Winsock-style error and fills the address only on success. The address is
// compared in host order after ntohl.
TEST(SocketError, HostLookupGivesTheFirstIPv4Address) {
    struct Case {
        const char* name;
        int error;
        uint32_t address; // host order
    };
    const Case cases[] = {
        {"127.0.0.1", 0, INADDR_LOOPBACK},
        // Reads as "no address" to inet_addr, but a lookup still finds it.
        {"255.255.255.255", 0, INADDR_BROADCAST},
        {"no-such-register.invalid", 11001, 0},
    };
    for (const auto& k : cases) {
        in_addr a{};
        EXPECT_EQ(zt::LookupHostIPv4(k.name, &a), k.error) << k.name;
        if (k.error == 0) {
            EXPECT_EQ(ntohl(a.s_addr), k.address) << k.name;
        }
    }
}

// Wait(0) polls without blocking. A wait that succeeds clears the event, so repeated sets before a
// wait are not counted.
TEST(Event, IsAutoReset) {
    zt::Event e;
    EXPECT_FALSE(e.Wait(0));
    e.Set();
    e.Set(); // two sets before a wait count once
    EXPECT_TRUE(e.Wait(0));
    EXPECT_FALSE(e.Wait(0));
}

TEST(Event, WaitTimesOutAndWakesOnSet) {
    zt::Event e;
    auto start = Clock::now();
    EXPECT_FALSE(e.Wait(60));
    // The 55 ms floor on a 60 ms time-out leaves slack for timer granularity.
    EXPECT_GE(Clock::now() - start, 55ms);
    std::thread setter([&] {
        std::this_thread::sleep_for(30ms);
        e.Set();
    });
    start = Clock::now();
    // The setter fires after about 30 ms. The 2 s ceiling only shows that the infinite wait woke
    // up.
    EXPECT_TRUE(e.Wait(zt::kInfinite));
    EXPECT_LT(Clock::now() - start, 2s);
    setter.join();
}

// Many hand-offs between two threads: no set may be lost between a waiter's
// look at the event and its sleep.
TEST(Event, NoWakeUpIsLostUnderLoad) {
    zt::Event ping, pong;
    constexpr int kRounds = 20000;
    std::thread other([&] {
        for (int i = 0; i < kRounds; ++i) {
            // The 5 s limits turn a lost wake-up into a failure rather than a hang. If this assert
            // fails, only the lambda returns, and the main thread's next pong wait then times out.
            ASSERT_TRUE(ping.Wait(5000));
            pong.Set();
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        ping.Set();
        ASSERT_TRUE(pong.Wait(5000)) << "round " << i;
    }
    other.join();
}

} // namespace
