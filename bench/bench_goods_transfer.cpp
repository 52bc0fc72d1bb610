// A full goods download (125 reads of 16 records) and upload (erase, then
// 125 writes of 16 records) of 2000 records through libztkorvela, each beside
// a baseline that makes the same exchanges of the same sizes over a plain
// blocking socket to the same simulated register, which answers every
// request after 250 us.  The open (with its fixed 10 ms poll) is not timed.
// Each iteration runs both paths in turn; prints the medians and the ratio
// library / baseline of each pair.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "SimRegister.h"
#include "zt_korvela.h"

namespace {

constexpr int kRecords = 2000;
constexpr int kChunk = 16;
constexpr int kCalls = kRecords / kChunk; // 125
constexpr int kGoodsBlocks = 500;

korvela_sim::SimRegister& sim() {
    static korvela_sim::SimRegister* reg = [] {
        auto* r = new korvela_sim::SimRegister(korvela_sim::Layout::standard(kGoodsBlocks));
        r->set_default(korvela_sim::Behaviour::late(std::chrono::microseconds(250)));
        if (!r->start(0)) {
            std::fprintf(stderr, "cannot start the simulated register\n");
            std::exit(1);
        }
        return r;
    }();
    return *reg;
}

uint32_t goods_first() {
    return sim().region(korvela_sim::kRegionGoods).first;
}

std::vector<uint8_t> sample_goods() {
    std::vector<uint8_t> all(std::size_t(kRecords) * 64);
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = uint8_t(i * 13 + 7);
    return all;
}

// The baseline: a blocking socket that sends each frame and reads exactly
// its reply, with no thread, FIFO or reply check in between.
class PlainClient {
public:
    explicit PlainClient(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~PlainClient() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool ok() const { return ok_; }

    // Sends the frame and reads one whole reply frame into reply.
    bool exchange(const std::vector<uint8_t>& frame, std::vector<uint8_t>& reply) {
        if (::send(fd_, frame.data(), frame.size(), MSG_NOSIGNAL) != ssize_t(frame.size()))
            return false;
        reply.resize(10);
        if (!read_exact(reply.data(), 10))
            return false;
        uint32_t n;
        std::memcpy(&n, &reply[2], 4);
        reply.resize(10 + n);
        return read_exact(reply.data() + 10, n);
    }

private:
    bool read_exact(uint8_t* p, std::size_t n) {
        while (n > 0) {
            const ssize_t got = ::recv(fd_, p, n, 0);
            if (got <= 0)
                return false;
            p += got;
            n -= std::size_t(got);
        }
        return true;
    }
    int fd_ = -1;
    bool ok_ = false;
};

// One full download through each path: the 125 calls of 16 records.
bool library_download(ZtKorvelaHandle d, std::vector<uint8_t>& buf) {
    for (int k = 0; k < kCalls; ++k)
        if (zt_korvela_read_goods(d, &buf[std::size_t(k) * kChunk * 64], uint16_t(k * kChunk),
                                  kChunk) != 0)
            return false;
    return true;
}

bool baseline_download(PlainClient& c, std::vector<uint8_t>& buf) {
    std::vector<uint8_t> reply;
    for (int k = 0; k < kCalls; ++k) {
        const uint32_t block = goods_first() + uint32_t(k) * 4;
        const auto frame = korvela_sim::encode_frame(korvela_sim::kCmdReadBlocks, {block, 4}, {});
        if (!c.exchange(frame, reply) || reply.size() != 16 + 1024)
            return false;
        std::memcpy(&buf[std::size_t(k) * 1024], &reply[16], 1024);
    }
    return true;
}

// One full upload through each path: the erase, then 125 writes of 16.
bool library_upload(ZtKorvelaHandle d, const std::vector<uint8_t>& all) {
    if (zt_korvela_erase_goods(d) != 0)
        return false;
    for (int k = 0; k < kCalls; ++k)
        if (zt_korvela_write_goods(d, &all[std::size_t(k) * kChunk * 64], uint16_t(k * kChunk),
                                   kChunk) != 0)
            return false;
    return true;
}

bool baseline_upload(PlainClient& c, const std::vector<uint8_t>& all) {
    std::vector<uint8_t> reply;
    const auto erase =
        korvela_sim::encode_frame(korvela_sim::kCmdEraseBlocks, {goods_first(), kGoodsBlocks}, {});
    if (!c.exchange(erase, reply))
        return false;
    for (int k = 0; k < kCalls; ++k) {
        const uint32_t block = goods_first() + uint32_t(k) * 4;
        const auto first = all.begin() + std::ptrdiff_t(k) * 1024;
        const auto frame = korvela_sim::encode_frame(korvela_sim::kCmdWriteBlocks, {block, 4},
                                                     std::vector<uint8_t>(first, first + 1024));
        if (!c.exchange(frame, reply) || reply.size() != 16)
            return false;
    }
    return true;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Figures {
    double library_ms = 0, baseline_ms = 0;
};
std::map<std::string, Figures>& figures() {
    static std::map<std::string, Figures> f;
    return f;
}

// Each iteration runs one transfer through the library and one through the
// plain socket, in turn, so both see the same machine state.  The reported
// time is the library's; the medians of both go into the counters.
template <class Library, class Baseline>
void run_pair(benchmark::State& state, const char* kind, int requests, Library lib, Baseline base) {
    ZtKorvelaHandle d = zt_korvela_open("127.0.0.1", sim().port());
    PlainClient c(sim().port());
    if (zt_korvela_getlasterror(d) != 0 || !c.ok()) {
        state.SkipWithError("cannot connect");
        zt_korvela_close(d);
        return;
    }
    using Clock = std::chrono::steady_clock;
    std::vector<double> lib_ms, base_ms;
    const std::size_t before = sim().received_count();
    for (auto _ : state) {
        auto t0 = Clock::now();
        const bool lib_ok = lib(d);
        auto t1 = Clock::now();
        const bool base_ok = base(c);
        auto t2 = Clock::now();
        if (!lib_ok || !base_ok) {
            state.SkipWithError(lib_ok ? "baseline transfer failed" : "library transfer failed");
            break;
        }
        lib_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        base_ms.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        state.SetIterationTime(lib_ms.back() / 1000.0);
    }
    zt_korvela_close(d);
    // Retries on the way would show as more requests than calls.
    const double seen = double(sim().received_count() - before) / double(state.iterations());
    state.counters["requests"] = seen;
    if (seen != 2.0 * requests)
        state.SkipWithError("the register saw retried requests");
    Figures f{median(lib_ms), median(base_ms)};
    state.counters["library_ms"] = f.library_ms;
    state.counters["baseline_ms"] = f.baseline_ms;
    state.counters["ratio"] = f.baseline_ms > 0 ? f.library_ms / f.baseline_ms : 0;
    figures()[kind] = f;
}

void BM_Download(benchmark::State& state) {
    std::vector<uint8_t> buf(std::size_t(kRecords) * 64);
    run_pair(
        state, "download", kCalls, [&](ZtKorvelaHandle d) { return library_download(d, buf); },
        [&](PlainClient& c) { return baseline_download(c, buf); });
}

void BM_Upload(benchmark::State& state) {
    const std::vector<uint8_t> all = sample_goods();
    run_pair(
        state, "upload", kCalls + 1, [&](ZtKorvelaHandle d) { return library_upload(d, all); },
        [&](PlainClient& c) { return baseline_upload(c, all); });
}

} // namespace

BENCHMARK(BM_Download)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(21);
BENCHMARK(BM_Upload)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(21);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf(
        "\nMedian of a full transfer of %d goods records (register answers after 250 us):\n",
        kRecords);
    for (const auto& [kind, f] : figures())
        std::printf("  %-8s library %8.2f ms  baseline %8.2f ms  ratio %.3f (goal: at most 1.3)\n",
                    kind.c_str(), f.library_ms, f.baseline_ms,
                    f.baseline_ms > 0 ? f.library_ms / f.baseline_ms : 0.0);
    benchmark::Shutdown();
    return 0;
}
