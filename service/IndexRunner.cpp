/*
 * Keeps the index in step with the kept source list on one background thread, and reports on it.
 * Update and Stop only set flags under lock_; Loop turns a request, or the end of the rescan
 * period, into a call of Run. Run gives UpdateIndex a set of callbacks that write progress,
 * finished sources and skipped files into the shared fields, again under lock_. Status joins those
 * fields with the source list, the disk and the caller's document counts into one JSON answer.
 */
#include "service/IndexRunner.h"

#include "index/IndexUpdate.h"
#include "index/SourceList.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// What a source is, from what the reader would make of its name: for the
// window, which names it in words.
std::string Kind(const std::string &path)
{
    std::error_code error;
    if (fs::is_directory(path, error))
        return "folder";
    const std::string name = fs::path(path).filename().string();
    // Looks for the part anywhere in the name, so "a.jsonl.gz" is still "jsonl". The order of the
    // tests decides when several fit: "a.jsonl.zip" is "jsonl", not "archive".
    const auto has = [&name](const char *part) { return name.find(part) != std::string::npos; };
    if (has("cirrussearch"))
        return "cirrussearch";
    if (has("pages-articles") || has("pages-meta"))
        return "wikipedia";
    if (has(".zim"))
        return "zim";
    if (has(".jsonl") || has(".ndjson"))
        return "jsonl";
    if (has(".zip"))
        return "archive";
    return "file";
}

// Bytes the files below a folder take on disk.
long long DiskBytes(const std::string &folder)
{
    long long bytes = 0;
    std::error_code error;
    // An error ends the walk and the sum so far is returned; a folder that does not exist gives 0.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        struct stat st {};
        // lstat does not follow links, so the "current" link adds nothing to the files it leads
        // to. Blocks are counted in units of 512 bytes, which gives the space taken rather than
        // the file's length.
        if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
            bytes += static_cast<long long>(st.st_blocks) * 512;
    }
    return bytes;
}

// When the source's index in use was put in use (seconds since the epoch),
// or 0.
long long LastUpdate(const std::string &sourceFolder)
{
    struct stat st {};
    const std::string link = sourceFolder + "/current";
    // The time of the link itself, not of what it points to.
    return ::lstat(link.c_str(), &st) == 0 ? static_cast<long long>(st.st_mtim.tv_sec) : 0;
}

} // namespace

TIndexRunner::TIndexRunner(std::string dbFolder, std::function<void()> changed, int rescanSeconds)
    : db_(std::move(dbFolder)), changed_(std::move(changed)), rescanSeconds_(rescanSeconds)
{
    // The thread begins by waiting: no run starts until Update is called or the first rescan
    // period is over.
    thread_ = std::thread([this] { Loop(); });
}

TIndexRunner::~TIndexRunner()
{
    {
        const std::lock_guard<std::mutex> lock(lock_);
        quitting_ = true;
        // Lets a run under way end early through its stopping callback; otherwise the join would
        // wait for the full run.
        stop_ = true;
        wake_.notify_all();
    }
    thread_.join();
}

// Requests that come before the next run starts fold into that one run, since pending_ is a flag
// and not a count.
void TIndexRunner::Update()
{
    const std::lock_guard<std::mutex> lock(lock_);
    pending_ = true;
    wake_.notify_all();
}

void TIndexRunner::Stop()
{
    const std::lock_guard<std::mutex> lock(lock_);
    // Withdraws a waiting run as well, so that nothing follows the stopped one until the next
    // request or rescan.
    pending_ = false;
    if (running_)
        stop_ = true;
}

bool TIndexRunner::Busy()
{
    const std::lock_guard<std::mutex> lock(lock_);
    return running_ || pending_;
}

void TIndexRunner::Loop()
{
    // Counting comes first: the run and the threads it starts yield to it.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(lock_);
            const auto asked = [this] { return pending_ || quitting_; };
            // The answer of the wait is not looked at: running out of time without a request is
            // the rescan, and goes on to Run just as a request does.
            if (rescanSeconds_ > 0)
                wake_.wait_for(lock, std::chrono::seconds(rescanSeconds_), asked);
            else
                wake_.wait(lock, asked);
            if (quitting_)
                return;
            // Cleared before the run, not after: an Update that arrives while Run works sets it
            // again and gets a run of its own, instead of being lost.
            pending_ = false;
            running_ = true;
            stop_ = false;
        }
        Run();
        const std::lock_guard<std::mutex> lock(lock_);
        running_ = false;
    }
}

void TIndexRunner::Run()
{
    // With no list kept, the index serves what it was given on a command
    // line (or the default corpus): a run of nothing would drop it all.
    const std::optional<std::vector<TCorpusSource>> kept = LoadSourceList(db_);
    if (!kept)
        return;
    const std::vector<TCorpusSource> &list = *kept;
    {
        // skipped_ is left out of this reset: a source not read again in this run keeps the
        // skipped files noted when it last was.
        const std::lock_guard<std::mutex> lock(lock_);
        current_.clear();
        done_.clear();
        doneBytes_ = totalBytes_ = 0;
        started_ = Clock::now();
        failure_.clear();
        failedSource_.clear();
    }
    TIndexProgress progress;
    progress.advanced = [this](long long done, long long total) {
        const std::lock_guard<std::mutex> lock(lock_);
        doneBytes_ = done;
        totalBytes_ = total;
    };
    progress.skipped = [this, &list](const std::string &what, const std::string &why) {
        std::string source = what;
        // Finds the listed source a skipped file belongs to, as Status looks them up by source
        // path. The added slash keeps "/a/bc" from passing for a file of "/a/b". Where one source
        // lies inside another, the later in the list takes it.
        for (const TCorpusSource &given : list)
            if (what == given.path || what.rfind(given.path + "/", 0) == 0)
                source = given.path;
        const std::lock_guard<std::mutex> lock(lock_);
        auto &skipped = skipped_[source];
        if (skipped.size() < MaxSkipped)
            skipped.emplace_back(what, why);
    };
    // Asked from inside the run without the lock, which is why stop_ is atomic.
    progress.stopping = [this] { return stop_.load(); };
    progress.reading = [this](const std::string &source) {
        const std::lock_guard<std::mutex> lock(lock_);
        current_ = source;
        // Reading a source starts its list afresh, so files skipped last time do not stay listed
        // or fill up MaxSkipped.
        skipped_[source].clear();
    };
    progress.changed = [this](const std::string &source) {
        {
            // The lock is let go before changed_ is called: a callback that asked this object for
            // Busy or Status would otherwise wait for ever on its own thread's lock.
            const std::lock_guard<std::mutex> lock(lock_);
            done_.insert(source);
        }
        changed_();
    };
    std::string failure;
    try {
        UpdateIndex(db_, list, progress);
    } catch (const TIndexStopped &) {
        failure = "stopped";
    } catch (const std::exception &error) {
        failure = error.what();
    }
    const std::lock_guard<std::mutex> lock(lock_);
    failure_ = failure;
    // Taken from current_ before it is cleared, as the source last being read is the one that
    // failed. After a failure before the first source, the name is empty and only the overall
    // "failure" tells of it.
    failedSource_ = failure.empty() ? std::string() : current_;
    current_.clear();
}

nlohmann::json TIndexRunner::Status(const std::map<std::string, long long> &documents)
{
    const std::vector<TCorpusSource> list = LoadSourceList(db_).value_or(std::vector<TCorpusSource>{});
    // What the disk says of each source, looked at before the run's state
    // is locked: the run's own reports never wait on a walk of the index.
    struct TOnDisk {
        long long bytes;
        long long updated;
        bool there;
    };
    // Filled in the order of list, so that index i below means the same source in both.
    std::vector<TOnDisk> onDisk;
    onDisk.reserve(list.size());
    for (const TCorpusSource &source : list) {
        const std::string folder = SourceFolder(db_, source.path);
        std::error_code error;
        onDisk.push_back({DiskBytes(folder), LastUpdate(folder), fs::exists(source.path, error)});
    }
    const std::lock_guard<std::mutex> lock(lock_);
    nlohmann::json status;
    const bool busy = running_ || pending_;
    // True for a run that is only waiting, too.
    status["running"] = busy;
    status["done"] = doneBytes_;
    status["total"] = totalBytes_;
    const double elapsed = std::chrono::duration<double>(Clock::now() - started_).count();
    // Assumes the rest goes at the pace so far: 200 of 800 bytes in 30 seconds leave 30 * 600 /
    // 200 = 90 seconds. The first second is left out, and with nothing done there is no pace to
    // divide by.
    if (running_ && doneBytes_ > 0 && totalBytes_ > doneBytes_ && elapsed > 1)
        status["secondsLeft"] = static_cast<long long>(elapsed * static_cast<double>(totalBytes_ - doneBytes_) /
                                                       static_cast<double>(doneBytes_));
    status["failure"] = failure_;
    long long allDocuments = 0;
    long long allBytes = 0;
    nlohmann::json sources = nlohmann::json::array();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const TCorpusSource &source = list[i];
        nlohmann::json entry;
        // Being in the map is what counts as indexed: a source served with 0 documents is
        // "current", one that is absent is not.
        const auto served = documents.find(source.path);
        const long long count = served == documents.end() ? 0 : served->second;
        allDocuments += count;
        allBytes += onDisk[i].bytes;
        std::string state = "current";
        // The first that fits wins: being read now, then the last failure, then a path gone from
        // the disk, then not being served. A source whose files are gone thus shows "missing" even
        // while its documents are still counted.
        if (running_ && current_ == source.path)
            state = "indexing";
        else if (!failure_.empty() && failedSource_ == source.path)
            state = failure_ == "stopped" ? "stopped" : "failed";
        else if (!onDisk[i].there)
            state = "missing";
        else if (served == documents.end())
            state = busy && !done_.count(source.path) ? "waiting" : "not indexed";
        entry["path"] = source.path;
        entry["split"] = TextSplitName(source.split);
        entry["kind"] = Kind(source.path);
        entry["documents"] = count;
        entry["bytes"] = onDisk[i].bytes;
        entry["updated"] = onDisk[i].updated;
        entry["state"] = state;
        if (state == "failed")
            entry["reason"] = failure_;
        nlohmann::json skipped = nlohmann::json::array();
        const auto found = skipped_.find(source.path);
        if (found != skipped_.end())
            for (const auto &[what, why] : found->second)
                skipped.push_back({{"file", what}, {"reason", why}});
        entry["skipped"] = std::move(skipped);
        sources.push_back(std::move(entry));
    }
    status["sources"] = std::move(sources);
    status["documents"] = allDocuments;
    status["bytes"] = allBytes;
    struct statvfs disk {};
    // Blocks open to ordinary users times the block size, so 1,000 blocks of 4,096 bytes give
    // 4,096,000; -1 says the file system could not be asked, which 0 would confuse with a full
    // disk.
    status["free"] = ::statvfs(db_.c_str(), &disk) == 0
                         ? static_cast<long long>(disk.f_bavail) * static_cast<long long>(disk.f_frsize)
                         : -1;
    return status;
}
