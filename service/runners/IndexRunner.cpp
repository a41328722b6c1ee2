#include "service/runners/IndexRunner.h"

#include "words/WordsPass.h"

#include "index/IndexUpdate.h"
#include "index/SourceList.h"

#include "system/DiskSpace.h"
#include "system/FileStatus.h"
#include "system/PathText.h"

#include "system/StopSignal.h"

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// What a source is, from what the reader would make of its name: for the
// window, which names it in words.
std::string Kind(const std::string &path)
{
    std::error_code error;
    if (fs::is_directory(PathOf(path), error))
        return "folder";
    const std::string name = PathText(PathOf(path).filename());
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
    for (fs::recursive_directory_iterator it(PathOf(folder), error), end; !error && it != end; it.increment(error)) {
        if (const std::optional<TFileStatus> st = LinkStatusOf(PathText(it->path())); st && st->regular)
            bytes += st->bytesOnDisk;
    }
    return bytes;
}

// When the source's index in use was put in use (seconds since the epoch),
// or 0.
long long LastUpdate(const std::string &sourceFolder)
{
    const std::optional<TFileStatus> st = LinkStatusOf(sourceFolder + "/current");
    return st ? st->modifiedSeconds : 0;
}

} // namespace

TIndexRunner::TIndexRunner(std::string program, std::string dbFolder, std::function<void()> changed, int rescanSeconds)
    : program_(std::move(program)), db_(std::move(dbFolder)), changed_(std::move(changed)),
      rescanSeconds_(rescanSeconds)
{
    thread_ = std::thread([this] { Loop(); });
}

TIndexRunner::~TIndexRunner()
{
    {
        const std::lock_guard<std::mutex> lock(lock_);
        quitting_ = true;
        stop_ = true;
        if (child_)
            child_->AskToStop();
        wake_.notify_all();
    }
    thread_.join();
}

void TIndexRunner::Update()
{
    const std::lock_guard<std::mutex> lock(lock_);
    pending_ = true;
    wake_.notify_all();
}

void TIndexRunner::Stop()
{
    const std::lock_guard<std::mutex> lock(lock_);
    pending_ = false;
    if (running_)
        stop_ = true;
    if (child_)
        child_->AskToStop();
    if (ownWords_.going)
        ownWordsStop_ = true;
}

bool TIndexRunner::Busy()
{
    const std::lock_guard<std::mutex> lock(lock_);
    return running_ || pending_ || ownWords_.going;
}

bool TIndexRunner::OwnWordsAdvanced(long long done, long long total, const std::string &source)
{
    const std::lock_guard<std::mutex> lock(lock_);
    if (!ownWords_.going) {
        ownWords_.going = true;
        ownWords_.started = Clock::now();
        ownWordsStop_ = false;
    }
    ownWords_.done = done;
    ownWords_.total = total;
    if (!source.empty())
        ownWords_.source = source;
    return !ownWordsStop_;
}

void TIndexRunner::OwnWordsEnded()
{
    const std::lock_guard<std::mutex> lock(lock_);
    ownWords_ = TOwnWords{};
    ownWordsStop_ = false;
}

void TIndexRunner::Loop()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(lock_);
            const auto asked = [this] { return pending_ || quitting_; };
            if (rescanSeconds_ > 0)
                wake_.wait_for(lock, std::chrono::seconds(rescanSeconds_), asked);
            else
                wake_.wait(lock, asked);
            if (quitting_)
                return;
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
    std::vector<std::string> sources;
    for (const TCorpusSource &source : *kept)
        sources.push_back(source.path);
    {
        const std::lock_guard<std::mutex> lock(lock_);
        current_.clear();
        wordsSource_.clear();
        done_.clear();
        doneBytes_ = totalBytes_ = 0;
        started_ = Clock::now();
        failure_.clear();
        failedSource_.clear();
    }
    std::string failure;
    TChannel here;
    TChannel there;
    if (!TChannel::Pair(here, there)) {
        failure = std::string("cannot start the index run: ") + std::strerror(errno);
    } else {
        // The run goes with the service, yields to the counting, and a disk
        // full under its mapped files leaves no core dump to fill it
        // further; of the service's open files it has its channel only.
        TChildOptions options;
        options.argv = {program_, "--db", db_, "--run-for-service", std::to_string(there.Number())};
        options.background = true;
        options.passOn = there.Number();
        TChildProcess run;
        const bool started = run.Start(options);
        const int why = errno;
        there.Close();
        if (!started) {
            failure = std::string("cannot start the index run: ") + std::strerror(why);
        } else {
            failure = Follow(run, here, sources);
        }
        here.Close();
    }
    const std::lock_guard<std::mutex> lock(lock_);
    failure_ = failure;
    failedSource_ = failure.empty() ? std::string() : current_;
    current_.clear();
}

std::string TIndexRunner::Follow(TChildProcess &run, const TChannel &channel, const std::vector<std::string> &sources)
{
    {
        const std::lock_guard<std::mutex> lock(lock_);
        child_ = &run;
        if (stop_)
            run.AskToStop();
    }
    std::string said; // the run's own word on how it ended
    bool finished = false;
    bool killed = false;
    Clock::time_point stopAsked{};
    std::string buffer;
    std::vector<char> chunk(64 * 1024);
    for (;;) {
        if (stop_ && stopAsked == Clock::time_point{})
            stopAsked = Clock::now();
        if (!killed && stopAsked != Clock::time_point{} &&
            Clock::now() - stopAsked > std::chrono::seconds(StopGraceSeconds)) {
            run.StopNow(); // a stop that does not come in time
            killed = true;
        }
        const long long got = channel.ReadWithin(chunk.data(), chunk.size(), 200);
        if (got == TChannel::NothingYet)
            continue;
        if (got <= 0)
            break;
        buffer.append(chunk.data(), static_cast<std::size_t>(got));
        std::size_t start = 0;
        for (std::size_t end; (end = buffer.find('\n', start)) != std::string::npos; start = end + 1) {
            const nlohmann::json message =
                nlohmann::json::parse(buffer.begin() + static_cast<std::ptrdiff_t>(start),
                                      buffer.begin() + static_cast<std::ptrdiff_t>(end), nullptr, false);
            if (!message.is_object())
                continue;
            if (message.contains("failure") && message["failure"].is_string())
                said = message["failure"].get<std::string>();
            else if (message.contains("finished"))
                finished = true;
            else
                Apply(message, channel, sources);
        }
        buffer.erase(0, start);
        if (buffer.size() > MaxMessageBytes)
            buffer.clear(); // not a message of the run's
    }
    {
        const std::lock_guard<std::mutex> lock(lock_);
        child_ = nullptr;
    }
    const TChildEnd end = run.Wait(true).value_or(TChildEnd{});
    if (finished && said.empty() && end.exited && end.exitStatus == 0)
        return std::string();
    // A run that ended early with the disk full ended for it: a page of a
    // mapped index file the disk had no room for ends the process that
    // writes it (SIGBUS), and a write says so itself.
    const long long free = FreeBytes(db_);
    const bool full = free >= 0 && static_cast<double>(free) < FullBelowBytes;
    // What a run that ended early left behind goes now, not at the next
    // run: on a full disk it is what fills it.
    RemoveUnfinished(db_);
    if (said == "stopped")
        return said;
    if (full || end.BusError() || said.find(std::strerror(ENOSPC)) != std::string::npos)
        return DiskFull;
    if (!said.empty())
        return said;
    if (stop_)
        return "stopped";
    if (!end.exited)
        return "the index run ended unexpectedly (signal " + std::to_string(end.signal) + ")";
    return "the index run ended unexpectedly (exit status " + std::to_string(end.exitStatus) + ")";
}

void TIndexRunner::Apply(const nlohmann::json &message, const TChannel &channel,
                         const std::vector<std::string> &sources)
{
    const auto text = [&message](const char *name, std::size_t at) {
        const nlohmann::json &value = message[name];
        return value.is_array() && value.size() > at && value[at].is_string() ? value[at].get<std::string>()
                                                                              : std::string();
    };
    if (message.contains("advanced")) {
        const nlohmann::json &value = message["advanced"];
        if (value.is_array() && value.size() == 2 && value[0].is_number_integer() && value[1].is_number_integer()) {
            const std::lock_guard<std::mutex> lock(lock_);
            doneBytes_ = value[0].get<long long>();
            totalBytes_ = value[1].get<long long>();
        }
    } else if (message.contains("words")) {
        const nlohmann::json &value = message["words"];
        if (value.is_array() && value.size() == 3 && value[0].is_string() && value[1].is_number_integer() &&
            value[2].is_number_integer()) {
            const std::lock_guard<std::mutex> lock(lock_);
            // The time left is told from the words' own pace.
            if (wordsSource_.empty())
                started_ = Clock::now();
            wordsSource_ = value[0].get<std::string>();
            current_.clear();
            doneBytes_ = value[1].get<long long>();
            totalBytes_ = value[2].get<long long>();
        }
    } else if (message.contains("skipped")) {
        const std::string what = text("skipped", 0);
        std::string source = what;
        for (const std::string &given : sources)
            if (what == given || what.rfind(given + "/", 0) == 0)
                source = given;
        const std::lock_guard<std::mutex> lock(lock_);
        auto &skipped = skipped_[source];
        // A source that did not change names what it passes over again at
        // every run, without a new list being started for it.
        const std::pair<std::string, std::string> entry{what, text("skipped", 1)};
        if (skipped.size() < MaxSkipped && std::find(skipped.begin(), skipped.end(), entry) == skipped.end())
            skipped.push_back(entry);
    } else if (message.contains("reading") && message["reading"].is_string()) {
        const std::lock_guard<std::mutex> lock(lock_);
        current_ = message["reading"].get<std::string>();
        skipped_[current_].clear();
    } else if (message.contains("changed") && message["changed"].is_string()) {
        {
            const std::lock_guard<std::mutex> lock(lock_);
            done_.insert(message["changed"].get<std::string>());
        }
        changed_();
        // The run goes on (and may remove what was served) once the
        // counts come from the new indexes.
        channel.WriteOnce("\n", 1);
    }
}

nlohmann::json TIndexRunner::Status(const std::map<std::string, long long> &documents)
{
    std::vector<TCorpusSource> list = KeptSources(db_);
    // An older release a source takes the place of is counted in until the
    // newer one's index is in use: it is shown as long as it is.
    for (std::size_t i = 0, kept = list.size(); i < kept; ++i) {
        const std::string replaced = list[i].replaces;
        if (!replaced.empty() && documents.count(replaced) &&
            std::none_of(list.begin(), list.end(), [&](const TCorpusSource &other) { return other.path == replaced; }))
            list.push_back({replaced, list[i].split});
    }
    // What the disk says of each source, looked at before the run's state
    // is locked: the run's own reports never wait on a walk of the index.
    struct TOnDisk {
        long long bytes;
        long long updated;
        bool there;
    };
    std::vector<TOnDisk> onDisk;
    onDisk.reserve(list.size());
    for (const TCorpusSource &source : list) {
        const std::string folder = SourceFolder(db_, source.path);
        std::error_code error;
        onDisk.push_back({DiskBytes(folder), LastUpdate(folder), fs::exists(PathOf(source.path), error)});
    }
    const std::lock_guard<std::mutex> lock(lock_);
    nlohmann::json status;
    const bool busy = running_ || pending_;
    // The service's own words pass is told as a run's words are, unless a
    // run is telling its own progress.
    const bool ownWords = ownWords_.going && !running_;
    status["running"] = busy || ownWords_.going;
    const long long done = ownWords ? ownWords_.done : doneBytes_;
    const long long total = ownWords ? ownWords_.total : totalBytes_;
    status["done"] = done;
    status["total"] = total;
    const double elapsed =
        std::chrono::duration<double>(Clock::now() - (ownWords ? ownWords_.started : started_)).count();
    if ((running_ || ownWords) && done > 0 && total > done && elapsed > 1)
        status["secondsLeft"] =
            static_cast<long long>(elapsed * static_cast<double>(total - done) / static_cast<double>(done));
    status["failure"] = failure_;
    long long allDocuments = 0;
    long long allBytes = 0;
    nlohmann::json sources = nlohmann::json::array();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const TCorpusSource &source = list[i];
        nlohmann::json entry;
        const auto served = documents.find(source.path);
        const long long count = served == documents.end() ? 0 : served->second;
        allDocuments += count;
        allBytes += onDisk[i].bytes;
        std::string state = "current";
        if (running_ && current_ == source.path)
            state = "indexing";
        else if ((running_ && current_.empty() && wordsSource_ == source.path) ||
                 (ownWords && ownWords_.source == source.path))
            state = "words";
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
        if (!source.words)
            entry["words"] = false;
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
    status["free"] = FreeBytes(db_);
    return status;
}

int RunIndexForService(const std::string &dbFolder, int channelNumber, const std::string &dictionary)
{
    CatchStopSignals();
    IgnoreBrokenChannels();
    const TChannel channel = TChannel::Adopt(channelNumber);
    bool unfollowed = false; // nobody follows the run any more
    const auto stopAsked = [&unfollowed] { return unfollowed || StopSignalled(); };
    const auto say = [&channel, &unfollowed](const nlohmann::json &message) {
        const std::string line = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        if (!channel.WriteAll(line.data(), line.size()))
            unfollowed = true;
    };
    const std::optional<std::vector<TCorpusSource>> kept = LoadSourceList(dbFolder);
    if (!kept) {
        say({{"finished", true}});
        return 0;
    }
    TIndexProgress progress;
    Clock::time_point told{};
    progress.advanced = [&say, &told](long long done, long long total) {
        // A few times a second is what the window shows.
        const Clock::time_point now = Clock::now();
        if (now - told < std::chrono::milliseconds(100) && done < total)
            return;
        told = now;
        say({{"advanced", {done, total}}});
    };
    progress.skipped = [&say](const std::string &what, const std::string &why) { say({{"skipped", {what, why}}}); };
    progress.stopping = stopAsked;
    progress.reading = [&say](const std::string &source) { say({{"reading", source}}); };
    progress.changed = [&say, &channel](const std::string &source) {
        say({{"changed", source}});
        char reply = 0;
        channel.Read(&reply, 1);
    };
    try {
        UpdateIndex(dbFolder, *kept, progress);
        // The words follow the string index, whose counts are served by
        // now; without the dictionary there are none to cut.
        if (!dictionary.empty()) {
            const bool whole = CutWords(
                dbFolder,
                [&](const TWordsProgress &words) {
                    const Clock::time_point now = Clock::now();
                    if (now - told >= std::chrono::milliseconds(100) || words.doneDocuments >= words.totalDocuments) {
                        told = now;
                        say({{"words", {words.source, words.doneDocuments, words.totalDocuments}}});
                    }
                    return !stopAsked();
                },
                0, dictionary);
            if (!whole)
                throw TIndexStopped();
        }
    } catch (const TIndexStopped &) {
        say({{"failure", "stopped"}});
        return 0;
    } catch (const std::exception &error) {
        say({{"failure", error.what()}});
        return 1;
    }
    say({{"finished", true}});
    return 0;
}
