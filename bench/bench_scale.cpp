// The results service at Wikipedia's scale: by default 1.5 million
// documents of 1 to 7 KB (4 KB on average, as Wikipedia's articles) made
// from the default corpus's own text, always the same, as JSON Lines files
// of 10,000 documents (kept in the folder given, for later runs). Reports
// the index run's time and memory, query latency over HTTP for 1,000
// keywords of 2 to 8 characters with very common ones among them and for
// one-character keywords, the serving process's memory, and the time to
// add a folder of 100 small documents beside the rest. Given a dump (and
// its size as XML), also the index run's speed on it. Run by
// scripts/bench-scale.sh; each figure is printed with its target.
#include "ServiceProcess.h"
#include "owner/OwnerKey.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace bench;

namespace {

constexpr int DocumentsPerFile = 10000;
constexpr int Keywords = 1000;

// Words that are in a large share of Japanese (and English) text.
const char *const CommonWords[] = {"日本",   "する",     "した",       "ある", "こと", "である", "ファイル", "として",
                                   "これは", "システム", "パッケージ", "使用", "the",  "and",    "in",       "of"};

std::size_t Utf8Size(char32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// The corpus, made once: returns its size in bytes of text.
double MakeCorpus(const fs::path &folder, int documents, const std::u32string &source)
{
    const fs::path complete = folder.string() + ".complete";
    if (std::ifstream known{complete}) {
        double bytes = 0;
        known >> bytes;
        return bytes;
    }
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::fprintf(stderr, "making %d documents in %s...\n", documents, folder.c_str());
    std::mt19937 random(20261216);
    double bytes = 0;
    for (int file = 0; file * DocumentsPerFile < documents; ++file) {
        std::ofstream out(folder / ("part" + std::to_string(file) + ".jsonl"));
        for (int d = file * DocumentsPerFile; d < std::min(documents, (file + 1) * DocumentsPerFile); ++d) {
            const std::size_t wanted = 1000 + random() % 6001;
            std::size_t at = random() % (source.size() - 8000);
            std::u32string text;
            for (std::size_t size = 0; size < wanted; ++at) {
                text += source[at];
                size += Utf8Size(source[at]);
            }
            const std::string utf8 = Utf8(text);
            bytes += static_cast<double>(utf8.size());
            out << nlohmann::json{{"title", "記事" + std::to_string(d)}, {"text", utf8}}.dump() << '\n';
        }
    }
    std::ofstream(complete) << static_cast<long long>(bytes) << '\n';
    return bytes;
}

// The bytes of the files below a folder.
// The bytes of the files below folder; without those the words pass
// keeps, when asked.
double FolderBytes(const fs::path &folder, bool withWords = true)
{
    double bytes = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error) &&
            (withWords || (it->path().filename() != "words" && it->path().filename() != "lemmas")))
            bytes += static_cast<double>(it->file_size(error));
    return bytes;
}

// Whether some shard below db keeps a file of that name.
bool Kept(const fs::path &db, const char *name)
{
    std::error_code error;
    for (fs::recursive_directory_iterator it(db, error), end; !error && it != end; it.increment(error))
        if (it->path().filename() == name)
            return true;
    return false;
}

// The analyser's own command with the same dictionary, one process a core
// (as many as the words pass cuts on) on a part of the corpus's text each
// (lines as the words pass reads them, about 20 MB a core): MB/s of text.
double AnalyserRate(const fs::path &corpus, int files)
{
    const fs::path sample = corpus.string() + "-analyser";
    std::vector<std::string> parts;
    const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
    for (unsigned core = 0; core < cores; ++core) {
        const std::string part = sample.string() + std::to_string(core) + ".txt";
        std::ofstream out(part);
        std::ifstream in(corpus / ("part" + std::to_string(core % static_cast<unsigned>(files)) + ".jsonl"));
        std::size_t written = 0;
        for (std::string line; written < 20000000 && std::getline(in, line);) {
            // The text as the file has it, its escapes left: the analyser
            // reads bytes at the same rate either way.
            const std::size_t at = line.find("\"text\":\"");
            const std::size_t end = line.rfind("\",\"title\":\"");
            if (at == std::string::npos || end == std::string::npos || end < at + 8)
                continue;
            const std::string text = line.substr(at + 8, end - at - 8);
            out << text << '\n';
            written += text.size() + 1;
        }
        parts.push_back(part);
    }
    double bytes = 0;
    std::error_code error;
    for (const std::string &part : parts)
        bytes += static_cast<double>(fs::file_size(part, error));
    const auto started = Clock::now();
    // Words the dictionary does not know have no lemma: their form stands
    // for it, as the words pass keeps it.
    const std::string analyser = "mecab -d /var/lib/mecab/dic/unidic -r /dev/null -O '' -F '%m\\t%f[7]\\n' "
                                 "-U '%m\\t%m\\n' -b 1048576 ";
    std::string command;
    for (const std::string &part : parts)
        command += analyser + part + " > /dev/null & ";
    command += "wait";
    if (std::system(command.c_str()) != 0) {
        std::printf("scale: the analyser's command failed\n");
        std::exit(1);
    }
    const double seconds = Seconds(started);
    for (const std::string &part : parts)
        fs::remove(part, error);
    return bytes / 1e6 / seconds;
}

// An index run of the service: its time, and the most memory it used.
double IndexRun(const std::vector<std::string> &arguments, long &ownKb, long &mappedKb)
{
    const auto started = Clock::now();
    TService run(arguments, false);
    const int status = run.Wait(ownKb, mappedKb);
    if (status != 0) {
        std::printf("scale: the index run failed (%d)\n", status);
        std::exit(1);
    }
    return Seconds(started);
}

} // namespace

int main(int argc, char *argv[])
{
    // --keep-index times the queries on the index the last run made;
    // --latencies FILE writes each keyword's time there.
    bool keepIndex = false;
    std::string latencyFile;
    while (argc > 1 && std::string(argv[1]).rfind("--", 0) == 0) {
        if (std::string(argv[1]) == "--keep-index") {
            keepIndex = true;
        } else if (std::string(argv[1]) == "--latencies" && argc > 2) {
            latencyFile = argv[2];
            --argc;
            ++argv;
        } else {
            break;
        }
        --argc;
        ++argv;
    }
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: bench_scale [--keep-index] [--latencies FILE] FOLDER [DOCUMENTS] [DUMP XML-BYTES]\n");
        return 2;
    }
    const fs::path folder = argv[1];
    const int documents = argc > 2 ? std::atoi(argv[2]) : 1500000;
    // The index run, the words pass and the counts use every core, so the
    // figures are those of a machine of this many.
    std::printf("scale: %u cores\n", std::thread::hardware_concurrency());
    const std::u32string source = SourceText();
    if (source.size() < 100000) {
        std::printf("scale: the default corpus is not installed\n");
        return 0;
    }
    const fs::path corpus = folder / ("scale-" + std::to_string(documents));
    const double bytes = MakeCorpus(corpus, documents, source);
    const std::string db = (folder / "scale-index").string();
    long ownKb = 0;
    long mappedKb = 0;
    double seconds = 0;
    if (!keepIndex || !fs::exists(db)) {
        fs::remove_all(db);
        seconds = IndexRun({"--index-only", "--no-words", "--db", db, "--corpus", corpus.string()}, ownKb, mappedKb);
        std::printf("scale index: %d documents, %.0f MB of text in %.0f s, own memory at most %ld MB, mapped index "
                    "files at most %ld MB\n",
                    documents, bytes / 1e6, seconds, ownKb / 1024, mappedKb / 1024);
        Report("scale", "indexing JSON Lines", bytes / 1e6 / seconds, "MB/s", "at least", 12);
        Report("scale", "index run memory", static_cast<double>(ownKb) / 1024, "MB", "at most", 500);
    }

    if (!keepIndex || !Kept(db, "words")) {
        seconds = IndexRun({"--index-only", "--db", db}, ownKb, mappedKb);
        const double analyser = AnalyserRate(corpus, (documents + DocumentsPerFile - 1) / DocumentsPerFile);
        std::printf("scale words: %.0f MB of text in %.0f s, own memory at most %ld MB; the analyser's command on "
                    "every core %.2f MB/s\n",
                    bytes / 1e6, seconds, ownKb / 1024, analyser);
        Report("scale", "words pass / analyser's command", bytes / 1e6 / seconds / analyser, "times", "at least", 0.8);
    } else if (!Kept(db, "lemmas")) {
        // Words kept by a pass before the lemmas were indexed: the pass
        // makes their index from them alone.
        seconds = IndexRun({"--index-only", "--db", db}, ownKb, mappedKb);
        std::printf("scale lemma index from the kept words: %.0f s, own memory at most %ld MB\n", seconds,
                    ownKb / 1024);
    }
    Report("scale", "index with words / without", FolderBytes(db) / FolderBytes(db, false), "times", "at most", 1.6);

    // The keywords: 2 to 8 characters of the text, the common words among
    // them; and single characters, the commonest and some others.
    std::mt19937 random(1216);
    std::vector<std::string> keywords(std::begin(CommonWords), std::end(CommonWords));
    while (keywords.size() < Keywords) {
        const std::size_t length = 2 + random() % 7;
        const std::u32string keyword = source.substr(random() % (source.size() - length), length);
        if (keyword.find(U' ') == std::u32string::npos)
            keywords.push_back(Utf8(keyword));
    }
    std::map<char32_t, long long> frequency;
    for (const char32_t c : source)
        if (c >= 0x3040) // kana and kanji
            ++frequency[c];
    std::vector<std::pair<long long, char32_t>> byFrequency;
    byFrequency.reserve(frequency.size());
    for (const auto &[c, n] : frequency)
        byFrequency.emplace_back(n, c);
    std::sort(byFrequency.rbegin(), byFrequency.rend());
    std::vector<std::string> characters;
    for (std::size_t i = 0; i < byFrequency.size() && characters.size() < 200; i += i < 150 ? 1 : 37)
        characters.push_back(Utf8(std::u32string(1, byFrequency[i].second)));

    std::vector<double> latencies;
    std::vector<double> occurring;
    std::vector<double> around;
    std::vector<double> byLemma;
    int cutShort = 0;
    double compareSeconds = 0;
    double exportSeconds = 0;
    std::vector<double> single;
    std::string slowest;
    double slowestMs = 0;
    long servingKb = 0;
    {
        const auto started = Clock::now();
        TService service({"--db", db, "--port", "0"});
        if (service.port <= 0) {
            std::printf("scale: the service did not start\n");
            return 1;
        }
        std::printf("scale service start-up: %.2f s\n", Seconds(started));
        httplib::Client client("127.0.0.1", service.port);
        client.set_keep_alive(true);
        client.set_read_timeout(600);
        const httplib::Headers owner{{OwnerKeyHeader, ReadOwnerKey()}};
        const auto time = [&](const std::string &keyword) {
            const auto begin = Clock::now();
            const auto answer = client.Get("/hws/search", httplib::Params{{"q", keyword}}, owner);
            const double ms = Seconds(begin) * 1000;
            if (!answer || answer->status != 200) {
                std::printf("scale: a request failed\n");
                std::exit(1);
            }
            if (ms > slowestMs) {
                slowestMs = ms;
                slowest = keyword;
            }
            return ms;
        };
        for (const std::string &keyword : keywords)
            latencies.push_back(time(keyword));
        if (!latencyFile.empty()) {
            std::ofstream out(latencyFile);
            for (std::size_t i = 0; i < keywords.size(); ++i)
                out << latencies[i] << '\t' << keywords[i] << '\n';
        }
        for (std::size_t i = 0; i < std::size(CommonWords); ++i)
            std::printf("scale %s: %.1f ms\n", CommonWords[i], latencies[i]);
        for (const std::string &character : characters)
            single.push_back(time(character));
        std::printf("scale の: %.1f ms; slowest keyword %s: %.1f ms\n", single.front(), slowest.c_str(), slowestMs);
        // The keywords past the 99th percentile: what a faster count has to
        // answer.
        std::vector<std::pair<double, std::string>> slow;
        slow.reserve(keywords.size());
        for (std::size_t i = 0; i < keywords.size(); ++i)
            slow.emplace_back(latencies[i], keywords[i]);
        std::sort(slow.rbegin(), slow.rend());
        std::printf("scale slowest keywords:");
        for (std::size_t i = 0; i < slow.size() && i < 15; ++i)
            std::printf(" %s %.0f ms;", slow[i].second.c_str(), slow[i].first);
        std::printf("\n");
        // Each keyword asked for at path, timed (in seconds times unit),
        // the times also written beside the latencies' file.
        const auto timeEach = [&](const char *path, const char *what, const char *suffix, double unit,
                                  const std::function<httplib::Params(const std::string &)> &params,
                                  const std::function<void(const std::string &)> &read) {
            std::vector<double> times;
            for (const std::string &keyword : keywords) {
                const auto begin = Clock::now();
                const auto answer = client.Get(path, params(keyword), owner);
                if (!answer || answer->status != 200) {
                    std::printf("scale: %s failed\n", what);
                    std::exit(1);
                }
                times.push_back(Seconds(begin) * unit);
                read(answer->body);
            }
            if (!latencyFile.empty()) {
                std::ofstream out(latencyFile + suffix);
                for (std::size_t i = 0; i < keywords.size(); ++i)
                    out << times[i] << '\t' << keywords[i] << '\n';
            }
            return times;
        };
        // How many times each keyword occurs, asked for after its count
        // (which the service keeps, so this times the occurrences); a list
        // of 100 keywords not asked before compared; every place the
        // commonest character occurs exported, 10,000 lines (with the
        // header, and the last line that says how many the limit left out).
        occurring = timeEach(
            "/hws/search", "a request", ".occurrences", 1000,
            [](const std::string &keyword) {
                return httplib::Params{{"q", keyword}, {"occurrences", "1"}};
            },
            [](const std::string &) {});
        std::string list;
        std::mt19937 other(1217);
        for (int listed = 0; listed < 100;) {
            const std::size_t length = 2 + other() % 5;
            const std::u32string keyword = source.substr(other() % (source.size() - length), length);
            if (keyword.find(U' ') == std::u32string::npos && keyword.find(U'\n') == std::u32string::npos &&
                std::find(keywords.begin(), keywords.end(), Utf8(keyword)) == keywords.end()) {
                list += Utf8(keyword) + "\n";
                ++listed;
            }
        }
        auto begin = Clock::now();
        const auto compared = client.Post("/compare", owner, httplib::Params{{"k", list}, {"format", "json"}});
        compareSeconds = Seconds(begin);
        if (!compared || compared->status != 200 || compared->body.find("\"keywords\"") == std::string::npos) {
            std::printf("scale: the comparison failed\n");
            std::exit(1);
        }
        begin = Clock::now();
        const auto exported = client.Get("/export", httplib::Params{{"q", "の"}}, owner);
        exportSeconds = Seconds(begin);
        if (!exported || exported->status != 200 ||
            std::count(exported->body.begin(), exported->body.end(), '\n') != 10002) {
            std::printf("scale: the export failed\n");
            std::exit(1);
        }
        // What surrounds each keyword: its following and preceding words
        // and its collocates.
        around = timeEach(
            "/around", "a list of what surrounds a keyword", ".around", 1,
            [](const std::string &keyword) {
                return httplib::Params{{"q", keyword}, {"format", "json"}};
            },
            [&](const std::string &body) { cutShort += body.find("\"whole\":true") == std::string::npos ? 1 : 0; });
        // Each keyword counted by lemma, as its results page shows it.
        byLemma = timeEach(
            "/hws/search", "a count by lemma", ".lemma", 1000,
            [](const std::string &keyword) {
                return httplib::Params{{"q", keyword}, {"by", "lemma"}};
            },
            [](const std::string &) {});
        servingKb = StatusKb(service.pid, "RssAnon");
        std::printf("scale service memory: %ld MB its own, %ld MB mapped index files\n", servingKb / 1024,
                    StatusKb(service.pid, "RssFile") / 1024);
    }
    Report("scale", "p50 ms per keyword", Percentile(latencies, 0.5), "ms", "at most", 10);
    Report("scale", "p99 ms per keyword", Percentile(latencies, 0.99), "ms", "at most", 100);
    Report("scale", "slowest one-character keyword", *std::max_element(single.begin(), single.end()), "ms", "at most",
           100);
    Report("scale", "serving memory", static_cast<double>(servingKb) / 1024, "MB", "at most", 150);
    std::printf("scale occurrences: p50 %.1f ms, p99 %.1f ms\n", Percentile(occurring, 0.5),
                Percentile(occurring, 0.99));
    Report("scale", "occurrences p99 / count p99", Percentile(occurring, 0.99) / Percentile(latencies, 0.99), "times",
           "at most", 3);
    Report("scale", "comparing 100 keywords", compareSeconds, "s", "at most", 2);
    Report("scale", "/around p50", Percentile(around, 0.5), "s", "at most", 1);
    Report("scale", "/around p99", Percentile(around, 0.99), "s", "at most", 10);
    Report("scale", "/around stopped at its time limit", cutShort, "keywords", "at most", 0);
    Report("scale", "exporting 10,000 lines", exportSeconds, "s", "at most", 2);
    std::printf("scale by lemma: p50 %.1f ms, p99 %.1f ms\n", Percentile(byLemma, 0.5), Percentile(byLemma, 0.99));
    Report("scale", "by lemma p50 / string p50", Percentile(byLemma, 0.5) / Percentile(latencies, 0.5), "times",
           "at most", 2);
    Report("scale", "by lemma p99 / string p99", Percentile(byLemma, 0.99) / Percentile(latencies, 0.99), "times",
           "at most", 2);

    // A folder of notes beside the rest.
    const fs::path notes = folder / "scale-notes";
    fs::remove_all(notes);
    fs::create_directories(notes);
    for (int i = 0; i < 100; ++i)
        std::ofstream(notes / ("note" + std::to_string(i) + ".txt"))
            << Utf8(source.substr(static_cast<std::size_t>(i) * 1000, 300)) << '\n';
    seconds =
        IndexRun({"--index-only", "--no-words", "--db", db, "--corpus", corpus.string(), "--corpus", notes.string()},
                 ownKb, mappedKb);
    Report("scale", "adding 100 documents", seconds, "s", "at most", 5);

    if (argc > 4) {
        const std::string dumpDb = (folder / "scale-dump-index").string();
        fs::remove_all(dumpDb);
        const double xml = std::atof(argv[4]);
        seconds = IndexRun({"--index-only", "--no-words", "--db", dumpDb, "--corpus", argv[3]}, ownKb, mappedKb);
        std::printf("scale dump index: %.0f MB of XML in %.0f s, own memory at most %ld MB, mapped at most %ld MB\n",
                    xml / 1e6, seconds, ownKb / 1024, mappedKb / 1024);
        Report("scale", "indexing a multistream dump", xml / 1e6 / seconds, "MB/s", "at least", 12);
        fs::remove_all(dumpDb);
    }
    return 0;
}
