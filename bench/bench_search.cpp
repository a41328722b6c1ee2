// The results service at the scale of a real corpus: 200,000 documents of
// 0.3 to 1.2 KB made from the default corpus's own text, always the same.
// Reports the index build speed, the service's start-up time on the index,
// query latency over HTTP for 1,000 keywords drawn from the text (median
// and 99th percentile) against a linear scan of the same normalised texts
// in memory, the serving service's resident memory, and keywords counted
// while another source is indexed beside the counting against as many at
// rest (99th percentiles; every keyword new to the service, so that
// nothing it has kept from an earlier count helps either side). Percentiles do not
// fit Google Benchmark's model of repeated runs, so this one times by hand;
// each figure is printed with its target.
#include "ReferenceSearch.h"
#include "ServiceProcess.h"
#include "corpus/DocumentReaders.h"
#include "index/IndexUpdate.h"
#include "owner/OwnerKey.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int Documents = 200000;
constexpr int Keywords = 1000;
// Keywords for the counts at rest and while indexing, none of the above.
constexpr int MoreKeywords = 40000;
constexpr int ScannedKeywords = 200; // the scan is slow: every fifth keyword
// The source indexed while the keywords are counted: long enough an index
// run for well over a thousand counts.
constexpr int AddedDocuments = 100000;

// A document of 0.3 to 1.2 KB of UTF-8: a run of the source text from a
// random place.
std::u32string MakeText(const std::u32string &source, std::mt19937 &random)
{
    const std::size_t wanted = 300 + random() % 901;
    std::size_t at = random() % (source.size() - 4000);
    std::u32string text;
    for (std::size_t size = 0; size < wanted; ++at) {
        text += source[at];
        size += source[at] < 0x80 ? 1 : source[at] < 0x800 ? 2 : source[at] < 0x10000 ? 3 : 4;
    }
    return text;
}

// JSON Lines files of 10,000 documents each.
std::size_t WriteCorpus(const fs::path &folder, const std::vector<std::u32string> &texts)
{
    fs::create_directories(folder);
    std::size_t bytes = 0;
    for (std::size_t file = 0; file * 10000 < texts.size(); ++file) {
        std::ofstream out(folder / ("part" + std::to_string(file) + ".jsonl"));
        for (std::size_t d = file * 10000; d < std::min(texts.size(), (file + 1) * 10000); ++d) {
            const std::string text = bench::Utf8(texts[d]);
            bytes += text.size();
            out << nlohmann::json{{"title", "doc" + std::to_string(d)}, {"text", text}}.dump() << '\n';
        }
    }
    return bytes;
}

} // namespace

using namespace bench;

namespace {

int Run()
{
    const fs::path work = fs::temp_directory_path() / ("hittally-bench-search-" + std::to_string(::getpid()));
    fs::create_directories(work / "corpus");

    // The scale corpus, as JSON Lines files of 10,000 documents each.
    const std::u32string source = SourceText();
    if (source.size() < 100000) {
        std::printf("search: the default corpus is not installed\n");
        return 0;
    }
    std::mt19937 random(20261216);
    std::vector<std::u32string> texts;
    texts.reserve(Documents);
    for (int d = 0; d < Documents; ++d)
        texts.push_back(MakeText(source, random));
    const std::size_t bytes = WriteCorpus(work / "corpus", texts);
    {
        std::vector<std::u32string> more;
        more.reserve(AddedDocuments);
        for (int d = 0; d < AddedDocuments; ++d)
            more.push_back(MakeText(source, random));
        WriteCorpus(work / "more", more);
    }

    // The keywords: 2 to 8 characters from the documents' text.
    std::vector<std::string> keywords;
    while (keywords.size() < Keywords + MoreKeywords) {
        const std::u32string &text = texts[random() % texts.size()];
        const std::size_t length = 2 + random() % 7;
        const std::size_t at = random() % (text.size() - length);
        const std::u32string keyword = text.substr(at, length);
        if (keyword.find(U' ') == std::u32string::npos)
            keywords.push_back(Utf8(keyword));
    }

    const std::string db = (work / "index").string();
    TIndexProgress quiet;
    quiet.advanced = [](long long, long long) {};
    quiet.skipped = [](const std::string &, const std::string &) {};
    auto started = Clock::now();
    const TIndexSummary summary = UpdateIndex(db, {(work / "corpus").string()}, quiet);
    const double indexing = Seconds(started);
    std::printf("search index: %lld documents, %.1f MB of text in %.1f s\n", summary.documents, bytes / 1e6, indexing);

    started = Clock::now();
    std::vector<double> latencies;
    std::vector<double> atRest;
    std::vector<double> whileIndexing;
    long residentKb = -1;
    long ownKb = -1;
    double startup = 0;
    {
        TService service({"--db", db, "--port", "0"});
        startup = Seconds(started);
        if (service.port <= 0) {
            std::printf("search: the service did not start\n");
            return 1;
        }
        httplib::Client client("127.0.0.1", service.port);
        client.set_keep_alive(true);
        // The service answers its owner: the key it made at its start.
        const httplib::Headers owner{{OwnerKeyHeader, ReadOwnerKey()}};
        const auto count = [&client, &owner](const std::string &keyword, std::vector<double> &times) {
            const auto begin = Clock::now();
            const auto answer = client.Get("/hws/search", httplib::Params{{"q", keyword}}, owner);
            times.push_back(Seconds(begin) * 1000);
            return answer && answer->status == 200;
        };
        for (std::size_t k = 0; k < Keywords; ++k)
            if (!count(keywords[k], latencies)) {
                std::printf("search: a request failed\n");
                return 1;
            }
        residentKb = StatusKb(service.pid, "VmRSS");
        ownKb = StatusKb(service.pid, "RssAnon");

        // New keywords at rest, then more while another source is indexed
        // beside the counting.
        std::size_t next = Keywords;
        while (next < 2 * Keywords)
            count(keywords[next++], atRest);
        const auto running = [&client, &owner] {
            const auto status = client.Get("/hittally/sources", owner);
            const nlohmann::json state = nlohmann::json::parse(status ? status->body : std::string(), nullptr, false);
            return state.is_object() && state.value("running", false);
        };
        const auto added = client.Post("/hittally/sources/add", owner,
                                       nlohmann::json{{"path", (work / "more").string()}}.dump(), "application/json");
        if (!added || added->status != 200) {
            std::printf("search: the source to index beside the counting was not added\n");
            return 1;
        }
        const auto indexingStarted = Clock::now();
        while (running())
            for (std::size_t i = 0; i < 50; ++i, ++next)
                if (!count(keywords[Keywords + (next - Keywords) % MoreKeywords], whileIndexing)) {
                    std::printf("search: a request failed while a source was indexed\n");
                    return 1;
                }
        std::printf("search while indexing: %zu counts during a %.1f s index run\n", whileIndexing.size(),
                    Seconds(indexingStarted));
        const auto after = client.Get("/hittally/sources", owner);
        const nlohmann::json state = nlohmann::json::parse(after ? after->body : std::string(), nullptr, false);
        if (!state.is_object() || state.value("documents", 0LL) != Documents + AddedDocuments) {
            std::printf("search: the source indexed beside the counting is not served: %s\n",
                        after ? after->body.substr(0, 300).c_str() : "no answer");
            return 1;
        }
        std::printf("search service memory: %ld kB resident, of which %ld kB its own and %ld kB mapped index files\n",
                    residentKb, ownKb, StatusKb(service.pid, "RssFile"));
    }

    // Today's way: every normalised text scanned for every keyword.
    std::vector<double> scans;
    for (int k = 0; k < ScannedKeywords; ++k) {
        const auto begin = Clock::now();
        volatile long long count = reference::Count(texts, KeywordTerms(keywords[static_cast<std::size_t>(k) * 5]));
        (void)count;
        scans.push_back(Seconds(begin) * 1000);
    }

    const double p50 = Percentile(latencies, 0.5);
    Report("search", "p50 ms per keyword", p50, "ms", "at most", 10);
    Report("search", "p99 ms per keyword", Percentile(latencies, 0.99), "ms", "at most", 100);
    if (whileIndexing.size() >= 500)
        Report("search", "p99 while indexing / p99 at rest", Percentile(whileIndexing, 0.99) / Percentile(atRest, 0.99),
               "times", "at most", 3);
    else
        std::printf("search: too few counts while indexing for a 99th percentile  ** missed **\n");
    std::printf("search: p99 at rest %.1f ms, while indexing %.1f ms (p50 %.1f and %.1f ms)\n",
                Percentile(atRest, 0.99), Percentile(whileIndexing, 0.99), Percentile(atRest, 0.5),
                Percentile(whileIndexing, 0.5));
    Report("search", "scan p50 / index p50", Percentile(scans, 0.5) / p50, "times", "at least", 5);
    Report("search", "indexing", bytes / 1e6 / indexing, "MB/s", "at least", 2);
    // The process's own memory; the index files it maps come on top as page
    // cache, shared and dropped by the system when memory is short.
    Report("search", "serving memory", ownKb / 1024.0, "MB", "at most", 150);
    Report("search", "start-up", startup, "s", "at most", 0.5);
    std::error_code error;
    fs::remove_all(work, error);
    return 0;
}

} // namespace

int main()
{
    try {
        return Run();
    } catch (const std::exception &error) {
        std::printf("search: %s\n", error.what());
        return 1;
    }
}
