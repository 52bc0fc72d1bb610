// Round trip of zt_ip_sendrecv (20-byte request, 1040-byte reply frame)
// against a plain blocking socket doing the same send and receive to the same
// loopback peer.  Each benchmark iteration runs one block of exchanges through
// the library and one through the plain socket, in turn, so both see the same
// machine state; the figures are the medians of all single round trips.
//
// Arguments: the peer's answer delay in microseconds (250 is a register on a
// local network; 0 shows the bare cost of the receiving thread's hand-off).

#include "../tests/transport/ScriptedPeer.h"
#include "zt_ip.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using test::Bytes;

constexpr size_t kRequest = 20;
constexpr size_t kReplyPayload = 1030; // 1040-byte frame
constexpr int kBlock = 100;

struct Samples {
    std::vector<double> library, plain; // microseconds per round trip
};
std::map<long, Samples> results; // by peer delay

double Micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

int ConnectPlain(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        throw std::runtime_error("cannot connect to the loopback peer");
    return fd;
}

// The plain socket's exchange: send, then receive until the whole frame is in.
size_t PlainExchange(int fd, const Bytes& request, Bytes& reply) {
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
        return 0;
    size_t got = 0;
    while (got < reply.size()) {
        const ssize_t n = ::recv(fd, reply.data() + got, reply.size() - got, 0);
        if (n <= 0)
            return got;
        got += size_t(n);
    }
    return got;
}

void BM_RoundTrip(benchmark::State& state) {
    const auto delay = std::chrono::microseconds(state.range(0));
    const Bytes frame = test::Frame(kReplyPayload, 0x5A);
    test::ScriptedPeer peer(kRequest, [&](const Bytes&, int) {
        test::Step s{frame};
        s.delay = delay;
        return s;
    });
    const Bytes request(kRequest, 0x11);
    Bytes reply(frame.size());
    Samples& out = results[state.range(0)];

    for (auto _ : state) {
        // Connections are made and ended outside the timed part.
        ZtIpHandle h = zt_ip_open("127.0.0.1", peer.port());
        if (zt_ip_getlasterror(h) != 0) {
            state.SkipWithError("zt_ip_open failed");
            zt_ip_close(h);
            break;
        }
        Clock::duration blockTime{};
        for (int i = 0; i < kBlock; ++i) {
            const auto t0 = Clock::now();
            const int n = zt_ip_sendrecv(h, request.data(), int(request.size()), reply.data(),
                                         int(reply.size()), 2000);
            const auto t = Clock::now() - t0;
            if (n != int(frame.size()))
                state.SkipWithError("short reply from zt_ip_sendrecv");
            blockTime += t;
            out.library.push_back(Micros(t));
        }
        zt_ip_close(h);
        peer.WaitIdle();

        const int fd = ConnectPlain(peer.port());
        for (int i = 0; i < kBlock; ++i) {
            const auto t0 = Clock::now();
            const size_t n = PlainExchange(fd, request, reply);
            const auto t = Clock::now() - t0;
            if (n != frame.size())
                state.SkipWithError("short reply on the plain socket");
            out.plain.push_back(Micros(t));
        }
        ::close(fd);
        peer.WaitIdle();
        state.SetIterationTime(std::chrono::duration<double>(blockTime).count());
    }
    const double lib = Median(out.library), plain = Median(out.plain);
    state.counters["library_us"] = lib;
    state.counters["plain_us"] = plain;
    state.counters["ratio"] = plain > 0 ? lib / plain : 0;
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
}

BENCHMARK(BM_RoundTrip)
    ->Arg(250)
    ->Arg(0)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nMedian round trip, %d exchanges each (20-byte request, 1040-byte reply):\n",
                int(kBlock) * 20);
    for (const auto& [delay, s] : results) {
        const double lib = Median(s.library), plain = Median(s.plain);
        std::printf("  peer delay %4ld us: zt_ip_sendrecv %8.1f us, plain socket %8.1f us, "
                    "ratio %.2f%s\n",
                    delay, lib, plain, plain > 0 ? lib / plain : 0.0,
                    delay == 250 ? " (goal: at most 1.30)" : " (for information)");
    }
    return 0;
}
