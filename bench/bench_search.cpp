// The results service at the scale of a real corpus: 200,000 documents of
// 0.3 to 1.2 KB made from the default corpus's own text, always the same.
// Reports the index build speed, the service's start-up time on the index,
// query latency over HTTP for 1,000 keywords drawn from the text (median
// and 99th percentile) against a linear scan of the same normalised texts
// in memory, and the serving service's resident memory. Percentiles do not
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
constexpr int ScannedKeywords = 200; // the scan is slow: every fifth keyword

} // namespace

using namespace bench;

int main()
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
    std::size_t bytes = 0;
    for (int d = 0; d < Documents; ++d) {
        // 0.3 to 1.2 KB of UTF-8.
        const std::size_t wanted = 300 + random() % 901;
        std::size_t at = random() % (source.size() - 4000);
        std::u32string text;
        for (std::size_t size = 0; size < wanted; ++at) {
            text += source[at];
            size += source[at] < 0x80 ? 1 : source[at] < 0x800 ? 2 : source[at] < 0x10000 ? 3 : 4;
        }
        texts.push_back(std::move(text));
    }
    for (int file = 0; file < Documents / 10000; ++file) {
        std::ofstream out(work / "corpus" / ("part" + std::to_string(file) + ".jsonl"));
        for (int d = file * 10000; d < (file + 1) * 10000; ++d) {
            const std::string text = Utf8(texts[static_cast<std::size_t>(d)]);
            bytes += text.size();
            out << nlohmann::json{{"title", "doc" + std::to_string(d)}, {"text", text}}.dump() << '\n';
        }
    }

    // The keywords: 2 to 8 characters from the documents' text.
    std::vector<std::string> keywords;
    while (keywords.size() < Keywords) {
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
        for (const std::string &keyword : keywords) {
            const auto begin = Clock::now();
            const auto answer = client.Get("/hws/search", httplib::Params{{"q", keyword}}, owner);
            latencies.push_back(Seconds(begin) * 1000);
            if (!answer || answer->status != 200) {
                std::printf("search: a request failed\n");
                return 1;
            }
        }
        residentKb = StatusKb(service.pid, "VmRSS");
        ownKb = StatusKb(service.pid, "RssAnon");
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
