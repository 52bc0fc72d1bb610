// What 10 000 connection cycles leave behind: each cycle opens a connection,
// lets one exchange time out (so the connection turns stale), makes a second
// exchange that reconnects and gets its reply, and closes.  Between rounds of
// 2000 cycles, with nothing open, it counts the process's threads and
// descriptors and measures the CPU time the idle process uses in 300 ms.
// All three should stay flat from the first round to the last.

#include "../tests/support/ProcessCounts.h"
#include "../tests/transport/ScriptedPeer.h"
#include "zt_ip.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

namespace {

using test::Bytes;

constexpr int kCycles = 10000;
constexpr int kRound = 2000;
constexpr size_t kRequest = 20;

struct Round {
    int cycles;
    int threads;
    int descriptors;
    double idle_cpu_ms;
};
std::vector<Round> rounds;
int failed_cycles = 0;

double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

Round Measure(int cycles) {
    // Let threads that have just ended leave the list first.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const double before = CpuMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return {cycles, test::ThreadCount(), test::FdCount(), CpuMs() - before};
}

// One cycle; false when it did not end as it should.
bool Cycle(uint16_t port, const Bytes& reply) {
    ZtIpHandle h = zt_ip_open("127.0.0.1", port);
    if (!h)
        return false;
    bool ok = zt_ip_getlasterror(h) == 0;
    Bytes got(2048);
    const Bytes silent(kRequest, 1);
    const Bytes answered(kRequest, 2);
    ok = ok && zt_ip_sendrecv(h, silent.data(), int(kRequest), got.data(), int(got.size()), 1) == 0;
    ok = ok && zt_ip_sendrecv(h, answered.data(), int(kRequest), got.data(), int(got.size()),
                              2000) == int(reply.size());
    zt_ip_close(h);
    return ok;
}

void BM_OpenTimeOutReconnectClose(benchmark::State& state) {
    const Bytes reply = test::Frame(1030, 0x42);
    test::ScriptedPeer peer(kRequest, [&](const Bytes& request, int) {
        return request[0] == 1 ? test::Step{} : test::Step{reply};
    });
    for (auto _ : state) {
        rounds.clear();
        failed_cycles = 0;
        if (!Cycle(peer.port(), reply)) // warm-up: the first thread, the first connect
            ++failed_cycles;
        peer.WaitIdle();
        rounds.push_back(Measure(0));
        const auto start = std::chrono::steady_clock::now();
        for (int i = 1; i <= kCycles; ++i) {
            if (!Cycle(peer.port(), reply))
                ++failed_cycles;
            if (i % kRound == 0) {
                peer.WaitIdle();
                rounds.push_back(Measure(i));
            }
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["cycles_per_s"] = kCycles / seconds;
    }
    if (failed_cycles > 0)
        state.SkipWithError("some cycles did not end as they should");
}

} // namespace

BENCHMARK(BM_OpenTimeOutReconnectClose)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nIdle process after open / time-out / reconnect / close cycles:\n");
    std::printf("  %8s %8s %12s %16s\n", "cycles", "threads", "descriptors", "CPU in 300 ms");
    for (const Round& r : rounds)
        std::printf("  %8d %8d %12d %13.2f ms\n", r.cycles, r.threads, r.descriptors,
                    r.idle_cpu_ms);
    std::printf("  cycles that failed: %d (goal: counts flat, idle CPU near 0)\n", failed_cycles);
    benchmark::Shutdown();
    return failed_cycles == 0 ? 0 : 1;
}
