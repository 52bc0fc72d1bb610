// A full goods download (125 reads of 16 records) and upload (erase, then
// 125 writes of 16 records) of 2000 records through libztkorvela, each beside
// a baseline that makes the same exchanges of the same sizes over a plain
// blocking socket to the same simulated register, which answers every
// request after 250 us.  The open (with its fixed 10 ms poll) is not timed.
// Prints the medians and the ratio library / baseline of each pair.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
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

// Requests the register received per iteration: more than the calls made
// would mean retries on the way.
void count_requests(benchmark::State& state, std::size_t before, int per_iteration) {
    const double got = double(sim().received_count() - before) / double(state.iterations());
    state.counters["requests"] = got;
    if (got != per_iteration)
        state.SkipWithError("the register saw retried requests");
}

std::vector<uint8_t> sample_goods() {
    std::vector<uint8_t> all(std::size_t(kRecords) * 64);
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = uint8_t(i * 13 + 7);
    return all;
}

ZtKorvelaHandle open_device(benchmark::State& state) {
    ZtKorvelaHandle d = zt_korvela_open("127.0.0.1", sim().port());
    if (zt_korvela_getlasterror(d) != 0)
        state.SkipWithError("cannot connect");
    return d;
}

void BM_LibraryDownload(benchmark::State& state) {
    ZtKorvelaHandle d = open_device(state);
    std::vector<uint8_t> buf(std::size_t(kRecords) * 64);
    const std::size_t before = sim().received_count();
    for (auto _ : state) {
        for (int k = 0; k < kCalls; ++k)
            if (zt_korvela_read_goods(d, &buf[std::size_t(k) * kChunk * 64], uint16_t(k * kChunk),
                                      kChunk) != 0)
                state.SkipWithError("read failed");
        benchmark::DoNotOptimize(buf.data());
    }
    count_requests(state, before, kCalls);
    zt_korvela_close(d);
}

void BM_LibraryUpload(benchmark::State& state) {
    ZtKorvelaHandle d = open_device(state);
    const std::vector<uint8_t> all = sample_goods();
    const std::size_t before = sim().received_count();
    for (auto _ : state) {
        if (zt_korvela_erase_goods(d) != 0)
            state.SkipWithError("erase failed");
        for (int k = 0; k < kCalls; ++k)
            if (zt_korvela_write_goods(d, &all[std::size_t(k) * kChunk * 64], uint16_t(k * kChunk),
                                       kChunk) != 0)
                state.SkipWithError("write failed");
    }
    count_requests(state, before, kCalls + 1);
    zt_korvela_close(d);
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

void BM_BaselineDownload(benchmark::State& state) {
    PlainClient c(sim().port());
    if (!c.ok())
        state.SkipWithError("cannot connect");
    std::vector<uint8_t> reply, buf(std::size_t(kRecords) * 64);
    const std::size_t before = sim().received_count();
    for (auto _ : state) {
        for (int k = 0; k < kCalls; ++k) {
            const uint32_t block = goods_first() + uint32_t(k) * 4;
            const auto frame =
                korvela_sim::encode_frame(korvela_sim::kCmdReadBlocks, {block, 4}, {});
            if (!c.exchange(frame, reply) || reply.size() != 16 + 1024)
                state.SkipWithError("read failed");
            std::memcpy(&buf[std::size_t(k) * 1024], &reply[16], 1024);
        }
        benchmark::DoNotOptimize(buf.data());
    }
    count_requests(state, before, kCalls);
}

void BM_BaselineUpload(benchmark::State& state) {
    PlainClient c(sim().port());
    if (!c.ok())
        state.SkipWithError("cannot connect");
    const std::vector<uint8_t> all = sample_goods();
    std::vector<uint8_t> reply;
    const std::size_t before = sim().received_count();
    for (auto _ : state) {
        const auto erase = korvela_sim::encode_frame(korvela_sim::kCmdEraseBlocks,
                                                     {goods_first(), kGoodsBlocks}, {});
        if (!c.exchange(erase, reply))
            state.SkipWithError("erase failed");
        for (int k = 0; k < kCalls; ++k) {
            const uint32_t block = goods_first() + uint32_t(k) * 4;
            const auto first = all.begin() + std::ptrdiff_t(k) * 1024;
            const auto frame = korvela_sim::encode_frame(korvela_sim::kCmdWriteBlocks, {block, 4},
                                                         std::vector<uint8_t>(first, first + 1024));
            if (!c.exchange(frame, reply) || reply.size() != 16)
                state.SkipWithError("write failed");
        }
    }
    count_requests(state, before, kCalls + 1);
}

// Collects the median of each benchmark while printing as usual.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medians[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians; // in the reported time unit
};

} // namespace

BENCHMARK(BM_LibraryDownload)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_BaselineDownload)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_LibraryUpload)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_BaselineUpload)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& m = reporter.medians;
    std::printf(
        "\nMedians of a full transfer of %d goods records (register answers after 250 us):\n",
        kRecords);
    for (const char* kind : {"Download", "Upload"}) {
        const std::string lib = std::string("BM_Library") + kind;
        const std::string base = std::string("BM_Baseline") + kind;
        if (!m.count(lib) || !m.count(base) || m[base] <= 0)
            continue;
        std::printf("  %-8s library %8.2f ms  baseline %8.2f ms  ratio %.3f (goal <= 1.3)\n", kind,
                    m[lib], m[base], m[lib] / m[base]);
    }
    benchmark::Shutdown();
    return 0;
}
