// A web-text corpus as one large file: text in blocks of lines between
// blank lines (as CC-100 writes it), xz-compressed, made from the default
// corpus's own text, always the same, at two sizes (kept in the folder
// given), each several of the index run's shards. Indexes each with a
// document per block and reports the time and the index run's own memory
// at most, which is to stay within its bound however large the file.
// Run by scripts/bench-webtext.sh; each figure is printed with its target.
#include "ServiceProcess.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;
using namespace bench;

namespace {

// The file of about megabytes of text, made once; its size in bytes of
// text and its number of blocks.
fs::path MakeFile(const fs::path &folder, int megabytes, const std::u32string &source, double &bytes, long &blocks)
{
    fs::path file = folder / ("web-" + std::to_string(megabytes) + "mb.txt.xz");
    const fs::path complete = file.string() + ".complete";
    if (std::ifstream known{complete}) {
        known >> bytes >> blocks;
        return file;
    }
    fs::create_directories(folder);
    std::fprintf(stderr, "making %s...\n", file.c_str());
    const std::string command = "xz -0 -T2 -c > '" + file.string() + "'";
    std::FILE *xz = ::popen(command.c_str(), "w");
    if (!xz) {
        std::perror("xz");
        std::exit(1);
    }
    std::mt19937 random(20261216);
    bytes = 0;
    blocks = 0;
    while (bytes < megabytes * 1e6) {
        std::string block;
        for (std::size_t lines = 1 + random() % 6; lines > 0; --lines) {
            const std::size_t length = 20 + random() % 180;
            block += Utf8(source.substr(random() % (source.size() - length), length)) + "\n";
        }
        block += "\n";
        std::fwrite(block.data(), 1, block.size(), xz);
        bytes += static_cast<double>(block.size());
        ++blocks;
    }
    if (::pclose(xz) != 0) {
        std::fprintf(stderr, "xz failed\n");
        std::exit(1);
    }
    std::ofstream(complete) << static_cast<long long>(bytes) << ' ' << blocks << '\n';
    return file;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_webtext FOLDER [MEGABYTES]\n");
        return 2;
    }
    const fs::path folder = argv[1];
    const int megabytes = argc > 2 ? std::atoi(argv[2]) : 2000;
    const std::u32string source = SourceText();
    if (source.size() < 100000) {
        std::printf("webtext: the default corpus is not installed\n");
        return 0;
    }
    long small = 0;
    for (const int size : {megabytes / 2, megabytes}) {
        double bytes = 0;
        long blocks = 0;
        const fs::path file = MakeFile(folder, size, source, bytes, blocks);
        const std::string db = (folder / "webtext-index").string();
        fs::remove_all(db);
        const auto started = std::chrono::steady_clock::now();
        TService run({"--index-only", "--db", db, "--corpus", file.string(), "--split", "paragraph"}, false);
        long ownKb = 0;
        long mappedKb = 0;
        if (run.Wait(ownKb, mappedKb) != 0) {
            std::printf("webtext: the index run failed\n");
            return 1;
        }
        const double seconds = Seconds(started);
        std::printf("webtext index: %.0f MB of text (%.0f MB as xz), %ld documents in %.0f s, %.1f MB/s; own memory "
                    "at most %ld MB, mapped index files at most %ld MB\n",
                    bytes / 1e6, static_cast<double>(fs::file_size(file)) / 1e6, blocks, seconds, bytes / 1e6 / seconds,
                    ownKb / 1024, mappedKb / 1024);
        if (size == megabytes / 2) {
            small = ownKb;
        } else {
            Report("webtext", "index run memory", static_cast<double>(ownKb) / 1024, "MB", "at most", 500);
            std::printf("webtext index run memory, twice the text against half: %.2fx\n",
                        static_cast<double>(ownKb) / static_cast<double>(small));
        }
        fs::remove_all(db);
    }
    return 0;
}
