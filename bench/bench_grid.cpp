// The grid view over 100 000 goods rows: sorting, filtering, grouping and
// the walk over the shown rows that a save makes.
#include "cxGrid.h"
#include "cxGridModels.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

constexpr int kRows = 100000;

// A read-only flat model whose four columns (code, name, department, price) are all derived from
// one shuffled key per row.
class GoodsModel : public QAbstractTableModel {
public:
    GoodsModel() {
        codes_.reserve(kRows);
        names_.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            // 7919 shares no factor with 100000, so as i runs from 0 to 99999 the key takes every
            // value from 0 to 99999 exactly once. For example, i=1 gives key 7919 and code 7920.
            // Codes are unique, each name appears for 20 rows, departments run from 1 to 16 and
            // prices from 0.00 to 999.99.
            const int key = (i * 7919) % kRows; // a shuffled order
            codes_.push_back(key + 1);
            names_.push_back(QStringLiteral("Товар %1").arg(key % 5000));
            depts_.push_back(key % 16 + 1);
            prices_.push_back((key % 100000) / 100.0);
        }
    }
    int rowCount(const QModelIndex& = {}) const override { return kRows; }
    int columnCount(const QModelIndex& = {}) const override { return 4; }
    QVariant data(const QModelIndex& index, int role) const override {
        // Any role other than display or edit gets an empty QVariant.
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        const int r = index.row();
        switch (index.column()) {
        case 0:
            return codes_[r];
        case 1:
            return names_[r];
        case 2:
            return depts_[r];
        // Column 3, the price, falls to the default branch.
        default:
            return prices_[r];
        }
    }

private:
    std::vector<int> codes_;
    std::vector<QString> names_;
    std::vector<int> depts_;
    std::vector<double> prices_;
};

// The model is declared before the grid, so the grid is destroyed first and never outlives the
// model it shows.
struct Fixture {
    GoodsModel model;
    TcxGrid grid;
    Fixture() { grid.view()->setModel(&model); }
};

void BM_SortByCode(benchmark::State& state) {
    Fixture f;
    bool desc = false;
    // The order alternates, so no iteration asks for the order already in place.
    for (auto _ : state) {
        f.grid.view()->sortByColumn(0, desc ? Qt::DescendingOrder : Qt::AscendingOrder);
        desc = !desc;
    }
}
BENCHMARK(BM_SortByCode)->Unit(benchmark::kMillisecond);

// Times the proxy's sort on its own, without the grid view around it.
void BM_ProxyOnlySortByCode(benchmark::State& state) {
    GoodsModel model;
    TcxGridDataProxy proxy;
    proxy.setSourceModel(&model);
    bool desc = false;
    for (auto _ : state) {
        proxy.setSortKeys({{0, desc ? Qt::DescendingOrder : Qt::AscendingOrder}});
        benchmark::DoNotOptimize(proxy.index(0, 0)); // the proxy sorts when first read
        desc = !desc;
    }
}
BENCHMARK(BM_ProxyOnlySortByCode)->Unit(benchmark::kMillisecond);

// Sorting by name compares strings, and each name appears 20 times.
void BM_SortByName(benchmark::State& state) {
    Fixture f;
    bool desc = false;
    for (auto _ : state) {
        f.grid.view()->sortByColumn(1, desc ? Qt::DescendingOrder : Qt::AscendingOrder);
        desc = !desc;
    }
}
BENCHMARK(BM_SortByName)->Unit(benchmark::kMillisecond);

void BM_FilterLike(benchmark::State& state) {
    Fixture f;
    TcxColumnFilter like;
    // The pattern matches names that contain "12".
    like.conditions.push_back({TcxFilterOperator::Like, QStringLiteral("%12%"), {}, {}});
    for (auto _ : state) {
        // The filter is cleared in the same iteration, so each iteration starts unfiltered.
        f.grid.view()->setColumnFilter(1, like);
        f.grid.view()->clearFilter();
    }
}
BENCHMARK(BM_FilterLike)->Unit(benchmark::kMillisecond);

void BM_GroupByDept(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        // Grouping and ungrouping within one iteration leaves the view as it was before the next
        // pass.
        f.grid.view()->groupByColumn(2);
        f.grid.view()->ungroupColumn(2);
    }
}
BENCHMARK(BM_GroupByDept)->Unit(benchmark::kMillisecond);

void BM_VisibleSourceRowsSorted(benchmark::State& state) {
    Fixture f;
    // Sorted by price once, before the loop, so each timed walk reads rows through a sorted order.
    f.grid.view()->sortByColumn(3, Qt::AscendingOrder);
    for (auto _ : state)
        benchmark::DoNotOptimize(f.grid.view()->visibleSourceRows());
}
BENCHMARK(BM_VisibleSourceRowsSorted)->Unit(benchmark::kMillisecond);

void BM_FilterDropDownItems(benchmark::State& state) {
    Fixture f;
    // Column 1 has 5000 different names.
    for (auto _ : state)
        benchmark::DoNotOptimize(f.grid.view()->filterDropDownItems(1));
}
BENCHMARK(BM_FilterDropDownItems)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Offscreen is used only when no platform has been chosen in the environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt sees only the program name, so the benchmark flags stay for benchmark::Initialize. qtArgc
    // lives in main, so it outlasts the QApplication that holds a reference to it.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
