// Saving and opening goods CSV files of 1 000, 10 000 and 100 000 rows.
// Prints rows per second for each size and how the 100 000-row time compares
// with the 1 000-row time (linear growth gives 100).

#include "DataSet.h"
#include "uGoodsCsv.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

namespace {

// Holds one goods table with five shown columns and a hidden VALID column. New records get VALID 0
// through OnNewRecord, and the table is opened only after every field has been added.
struct Goods {
    TJvMemoryData table;
    TField* valid = nullptr;
    Goods() {
        table.AddField(QStringLiteral("INTCODE"), TFieldType::Integer);
        table.AddField(QStringLiteral("NAME"), TFieldType::String, 31);
        table.AddField(QStringLiteral("BARCODE"), TFieldType::String, 13);
        table.AddField(QStringLiteral("DEPT"), TFieldType::Integer);
        table.AddField(QStringLiteral("PRICE"), TFieldType::Currency);
        valid = table.AddField(QStringLiteral("VALID"), TFieldType::Integer);
        valid->SetVisible(false);
        // The handler reaches VALID through this, so a Goods has to stay at the address where it
        // was built.
        table.OnNewRecord = [this](TDataSet&) { valid->SetAsInteger(0); };
        table.Open();
    }
    // Empties the table first, so afterwards it holds exactly rows records. Row i=7 gives INTCODE
    // 8, NAME `Товар "7"; упаковка`, BARCODE "46" followed by 7 padded to eleven digits (13
    // characters, the field's width), DEPT 8 and PRICE 17.5.
    void Fill(int rows) {
        table.DisableControls();
        table.EmptyTable();
        for (int i = 0; i < rows; ++i) {
            // Each name contains a double quote and a semicolon, so the CSV writer and reader have
            // to handle both. The longest name, for i=99999, is 23 characters and fits the
            // 31-character field.
            table.AppendRecord({i + 1, QStringLiteral("Товар \"%1\"; упаковка").arg(i),
                                QStringLiteral("46%1").arg(i, 11, 10, QLatin1Char('0')), i % 16 + 1,
                                10.5 + i % 1000});
        }
        table.EnableControls();
    }
};

// The function-local static creates a single temporary directory on first use, and it lasts until
// the program exits. Every size and both benchmarks share it.
QTemporaryDir& Folder() {
    static QTemporaryDir dir;
    return dir;
}

// For example, 1000 rows gives goods1000.csv. The save and open benchmarks for the same size share
// this path.
QString FileFor(int rows) {
    return Folder().filePath(QStringLiteral("goods%1.csv").arg(rows));
}

// SaveGoodsCsv calls the lambda, which appends one CSV row per record. AppendCsvRow asks for each
// field by name, and the inner lambda returns that field's value for record rec.
void SaveAllRows(TJvCsvDataSet& csv, TJvMemoryData& table, const QString& path) {
    SaveGoodsCsv(csv, path, [&] {
        const int n = table.RecordCount();
        for (int rec = 0; rec < n; ++rec)
            AppendCsvRow(csv, [&](const QString& field) -> std::optional<QVariant> {
                return table.FieldByName(field)->ValueAt(rec);
            });
    });
}

// The table is filled once, before timing starts, so only the save is measured. Every iteration
// overwrites the same file.
void BM_SaveGoodsCsv(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    Goods goods;
    goods.Fill(rows);
    TJvCsvDataSet csv;
    SetupGoodsCsv(csv);
    for (auto _ : state)
        SaveAllRows(csv, goods.table, FileFor(rows));
    // kIsRate divides the total rows written by the measured time. For example, 10000 rows over 50
    // iterations in 2 s gives 250000.
    state.counters["rows_per_second"] = benchmark::Counter(
        static_cast<double>(rows) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_OpenGoodsCsv(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    {
        // The source table and its writer exist only in this block. Just the file written for this
        // size is left before timing starts.
        Goods source;
        source.Fill(rows);
        TJvCsvDataSet csv;
        SetupGoodsCsv(csv);
        SaveAllRows(csv, source.table, FileFor(rows));
    }
    // The goods table shown by a view, as in the main window.
    Goods goods;
    // The model stays attached for the whole loop, so each timed load also includes the model's
    // handling of the table's changes.
    TDataSetModel model(&goods.table);
    TJvCsvDataSet csv;
    SetupGoodsCsv(csv);
    for (auto _ : state) {
        // A load that fails, or that ends with a different record count, marks the run as errored
        // instead of reporting its time.
        if (!LoadGoodsCsv(csv, goods.table, FileFor(rows)) || goods.table.RecordCount() != rows)
            state.SkipWithError("load failed");
    }
    state.counters["rows_per_second"] = benchmark::Counter(
        static_cast<double>(rows) * state.iterations(), benchmark::Counter::kIsRate);
}

// MinTime(1.0) makes each size run for at least one second. UseRealTime measures wall time rather
// than CPU time.
BENCHMARK(BM_SaveGoodsCsv)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);
BENCHMARK(BM_OpenGoodsCsv)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

// Keeps each run's time per iteration so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Hands the runs to the console output first, then records each run's time under its shortened
    // name.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // "BM_x/1000/min_time:1.000/real_time" is kept as "BM_x/1000".
            std::string name, part;
            std::stringstream parts(r.benchmark_name());
            while (std::getline(parts, part, '/')) {
                // Calling rfind with position 0 is a prefix test, so "min_time:1.000" is dropped.
                if (part.rfind("min_time", 0) == 0 || part == "real_time")
                    continue;
                name += name.empty() ? part : "/" + part;
            }
            // The time per iteration is in the run's unit, which Unit(kMillisecond) sets to
            // milliseconds. A 2.5 ms run is therefore stored as 0.0025.
            seconds[name] = r.GetAdjustedRealTime() / 1000.0; // reported in ms
        }
    }
    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* name : {"BM_SaveGoodsCsv", "BM_OpenGoodsCsv"}) {
        const std::string base = name;
        // When a benchmark filter has left out one of the sizes, the lookup fails and no ratio is
        // printed.
        const auto small = reporter.seconds.find(base + "/1000");
        const auto large = reporter.seconds.find(base + "/100000");
        if (small == reporter.seconds.end() || large == reporter.seconds.end())
            continue;
        // For example, 2 ms for 1000 rows and 220 ms for 100000 rows prints 110.0.
        std::printf("%s: 100000 rows take %.1f times as long as 1000 rows (goal: at most 120)\n",
                    name, large->second / small->second);
        if (base == "BM_OpenGoodsCsv")
            std::printf("%s: opening 100000 rows into the goods table: %.3f s (goal: under 1 s)\n",
                        name, large->second);
    }
    benchmark::Shutdown();
    return 0;
}
