// Reading a Wikipedia-sized dump, without the index: decompression, the
// XML parse and the wikitext stripped, to documents counted and dropped.
// The dump is made here, deterministically, in the shape of Japanese
// Wikipedia's (articles of about 4 KB of wikitext with templates, links,
// references, tables and categories; some redirects and talk pages: see
// WikiArticles.h), as
// the multistream dump is published (a bzip2 stream per 100 pages) and as
// the same XML in one bzip2 stream. Reports XML megabytes per second for
// both and their ratio.
//
// usage: bench_dump FOLDER [MEGABYTES]   (the dumps are kept in FOLDER)
#include "Archives.h"
#include "WikiArticles.h"
#include "corpus/DocumentReaders.h"

#include <bzlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int PagesPerStream = 100;

// Sentences to write articles with: the Japanese documentation installed
// here (the service's default corpus), cut at its full stops, so that the
// text compresses as real Japanese prose does.
const std::vector<std::string> &Sentences()
{
    static const std::vector<std::string> sentences = [] {
        std::vector<std::string> found;
        std::error_code error;
        for (const char *folder :
             {"/usr/share/debian-reference", "/usr/share/doc/debian/FAQ/ja", "/usr/share/man/ja/man1"})
            for (std::filesystem::recursive_directory_iterator it(folder, error), end; it != end; it.increment(error)) {
                if (!it->is_regular_file(error))
                    continue;
                for (const TDocument &document : ReadAllDocuments(it->path().string())) {
                    std::size_t from = 0;
                    for (std::size_t at; (at = document.text.find("。", from)) != std::string::npos; from = at + 3) {
                        std::string sentence = document.text.substr(from, at + 3 - from);
                        std::replace(sentence.begin(), sentence.end(), '\n', ' ');
                        if (sentence.size() > 20 && sentence.size() < 600)
                            found.push_back(std::move(sentence));
                    }
                }
            }
        if (found.empty())
            found.emplace_back("文書がないため、この文を繰り返す。");
        return found;
    }();
    return sentences;
}

const std::string Head =
    "<mediawiki xmlns=\"http://www.mediawiki.org/xml/export-0.11/\" version=\"0.11\" xml:lang=\"ja\">\n"
    "  <siteinfo>\n    <sitename>Wikipedia</sitename>\n  </siteinfo>\n";
const std::string Tail = "</mediawiki>\n";

// The pages of stream k (a hundred pages), the same every time.
std::string StreamPages(long long k)
{
    fixture::TWikiArticles articles(static_cast<unsigned>(k) * 2654435761u + 1, Sentences());
    std::string pages;
    for (int i = 0; i < PagesPerStream; ++i)
        pages += articles.Page(k * PagesPerStream + i + 1);
    return pages;
}

// Both dumps, made once into the folder; returns the XML's size.
long long MakeDumps(const std::string &multi, const std::string &single, long long streams)
{
    std::FILE *multiFile = std::fopen(multi.c_str(), "wb");
    std::FILE *singleFile = std::fopen(single.c_str(), "wb");
    int error = BZ_OK;
    BZFILE *singleStream = BZ2_bzWriteOpen(&error, singleFile, 9, 0, 0);
    long long xml = 0;
    const auto write = [&](const std::string &text, const std::string &compressed) {
        std::fwrite(compressed.data(), 1, compressed.size(), multiFile);
        BZ2_bzWrite(&error, singleStream, const_cast<char *>(text.data()), static_cast<int>(text.size()));
        xml += static_cast<long long>(text.size());
    };
    write(Head, fixture::Bzip2(Head));
    // Batches of streams compressed on every core, written in order; the
    // single stream is compressed beside them.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (long long first = 0; first < streams; first += cores * 8) {
        const long long count = std::min<long long>(cores * 8, streams - first);
        std::vector<std::string> texts(static_cast<std::size_t>(count));
        std::vector<std::string> packed(static_cast<std::size_t>(count));
        std::atomic<long long> next{0};
        std::vector<std::thread> workers;
        for (unsigned c = 0; c < cores; ++c)
            workers.emplace_back([&] {
                for (long long i; (i = next++) < count;) {
                    texts[static_cast<std::size_t>(i)] = StreamPages(first + i);
                    packed[static_cast<std::size_t>(i)] = fixture::Bzip2(texts[static_cast<std::size_t>(i)]);
                }
            });
        for (std::thread &worker : workers)
            worker.join();
        for (long long i = 0; i < count; ++i)
            write(texts[static_cast<std::size_t>(i)], packed[static_cast<std::size_t>(i)]);
    }
    write(Tail, fixture::Bzip2(Tail));
    BZ2_bzWriteClose(&error, singleStream, 0, nullptr, nullptr);
    std::fclose(singleFile);
    std::fclose(multiFile);
    return xml;
}

struct TTiming {
    double seconds = 0;
    long long documents = 0;
    long long textBytes = 0;
    long long messages = 0;
};

TTiming ReadDump(const std::string &path)
{
    TTiming timing;
    TDocumentCollector sink;
    sink.document = [&timing](TDocument &&document) {
        ++timing.documents;
        timing.textBytes += static_cast<long long>(document.text.size());
    };
    sink.skipped = [&timing](const std::string &what, const std::string &why) {
        if (++timing.messages < 5)
            std::fprintf(stderr, "%s: %s\n", what.c_str(), why.c_str());
    };
    const auto start = std::chrono::steady_clock::now();
    ReadDocuments(path, sink);
    timing.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return timing;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_dump FOLDER [MEGABYTES]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const long long megabytes = argc > 2 ? std::atoll(argv[2]) : 1100;
    // A stream of 100 pages is about 0.45 MB of XML.
    const long long streams = std::max(1LL, megabytes * 1000 / 450);
    std::filesystem::create_directories(folder);
    const std::string tag = "v3-" + std::to_string(streams);
    const std::string multi = folder + "/jawiki-bench-" + tag + "-pages-articles-multistream.xml.bz2";
    const std::string single = folder + "/jawiki-bench-" + tag + "-pages-articles.xml.bz2";
    const std::string sizeFile = folder + "/jawiki-bench-" + tag + ".xml-bytes";
    long long xml = 0;
    if (std::FILE *known = std::fopen(sizeFile.c_str(), "r")) {
        if (std::fscanf(known, "%lld", &xml) != 1)
            xml = 0;
        std::fclose(known);
    }
    if (xml == 0 || !std::filesystem::exists(multi) || !std::filesystem::exists(single)) {
        std::fprintf(stderr, "making the dumps (%lld streams of %d pages)...\n", streams, PagesPerStream);
        xml = MakeDumps(multi, single, streams);
        std::FILE *known = std::fopen(sizeFile.c_str(), "w");
        std::fprintf(known, "%lld\n", xml);
        std::fclose(known);
    }
    std::printf("dump: %.0f MB of XML, %lld pages; multistream %.0f MB, single stream %.0f MB\n", xml / 1e6,
                streams * PagesPerStream, std::filesystem::file_size(multi) / 1e6,
                std::filesystem::file_size(single) / 1e6);
    const TTiming one = ReadDump(single);
    const TTiming many = ReadDump(multi);
    std::printf("read one stream: %.1f s, %.1f MB/s of XML, %lld articles, %.0f MB of text\n", one.seconds,
                xml / 1e6 / one.seconds, one.documents, one.textBytes / 1e6);
    std::printf("read multistream: %.1f s, %.1f MB/s of XML, %lld articles, %.0f MB of text\n", many.seconds,
                xml / 1e6 / many.seconds, many.documents, many.textBytes / 1e6);
    const double rate = xml / 1e6 / many.seconds;
    const double ratio = one.seconds / many.seconds;
    std::printf("dump multistream MB/s = %.1f (target at least 25.0)%s\n", rate, rate >= 25 ? "" : "  ** missed **");
    std::printf("dump multistream / one stream = %.2f times (target at least 1.7)%s\n", ratio,
                ratio >= 1.7 ? "" : "  ** missed **");
    return one.documents == many.documents ? 0 : 1;
}
