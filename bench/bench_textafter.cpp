// Finding the results-page marker near the end of a large page: the
// character-boundary rule must keep the search linear.
#include "RatioMain.h"
#include "text/CodePage932.h"
#include "text/SubString.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

namespace {

const std::string &Marker()
{
    static const std::string marker =
        cp932::FromUtf8(reinterpret_cast<const char *>(u8"に一致する<B>日本語</B>のページ"));
    return marker;
}

// About 200 KB of mixed Japanese and ASCII markup with the marker near the end.
const std::string &Page()
{
    static const std::string page = [] {
        const std::string chunk = cp932::FromUtf8(reinterpret_cast<const char *>(
            u8"<DIV class=r><A href=\"/x?q=1\">検索結果の見出しです</A> ヂ説明文</DIV>\n"));
        std::string text;
        while (text.size() < 200 * 1024)
            text += chunk;
        text += Marker();
        text += cp932::FromUtf8(reinterpret_cast<const char *>(u8"約 <B>1,234</B> 件"));
        text += chunk;
        return text;
    }();
    return page;
}

void BM_TextAfter(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(TextAfter(Marker(), Page()));
}

void BM_StringViewFind(benchmark::State &state)
{
    const std::string_view page(Page());
    for (auto _ : state) {
        const std::size_t hit = page.find(Marker());
        benchmark::DoNotOptimize(std::string(page.substr(hit + Marker().size())));
    }
}

BENCHMARK(BM_TextAfter);
BENCHMARK(BM_StringViewFind);
const RatioCheck check("BM_TextAfter", "BM_StringViewFind", 3.0);

} // namespace
