// Sorting a full results grid (65,535 rows) by a header press, against
// std::sort of the same keys alone.
#include "RatioMain.h"
#include "grid/RowSort.h"
#include "platform/CodePage932.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int Rows = 65535;

const TGridData &Grid()
{
    static const TGridData grid = [] {
        TGridData g(2, Rows + 1);
        std::mt19937 random(7);
        const std::u16string kana = u"あいうえおかきくけこさしすせそたちつてとなにぬねのアイウエオ日本語検索件数東京大阪";
        char count[16];
        for (int r = 1; r <= Rows; ++r) {
            std::u16string word;
            const int length = 2 + static_cast<int>(random() % 9);
            for (int i = 0; i < length; ++i)
                word += kana[random() % kana.size()];
            g.SetCell(0, r, cp932::FromUtf16(word));
            std::snprintf(count, sizeof count, "%.8u", static_cast<unsigned>(random() % 100000000));
            g.SetCell(1, r, count);
        }
        return g;
    }();
    return grid;
}

void SortGrid(benchmark::State &state, int col)
{
    for (auto _ : state) {
        state.PauseTiming();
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
        std::sort(work.begin(), work.end());
        benchmark::DoNotOptimize(work);
    }
}

void BM_SortRowsByCount(benchmark::State &state) { SortGrid(state, 1); }
void BM_StdSortCounts(benchmark::State &state) { SortKeys(state, 1); }
void BM_SortRowsByKeyword(benchmark::State &state) { SortGrid(state, 0); }
void BM_StdSortKeywords(benchmark::State &state) { SortKeys(state, 0); }

BENCHMARK(BM_SortRowsByCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSortCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortRowsByKeyword)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSortKeywords)->Unit(benchmark::kMillisecond);
const RatioCheck byCount("BM_SortRowsByCount", "BM_StdSortCounts", 3.0);
const RatioCheck byKeyword("BM_SortRowsByKeyword", "BM_StdSortKeywords", 3.0);

} // namespace
