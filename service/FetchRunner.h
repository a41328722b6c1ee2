#pragma once
// Fetches beside the serving service: catalogue entries fetched one at a
// time on a thread of the service, so that a fetch goes on when the window
// closes; each entry's folder keeps what is being fetched (fetch.json), so
// that one under way when the service stopped goes on at its next start
// from the bytes on disk. A fetch whose files are all whole and checked
// becomes a kept source, indexed as any other.

#include "fetch/Catalogue.h"
#include "fetch/Download.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TFetchRunner {
public:
    // addSource makes a fetched file or folder a kept source and starts
    // its index run; it answers why it could not, or empty.
    using TAddSource = std::function<std::string(const std::string &path, const std::string &split)>;

    TFetchRunner(TCatalogue catalogue, std::string corporaFolder, TDownloadOptions options, TAddSource addSource);
    ~TFetchRunner();
    TFetchRunner(const TFetchRunner &) = delete;
    TFetchRunner &operator=(const TFetchRunner &) = delete;

    // Queues the entry; why not (no such entry), or empty.
    std::string Start(const std::string &id);
    // Stops the entry's fetch, keeping its bytes; why not, or empty.
    std::string Stop(const std::string &id);
    // Whether a fetch is going on or waiting.
    bool Busy();

    // The catalogue's entries, each with its fetch's state.
    nlohmann::json Catalogue();
    // The fetches known since the service started, or under way before.
    nlohmann::json Fetches();
    // What the licences of the fetched corpora ask to be named.
    std::vector<std::string> Credits();

    // The folder an entry's files go to.
    std::string EntryFolder(const std::string &id) const { return corpora_ + "/" + id; }

private:
    struct TFetch {
        std::string state = "queued"; // queued, planning, downloading, verifying, done, failed, stopped
        std::string release;
        long long bytes = 0;
        long long total = 0;
        double rate = 0;
        std::string error;
        std::string source;
    };

    void Loop();
    void Run(const TCatalogueEntry &entry);
    void Keep(const std::string &id, const std::string &state, const std::string &release, const std::string &source);
    nlohmann::json Describe(const std::string &id, const TFetch &fetch) const;

    TCatalogue catalogue_;
    std::string corpora_;
    TDownloadOptions options_;
    TAddSource addSource_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::string> queue_;
    std::string current_;
    std::map<std::string, TFetch> fetches_;
    std::atomic<bool> stop_{false};
    bool quitting_ = false;
    std::thread thread_;
};
