#pragma once
// Index runs inside the serving service: the kept list of sources brought
// up to date on a thread of its own, at low priority, beside the counting;
// one run at a time, a further request waiting for the next. What the run
// does and did is told as JSON to the sources window.

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class TIndexRunner {
public:
    // changed is called (on the run's thread) when a source's index in use
    // has changed: the counts are to come from the new one. Every
    // rescanSeconds without a run, the sources are looked at again and what
    // changed in them is read (listing a folder and comparing times and
    // sizes costs little; 0 never).
    TIndexRunner(std::string dbFolder, std::function<void()> changed, int rescanSeconds = DefaultRescanSeconds);
    static constexpr int DefaultRescanSeconds = 600;
    ~TIndexRunner();
    TIndexRunner(const TIndexRunner &) = delete;
    TIndexRunner &operator=(const TIndexRunner &) = delete;

    // A run now, or one more once the one going on is over.
    void Update();
    // Stops the run going on; every source's index in use stays as it was.
    void Stop();
    // Whether a run is going on or waiting.
    bool Busy();

    // The sources with their documents (as served), kind, index size,
    // last update, state and skipped files; the run's progress; totals and
    // the free space where the index lives.
    nlohmann::json Status(const std::map<std::string, long long> &documents);

    // Skipped files kept per source, the first ones.
    static constexpr std::size_t MaxSkipped = 1000;

private:
    void Loop();
    void Run();

    std::string db_;
    std::function<void()> changed_;
    int rescanSeconds_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool pending_ = false;
    bool running_ = false;
    bool quitting_ = false;
    std::atomic<bool> stop_{false};
    // The run going on, or the last one.
    std::string current_;
    std::set<std::string> done_; // sources this run has finished
    long long doneBytes_ = 0;
    long long totalBytes_ = 0;
    std::chrono::steady_clock::time_point started_;
    std::string failedSource_;
    std::string failure_; // why the last run failed, or "stopped"
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> skipped_;
    std::thread thread_;
};
