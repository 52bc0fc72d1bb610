// The goods table's check and upload packing: ValidateTable plus
// PrepareUpload on a full upload (1999 rows), and ValidateTable alone on
// 100 000 rows.  The cost should grow linearly with the rows (100 000 rows
// at most 60 times 1999 rows) and 1999 rows should take well under a frame.
#include "DataSet.h"
#include "ExceptionBox.h"
#include "fMain.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QVariant>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

// Codes wrap after 99999. The 1999-row table has the unique codes 1 to 1999, while in the
// 100000-row table row 99999 repeats code 1. Every row has the same barcode. Reserve sizes the
// table before the appends.
std::unique_ptr<TFmMain> WindowWithRows(int rows) {
    auto window = std::make_unique<TFmMain>();
    TJvMemoryData& table = *window->dsMemTable;
    table.Reserve(rows);
    for (int i = 0; i < rows; ++i) {
        const int code = i % 99999 + 1;
        table.AppendRecord({code, QStringLiteral("Товар %1").arg(code),
                            QStringLiteral("4600000000008"), i % 16 + 1, 10.0 + (i % 1000) * 0.25});
    }
    return window;
}

void BM_ValidateAndPrepare1999(benchmark::State& state) {
    auto window = WindowWithRows(1999);
    for (auto _ : state) {
        const bool valid = window->ValidateTable();
        const int bytes = window->PrepareUpload();
        benchmark::DoNotOptimize(valid);
        benchmark::DoNotOptimize(bytes);
    }
    // Checked once, after the timed loop, so the check adds nothing to the measured time. A result
    // other than 128000 or a failed validation marks the run as errored.
    if (window->PrepareUpload() != 128000 || !window->ValidateTable()) {
        state.SkipWithError("unexpected result");
    }
}

void BM_Validate100000(benchmark::State& state) {
    auto window = WindowWithRows(100000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(window->ValidateTable());
    }
}

BENCHMARK(BM_ValidateAndPrepare1999)->Unit(benchmark::kMillisecond);
// Iterations(5) fixes the number of passes over 100000 rows instead of letting the library choose
// it.
BENCHMARK(BM_Validate100000)->Unit(benchmark::kMillisecond)->Iterations(5);

// Mean wall time of n runs of fn, for the ratio printed at the end.
template <class Fn> double MeanSeconds(int n, Fn fn) {
    // The clock is read once before all n calls and once after them, so no clock reads fall
    // between calls.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
        fn();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / n;
}

} // namespace

int main(int argc, char** argv) {
    // Set before the TApplication is created, so the windows need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // These windows are built separately from the ones inside the benchmarks, and they serve only
    // the ratios printed below.
    auto small = WindowWithRows(1999);
    auto large = WindowWithRows(100000);
    const double smallValidate = MeanSeconds(20, [&] { small->ValidateTable(); });
    const double smallBoth = MeanSeconds(20, [&] {
        small->ValidateTable();
        small->PrepareUpload();
    });
    const double largeValidate = MeanSeconds(5, [&] { large->ValidateTable(); });
    std::printf("ValidateTable, 1999 rows:                 %.3f ms\n", smallValidate * 1e3);
    std::printf("ValidateTable + PrepareUpload, 1999 rows: %.3f ms (goal: well under 16.7 ms)\n",
                smallBoth * 1e3);
    std::printf("ValidateTable, 100000 rows:               %.3f ms\n", largeValidate * 1e3);
    // The rows ratio is 100000 / 1999, about 50.0, which is roughly what strictly linear growth
    // would give.
    std::printf(
        "ratio 100000 / 1999 rows, ValidateTable:  %.1f (goal: at most 60; rows ratio %.1f)\n",
        largeValidate / smallValidate, 100000.0 / 1999.0);
    std::printf("ratio 100000 rows ValidateTable / 1999 rows both: %.1f\n",
                largeValidate / smallBoth);
    return 0;
}
