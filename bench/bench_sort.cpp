// Sorting a full results grid (65,535 rows) by a header press, against
// std::sort of the same keys alone.
#include "RatioMain.h"
#include "ResultsGrid.h"
#include "grid/RowSort.h"
#include "text/CodePage932.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Rows are numbered 1 to Rows inclusive; row 0 takes no part in the sort or the keys.
constexpr int Rows = 65535;

// Built on the first call and then kept, so both sides of a ratio start from the same rows.
const TGridData &Grid()
{
    static const TGridData grid = MakeResultsGrid(Rows, 7);
    return grid;
}

void SortGrid(benchmark::State &state, int col)
{
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh copy each time, made off the clock: SortRows reorders it in place, and a second
        // pass would otherwise time rows already in order.
        TGridData grid = Grid();
        state.ResumeTiming();
        SortRows(grid, 1, Rows, col, false);
        benchmark::DoNotOptimize(grid);
    }
}

void SortKeys(benchmark::State &state, int col)
{
    std::vector<std::string> keys;
    for (int r = 1; r <= Rows; ++r)
        keys.push_back(Grid().Cell(col, r));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> work = keys;
        state.ResumeTiming();
        // Plain string order, so counts compare as text here: "10" comes before "9".
        std::sort(work.begin(), work.end());
        benchmark::DoNotOptimize(work);
    }
}

void BM_SortRowsByCount(benchmark::State &state)
{
    SortGrid(state, 1);
}
void BM_StdSortCounts(benchmark::State &state)
{
    // Must be the column BM_SortRowsByCount sorts, or the ratio compares different keys.
    SortKeys(state, 1);
}
void BM_SortRowsByKeyword(benchmark::State &state)
{
    SortGrid(state, 0);
}
void BM_StdSortKeywords(benchmark::State &state)
{
    SortKeys(state, 0);
}

BENCHMARK(BM_SortRowsByCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSortCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortRowsByKeyword)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSortKeywords)->Unit(benchmark::kMillisecond);
// The benchmarks are named by string, so renaming a function means changing its name here too.
const RatioCheck byCount("BM_SortRowsByCount", "BM_StdSortCounts", 3.0);
const RatioCheck byKeyword("BM_SortRowsByKeyword", "BM_StdSortKeywords", 3.0);

} // namespace
