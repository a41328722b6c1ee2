// Reading a page that nests its elements a hundred thousand deep, against
// reading a flat page of the same size: parse and write-back, as a lookup
// does with every page.
#include "RatioMain.h"
#include "html/HtmlDocument.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int Depth = 100000;
const std::string Count = "<p>に一致する<b>日本語</b>のページ 約 <b>12,345</b> 件</p>";

const std::string &DeepPage()
{
    static const std::string page = [] {
        std::string text;
        for (int i = 0; i < Depth; ++i)
            text += "<div>";
        text += Count;
        for (int i = 0; i < Depth; ++i)
            text += "</div>";
        return text;
    }();
    return page;
}

// As many bytes, the same elements side by side.
const std::string &FlatPage()
{
    static const std::string page = [] {
        std::string text = Count;
        while (text.size() + 11 <= DeepPage().size())
            text += "<div></div>";
        text.resize(DeepPage().size(), ' ');
        return text;
    }();
    return page;
}

void BM_DeepPage(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(html::DocumentInnerHtml(DeepPage()));
}

void BM_FlatPage(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(html::DocumentInnerHtml(FlatPage()));
}

BENCHMARK(BM_DeepPage)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_FlatPage)->Unit(benchmark::kMillisecond)->Repetitions(5);
const RatioCheck check("BM_DeepPage", "BM_FlatPage", 5.0);

} // namespace
