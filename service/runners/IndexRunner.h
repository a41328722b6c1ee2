#pragma once
// The service's runners: what runs beside the serving.
//
// Index runs beside the serving service: the kept list of sources brought
// up to date by a process of its own, at low priority, while the counting
// goes on; one run at a time, a further request waiting for the next. The
// run being a process, a disk that fills under the index's mapped files
// (which ends the process that writes them), a crash or a stop that does not
// come in time end the run only: the service goes on serving every source's
// last complete index. What the run does and did is told as JSON to the
// sources window.

#include "system/Channel.h"
#include "system/ChildProcess.h"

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
    // program is the service's own program, started with --run-for-service
    // for each run. changed is called (on the runner's thread) when a
    // source's index in use has changed: the counts are to come from the new
    // one; the run waits until it returns. Every
    // rescanSeconds without a run, the sources are looked at again and what
    // changed in them is read (listing a folder and comparing times and
    // sizes costs little; 0 never).
    TIndexRunner(std::string program, std::string dbFolder, std::function<void()> changed,
                 int rescanSeconds = DefaultRescanSeconds);
    static constexpr int DefaultRescanSeconds = 600;
    ~TIndexRunner();
    TIndexRunner(const TIndexRunner &) = delete;
    TIndexRunner &operator=(const TIndexRunner &) = delete;

    // A run now, or one more once the one going on is over.
    void Update();
    // Stops the run going on; every source's index in use stays as it was.
    void Stop();
    // Whether a run is going on or waiting, or the service's own words
    // pass.
    bool Busy();

    // A words pass the service makes itself, beside the runs (of a corpus
    // given on its command line, of the documentation it starts with, or
    // one that an earlier start left unfinished): told in the status as a
    // run's words are, stopped by Stop(). Advanced returns whether to go
    // on.
    bool OwnWordsAdvanced(long long done, long long total, const std::string &source);
    void OwnWordsEnded();

    // The sources with their documents (as served), kind, index size,
    // last update, state and skipped files; the run's progress; totals and
    // the free space where the index lives.
    nlohmann::json Status(const std::map<std::string, long long> &documents);

    // Skipped files kept per source, the first ones.
    static constexpr std::size_t MaxSkipped = 1000;
    // How long a run asked to stop has before it is ended.
    static constexpr int StopGraceSeconds = 5;
    // Why a run failed when the disk where the index is kept is full: one
    // that ended early with less room left than this.
    static constexpr const char *DiskFull = "no space left on the disk where the index is kept";
    static constexpr double FullBelowBytes = 1024 * 1024;

private:
    void Loop();
    void Run();
    // Follows the run's process to its end: what it tells, a stop asked
    // for. Returns why it failed, or empty.
    std::string Follow(TChildProcess &run, const TChannel &channel, const std::vector<std::string> &sources);
    // One message of the run's process.
    void Apply(const nlohmann::json &message, const TChannel &channel, const std::vector<std::string> &sources);
    // A line longer than this is not one of the run's messages.
    static constexpr std::size_t MaxMessageBytes = 1 << 20;

    std::string program_;
    std::string db_;
    std::function<void()> changed_;
    int rescanSeconds_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool pending_ = false;
    bool running_ = false;
    bool quitting_ = false;
    std::atomic<bool> stop_{false};
    const TChildProcess *child_ = nullptr; // the run's process while it runs
    // The run going on, or the last one.
    std::string current_;
    std::string wordsSource_; // whose words are being cut, once the index is up to date
    struct TOwnWords {
        bool going = false;
        std::string source;
        long long done = 0;
        long long total = 0;
        std::chrono::steady_clock::time_point started;
    } ownWords_;
    std::atomic<bool> ownWordsStop_{false};
    std::set<std::string> done_; // sources this run has finished
    long long doneBytes_ = 0;
    long long totalBytes_ = 0;
    std::chrono::steady_clock::time_point started_;
    std::string failedSource_;
    std::string failure_; // why the last run failed, or "stopped"
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> skipped_;
    std::thread thread_;
};

// The run's side, in the process the runner starts: brings the kept
// sources of dbFolder up to date and tells how it goes on channel (one JSON
// message a line; it waits for a reply after each index put in use), then
// cuts their words with the dictionary in its folder (none when empty).
// SIGTERM stops it. Returns the process's exit status.
int RunIndexForService(const std::string &dbFolder, int channel, const std::string &dictionary);
