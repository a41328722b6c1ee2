// Fetching a corpus's file: the service's download (resumable, checked in
// size) against curl fetching the same file from the same local server to
// the same disk, in turn, three times each; reports each one's rate and
// their ratio, then the time the SHA-1 check takes on top.
//
// usage: bench_fetch FOLDER [MEGABYTES]   (the file is made in FOLDER once)
#include "fetch/Download.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

double Seconds(const std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Sorts its own copy, so the caller's order is kept. Needs at least one value; for three it takes
// the second smallest, so one slow round does not count.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_fetch FOLDER [MEGABYTES]\n");
        return 2;
    }
    const fs::path folder = argv[1];
    const long long megabytes = argc > 2 ? std::atoll(argv[2]) : 1000;
    fs::create_directories(folder);
    const fs::path file = folder / ("fetch-" + std::to_string(megabytes) + ".bin");
    const long long size = megabytes * 1000 * 1000;
    // A file of exactly the right size is reused; one left short by an interrupted run is made
    // again.
    if (!fs::exists(file) || static_cast<long long>(fs::file_size(file)) != size) {
        std::fprintf(stderr, "making a file of %lld MB...\n", megabytes);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        // The fixed seed gives the same contents each time, and random words leave nothing for
        // compression to gain.
        std::mt19937_64 random(1);
        std::vector<std::uint64_t> block(1 << 17);
        for (long long written = 0; written < size;) {
            for (auto &word : block)
                word = random();
            // The last block is cut to fit: 1000 MB takes 953 full blocks of 1,048,576 bytes and
            // then 707,072 bytes.
            const auto n = static_cast<std::streamsize>(
                std::min<long long>(size - written, static_cast<long long>(block.size() * sizeof block[0])));
            out.write(reinterpret_cast<const char *>(block.data()), n);
            written += n;
        }
    }

    // The file served from disk in chunks, as a mirror would.
    httplib::Server server;
    server.Get("/file", [&file, size](const httplib::Request &, httplib::Response &response) {
        // Each request opens its own stream, and the provider shares ownership because it runs
        // after this handler has returned.
        auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
        response.set_content_provider(static_cast<std::size_t>(size), "application/octet-stream",
                                      [in](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                                          static thread_local std::vector<char> buffer(1 << 20);
                                          // The server calls the provider again with a new offset
                                          // until the whole length is sent, so each call seeks
                                          // first and sends at most 1 MiB.
                                          in->seekg(static_cast<std::streamoff>(offset));
                                          const std::size_t n = std::min(length, buffer.size());
                                          in->read(buffer.data(), static_cast<std::streamsize>(n));
                                          return sink.write(buffer.data(), n);
                                      });
    });
    // Bound before the thread starts, so the port is known when the URL is built.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&server] { server.listen_after_bind(); });
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/file";

    const std::string ours = (folder / "fetched-ours.bin").string();
    const std::string theirs = (folder / "fetched-curl.bin").string();
    // Passed to the download and the hash as their stop flag; it stays false for the whole run.
    const std::atomic<bool> never{false};
    TDownloadOptions options;
    options.userAgent = "HitTally/bench";
    // The single quotes keep a folder name with spaces as one argument for the shell.
    std::string command = "curl -s -o '";
    command += theirs;
    command += "' '";
    command += url;
    command += "'";
    std::vector<double> oursSeconds;
    std::vector<double> curlSeconds;
    for (int round = 0; round < 3; ++round) {
        // Both results are removed first, so that each round fetches the whole file and a
        // resumable download finds nothing to continue from.
        fs::remove(ours);
        fs::remove(theirs);
        auto start = std::chrono::steady_clock::now();
        const TDownloadResult result = Download({url, ours, size, {}}, options, {}, never);
        oursSeconds.push_back(Seconds(start));
        if (!result.done) {
            std::fprintf(stderr, "the download failed: %s\n", result.error.c_str());
            return 1;
        }
        // The clock restarts here, so curl's time includes starting the shell and curl itself.
        start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "curl failed\n");
            return 1;
        }
        curlSeconds.push_back(Seconds(start));
    }
    const double mb = static_cast<double>(size) / 1e6;
    const double oursRate = mb / Median(oursSeconds);
    const double curlRate = mb / Median(curlSeconds);
    std::printf("fetch: %.0f MB from 127.0.0.1, median of 3: ours %.0f MB/s, curl %.0f MB/s\n", mb, oursRate, curlRate);
    // Above 1 means faster than curl: 2.5 s against curl's 2 s for 1000 MB is 400 / 500 = 0.80,
    // which just meets the target.
    const double ratio = oursRate / curlRate;
    std::printf("fetch rate / curl's = %.2f (target at least 0.80)%s\n", ratio, ratio >= 0.8 ? "" : "  ** missed **");
    auto start = std::chrono::steady_clock::now();
    // Hashes the file left by the last round, which is why the removal comes afterwards.
    const std::string sha1 = FileSha1(ours, never);
    std::printf("the SHA-1 check of the fetched file: %.2f s (%.0f MB/s)\n", Seconds(start), mb / Seconds(start));
    fs::remove(ours);
    fs::remove(theirs);
    // Stopping makes listen_after_bind return; without it the join would wait for ever.
    server.stop();
    serving.join();
    // The status depends on the hash having been computed; a missed rate target is only printed.
    return sha1.empty() ? 1 : 0;
}
