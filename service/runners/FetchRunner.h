#pragma once
// The service's runners: what runs beside the serving.
//
// Fetches beside the serving service: catalogue entries fetched one at a
// time on a thread of the service, so that a fetch goes on when the window
// closes; each entry's folder keeps what is being fetched (fetch.json), so
// that one under way when the service stopped goes on at its next start
// from the bytes on disk. A fetch whose files are all whole and checked
// becomes a kept source, indexed as any other; the words' dictionary, no
// source, is taken out of its package into the folder the words pass
// looks in, and the package goes. A wiki fetched is looked at
// for a newer dump once a day and when asked; fetching it again fetches
// the newer dump while the older one's index serves, then the newer one
// takes its place and the older one's files go.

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
    // its index run, in place of the source replaces names (an older
    // release) when it names one; it answers why it could not, or empty.
    using TAddSource =
        std::function<std::string(const std::string &path, const std::string &split, const std::string &replaces)>;
    // Whether a source is still counted in (an older release's index
    // serves until the newer one's is in use).
    using TServed = std::function<bool(const std::string &path)>;

    TFetchRunner(TCatalogue catalogue, const std::string &corporaFolder, TDownloadOptions options,
                 TAddSource addSource);
    ~TFetchRunner();
    TFetchRunner(const TFetchRunner &) = delete;
    TFetchRunner &operator=(const TFetchRunner &) = delete;

    // Queues the entry; why not (no such entry), or empty.
    std::string Start(const std::string &id);
    // Stops the entry's fetch, keeping its bytes; why not, or empty.
    std::string Stop(const std::string &id);
    // Whether a fetch is going on or waiting.
    bool Busy();
    // What a serving service adds: the older releases' files go once
    // served says they are no longer counted in (until then, and without
    // it, they stay), and the fetched wikis are looked at for a newer dump
    // every checkSeconds (0: only when asked).
    void ServeAlongside(TServed served, int checkSeconds = DailySeconds);
    static constexpr int DailySeconds = 24 * 60 * 60;
    // Called once the words' dictionary is fetched and kept, from the
    // fetches' thread.
    void OnDictionaryKept(std::function<void()> kept);
    // Looks at the fetched wikis for a newer dump now, beside the fetches.
    void CheckForUpdates();
    // Whether a look is asked for or going on.
    bool Checking();

    // The catalogue's entries, each with its fetch's state.
    nlohmann::json Catalogue();
    // The fetches known since the service started, or under way before.
    nlohmann::json Fetches();
    // What the licences of the fetched corpora ask to be named.
    std::vector<std::string> Credits();
    // The catalogue's names of the fetched corpora, by source path.
    std::map<std::string, std::string> SourceNames();
    // The catalogue's name of its words' dictionary, or empty where it
    // lists none.
    std::string WordsDictionaryName() const;

    // The folder an entry's files go to.
    std::string EntryFolder(const std::string &id) const { return corpora_ + "/" + id; }

private:
    struct TFetch {
        // queued, planning, downloading, verifying, unpacking, done, failed, stopped
        std::string state = "queued";
        std::string release;
        long long bytes = 0;
        long long total = 0;
        double rate = 0;
        std::string error;
        std::string source;
        std::string newer;                // a newer release published, when one is
        std::vector<std::string> retired; // older releases' files, to go once no longer counted in
        long long files = 0;              // of a fetch of many files: how many, done, passed over
        long long filesDone = 0;
        long long passedOver = 0;
        double filesPerSecond = 0;
    };

    void Loop();
    void Run(const TCatalogueEntry &entry);
    // Takes the dictionary out of its package, whole and checked, into its
    // folder; why not, or empty.
    std::string KeepDictionary(const TCatalogueEntry &entry, const std::string &package);
    void Check();
    void Retire();
    // Writes what is to outlast the service of the entry's fetch.
    void Keep(const std::string &id, const TFetch &fetch);
    nlohmann::json Describe(const std::string &id, const TFetch &fetch) const;
    // Waits as long as ms, less when a stop is asked for.
    void Pause(int ms);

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
    TServed served_;
    std::function<void()> dictionaryKept_;
    int checkSeconds_ = 0;
    bool checkAsked_ = false;
    bool checking_ = false;
    long long checked_ = 0; // when the wikis were last looked at, in seconds since the epoch
    std::thread thread_;
};
