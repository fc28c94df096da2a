// rkappbench: the catalogue program's views measured on the offscreen platform. Benchmarks are
// named app_*; Google Benchmark's flags apply (--benchmark_filter=app_grid_scroll).
//
// app_grid_scroll/N: the Master View grid (all 32 columns of the catalogue, 700x600 pixels) over
// an in-memory dataset of N entries, paged down from the top to the bottom one screen at a time,
// each page painted; one iteration is the whole pass. The counters give the time per page, the
// records the grid's model read per page and the records the dataset read per page (the model's
// windows). Paging must cost the same per page whatever the size of the table.
//
// app_start: the program started as a new process on a catalogue of 100 000 entries until its
// main window is shown and the entries are counted (app_start_bench.cpp).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include <QApplication>
#include <QScrollBar>

#include "app/app_fixture.h"
#include "app/widgets/data_grid.h"
#include "app/widgets/dataset_table_model.h"
#include "bench_support.h"

namespace {

void appGridScroll(benchmark::State& state) {
    const auto entries = static_cast<int>(state.range(0));
    auto dataSet = rk::app::test::makeCatalogue(entries);
    rk::data::DataSource source(dataSet.get());
    dataSet->open();
    const std::vector<int> widths = rk::app::test::masterViewWidths();
    for (int i = 0; i < dataSet->fieldCount(); ++i) {
        if (widths[static_cast<std::size_t>(i)] > 0) {
            dataSet->fields().at(i).setDisplayWidth(widths[static_cast<std::size_t>(i)]);
        }
    }
    rk::app::DataGrid grid;
    grid.setBoldTitles(true);
    grid.setColumnsResizable(true);
    grid.resize(700, 600);
    grid.setDataSource(&source);
    grid.show();
    QApplication::processEvents();
    QScrollBar* bar = grid.verticalScrollBar();
    const std::int64_t modelReadsBefore = grid.tableModel().recordsRead();
    const std::int64_t dataSetReadsBefore = dataSet->reads();
    std::int64_t pages = 0;
    for (auto _ : state) {
        bar->setValue(0);
        grid.viewport()->repaint();
        ++pages;
        while (bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + bar->pageStep());
            grid.viewport()->repaint();
            ++pages;
        }
    }
    const double perPage = pages > 0 ? 1.0 / static_cast<double>(pages) : 0.0;
    state.counters["page_time"] =
        benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["pages"] = static_cast<double>(pages) / static_cast<double>(state.iterations());
    state.counters["rows_per_page"] = bar->pageStep();
    state.counters["model_reads_per_page"] =
        static_cast<double>(grid.tableModel().recordsRead() - modelReadsBefore) * perPage;
    state.counters["dataset_reads_per_page"] = static_cast<double>(dataSet->reads() - dataSetReadsBefore) * perPage;
    grid.setDataSource(nullptr);
}

}  // namespace

BENCHMARK(appGridScroll)
    ->Name("app_grid_scroll")
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rk::bench::removeBenchDir();
    return 0;
}
