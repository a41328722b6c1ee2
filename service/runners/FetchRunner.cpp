/*
 * Downloads the corpora and the words dictionary of a catalogue one at a time on a thread of its
 * own, and hands a finished corpus to the callback that counts it in. Start puts an id in queue_,
 * Loop takes it out, and Run carries it through planning and downloading to its end. Between
 * fetches the same thread looks for newer releases of fetched wikis and removes the files of
 * replaced ones. lock_ guards the state shared with the callers and is let go during the slow
 * work. Keep writes an entry's state to fetch.json, from which the constructor goes on after a
 * restart.
 */
#include "service/runners/FetchRunner.h"

#include "fetch/CorpusFetch.h"
#include "fetch/PackageFiles.h"
#include "words/WordCutter.h"

#include "system/PathText.h"
#include "system/RemoveTree.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A file that is absent, cannot be parsed or holds something other than an object gives a null
// value, for which empty() is true. The parser is told not to throw, so a damaged file cannot stop
// the constructor.
nlohmann::json ReadJson(const std::string &path)
{
    std::ifstream in(PathOf(path), std::ios::binary);
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    nlohmann::json json = nlohmann::json::parse(text.str(), nullptr, false);
    return json.is_object() ? json : nlohmann::json();
}

// When the fetched wikis were last looked at for a newer dump.
constexpr const char *CheckedFile = "checked.json";

// A string field of a kept file, or empty (a file damaged or of another
// version says nothing).
std::string TextOf(const nlohmann::json &json, const char *key)
{
    const auto it = json.find(key);
    return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
}

long long Now()
{
    return static_cast<long long>(std::time(nullptr));
}

// Whether path lies below folder (a path kept on disk is not trusted to).
// Both are compared with '/' between their names, whichever the system
// writes.
bool Below(const std::string &path, const std::string &folder)
{
    // Normalising first resolves the steps upwards: /c/wiki/../x becomes /c/x and is not below
    // /c/wiki. The slash added to the folder keeps /c/wikinews from passing as part of /c/wiki.
    const std::string normal = GenericPathText(PathOf(path).lexically_normal());
    return normal.rfind(GenericPathText(PathOf(folder)) + "/", 0) == 0 && normal.find("/../") == std::string::npos;
}

// What a file already takes on disk: its size when whole, by the plan or else as found, otherwise
// the bytes of its partial download, or 0 where there is none.
long long PartBytes(const TDownloadTarget &file)
{
    std::error_code error;
    if (fs::is_regular_file(PathOf(file.path), error))
        return file.size > 0 ? file.size : static_cast<long long>(fs::file_size(PathOf(file.path), error));
    const auto size = fs::file_size(PathOf(PartPath(file.path)), error);
    return error ? 0 : static_cast<long long>(size);
}

} // namespace

TFetchRunner::TFetchRunner(TCatalogue catalogue, const std::string &corporaFolder, TDownloadOptions options,
                           TAddSource addSource)
    : catalogue_(std::move(catalogue)), corpora_(GenericPathText(PathOf(corporaFolder))), options_(std::move(options)),
      addSource_(std::move(addSource))
{
    // What was under way when the service last stopped goes on, and what
    // was fetched is known.
    std::error_code error;
    // With the error code given, a corpora folder that does not exist yet yields no entries
    // instead of throwing.
    for (const fs::directory_entry &folder : fs::directory_iterator(PathOf(corpora_), error)) {
        const nlohmann::json kept = ReadJson(PathText(folder.path() / "fetch.json"));
        const std::string id = PathText(folder.path().filename());
        // Each folder is named by its entry's id. One without a readable fetch.json, or whose id
        // the catalogue does not have, is left out of fetches_, and its files stay where they are.
        if (kept.empty() || !catalogue_.Find(id))
            continue;
        TFetch fetch;
        fetch.state = TextOf(kept, "state");
        fetch.release = TextOf(kept, "release");
        fetch.source = TextOf(kept, "source");
        fetch.newer = TextOf(kept, "newer");
        if (kept.contains("retired") && kept["retired"].is_array())
            for (const nlohmann::json &path : kept["retired"])
                if (path.is_string())
                    fetch.retired.push_back(path.get<std::string>());
        // Keep writes the stages of a running fetch as "fetching", so this is one the last stop
        // cut off, and it goes back in the queue. Apart from "done", other states, such as
        // "failed", come back as "stopped" and wait for Start.
        if (fetch.state == "fetching") {
            fetch.state = "queued";
            queue_.push_back(id);
        } else if (fetch.state != "done") {
            fetch.state = "stopped";
        }
        fetches_[id] = fetch;
    }
    const nlohmann::json checked = ReadJson(corpora_ + "/" + CheckedFile);
    if (checked.is_object() && checked.contains("checked") && checked["checked"].is_number_integer())
        checked_ = checked["checked"].get<long long>();
    // Started last: the code above fills fetches_ and queue_ without the lock, which holds only
    // while no other thread is running.
    thread_ = std::thread([this] { Loop(); });
}

// Both flags are set, because quitting_ ends Loop while stop_ ends a download under way. The
// thread must be joined before the members it uses are gone.
TFetchRunner::~TFetchRunner()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        quitting_ = true;
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

// Returns an empty text on success and the reason otherwise. An id already queued or being fetched
// is a success too and is not queued twice.
std::string TFetchRunner::Start(const std::string &id)
{
    if (!catalogue_.Find(id))
        return "no such entry in the catalogue";
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (current_ == id || std::find(queue_.begin(), queue_.end(), id) != queue_.end())
            return {};
        // An entry fetched before keeps its source, so the release counted in stays known while a
        // newer one is fetched.
        TFetch &fetch = fetches_[id];
        fetch.state = "queued";
        fetch.error.clear();
        queue_.push_back(id);
    }
    wake_.notify_all();
    return {};
}

// A running fetch is only asked to stop: Run sees stop_ and sets the state itself. A queued one
// has no run to do so, so it is taken out of the queue and kept as stopped here.
std::string TFetchRunner::Stop(const std::string &id)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (current_ == id) {
        stop_ = true;
        return {};
    }
    const auto queued = std::find(queue_.begin(), queue_.end(), id);
    if (queued == queue_.end())
        return "not being fetched";
    queue_.erase(queued);
    fetches_[id].state = "stopped";
    Keep(id, fetches_[id]);
    return {};
}

// Checks for newer releases and the removal of old files do not count as busy.
bool TFetchRunner::Busy()
{
    std::lock_guard<std::mutex> guard(lock_);
    return !current_.empty() || !queue_.empty();
}

// Until served is given, Retire removes nothing. A checkSeconds of 0 or less leaves only the
// checks asked for through CheckForUpdates.
void TFetchRunner::ServeAlongside(TServed served, int checkSeconds)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        served_ = std::move(served);
        checkSeconds_ = checkSeconds;
    }
    wake_.notify_all();
}

void TFetchRunner::OnDictionaryKept(std::function<void()> kept)
{
    std::lock_guard<std::mutex> guard(lock_);
    dictionaryKept_ = std::move(kept);
}

void TFetchRunner::CheckForUpdates()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        checkAsked_ = true;
    }
    wake_.notify_all();
}

// True from the asking on, not only while the check runs, so a caller that asks and then polls
// sees no gap before the thread takes it up.
bool TFetchRunner::Checking()
{
    std::lock_guard<std::mutex> guard(lock_);
    return checkAsked_ || checking_;
}

// Takes lock_ itself, so it must be called without it; the wait releases it meanwhile. The end of
// the service wakes it early.
void TFetchRunner::Pause(int ms)
{
    std::unique_lock<std::mutex> guard(lock_);
    wake_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return stop_.load() || quitting_; });
}

// Must be called with lock_ held, as it is throughout, and so must not take it: the mutex cannot
// be locked twice by one thread.
void TFetchRunner::Keep(const std::string &id, const TFetch &fetch)
{
    const std::string folder = EntryFolder(id);
    std::error_code error;
    fs::create_directories(PathOf(folder), error);
    const std::string path = folder + "/fetch.json";
    // A fetch under way goes on at the next start, from the bytes on disk.
    const bool underWay = fetch.state == "planning" || fetch.state == "downloading" || fetch.state == "verifying" ||
                          fetch.state == "unpacking";
    nlohmann::json kept{{"state", underWay ? std::string("fetching") : fetch.state},
                        {"release", fetch.release},
                        {"source", fetch.source}};
    if (!fetch.newer.empty())
        kept["newer"] = fetch.newer;
    if (!fetch.retired.empty())
        kept["retired"] = fetch.retired;
    {
        // Written beside the old file and then renamed over it, so a stop halfway through the
        // writing leaves the earlier state readable. The inner block closes the stream before the
        // rename.
        std::ofstream out(PathOf(path + ".new"), std::ios::binary | std::ios::trunc);
        out << kept.dump() << '\n';
    }
    fs::rename(PathOf(path + ".new"), PathOf(path), error);
}

void TFetchRunner::Loop()
{
    // Besides the fetches asked for: older releases' files looked at every
    // few seconds (a look costs nothing while there are none), the wikis
    // once a check is due.
    constexpr auto RetireEvery = std::chrono::seconds(5);
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        const auto checkDue = [this] {
            return checkAsked_ || (checkSeconds_ > 0 && Now() - checked_ >= checkSeconds_);
        };
        // The wait ends on work or after five seconds, and the timeout too leads on to Retire
        // below. The conditions are read with lock_ held.
        wake_.wait_for(guard, RetireEvery, [&] { return quitting_ || !queue_.empty() || checkDue(); });
        if (quitting_)
            return;
        // Fetches go before checks: a check that is due waits until the queue is empty.
        if (!queue_.empty()) {
            current_ = queue_.front();
            queue_.pop_front();
            // Clears a stop meant for an earlier fetch. It cannot wipe out the destructor's, which
            // sets quitting_ under the same lock, and quitting_ was read just above without
            // letting go of it.
            stop_ = false;
            // Start and the constructor queue only ids that the catalogue has, so Find has a
            // result here. The copy is what Run works on without the lock.
            const TCatalogueEntry entry = *catalogue_.Find(current_);
            guard.unlock();
            Run(entry);
            guard.lock();
            current_.clear();
        } else if (checkDue()) {
            // Cleared before the check, not after, so that an asking that comes in meanwhile leads
            // to another check.
            checkAsked_ = false;
            checking_ = true;
            guard.unlock();
            Check();
            guard.lock();
            checking_ = false;
            // Set whether or not the listings could be read: a check that failed is tried again
            // when the next one is due, not at once.
            checked_ = Now();
            std::ofstream(PathOf(corpora_ + "/" + CheckedFile), std::ios::trunc)
                << nlohmann::json{{"checked", checked_}}.dump() << '\n';
        }
        guard.unlock();
        Retire();
        guard.lock();
    }
}

void TFetchRunner::Check()
{
    // Copied under the lock, since planning below reads from the network and must not hold up the
    // callers meanwhile. Only finished wiki dumps are looked at.
    std::vector<std::pair<TCatalogueEntry, std::string>> fetched;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (const auto &[id, fetch] : fetches_) {
            const TCatalogueEntry *entry = catalogue_.Find(id);
            if (entry && entry->kind == TCorpusKind::MediaWikiDump && fetch.state == "done")
                fetched.emplace_back(*entry, fetch.release);
        }
    }
    for (const auto &[entry, release] : fetched) {
        // Only the listing and the statuses are read: nothing is fetched.
        const TFetchPlanning planning = PlanFetch(entry, EntryFolder(entry.id), options_);
        if (!planning.error.empty())
            continue; // the next look may do better; what is served stays
        std::lock_guard<std::mutex> guard(lock_);
        TFetch &fetch = fetches_[entry.id];
        // Releases are compared as text, which holds only where a later name also sorts later; as
        // text, 9 would come after 10. Where nothing is newer the empty result clears an earlier
        // notice.
        const std::string newer = planning.plan.release > release ? planning.plan.release : std::string();
        // The state is read again, because Start may have queued the entry while the lock was
        // free.
        if (fetch.state == "done" && fetch.newer != newer) {
            fetch.newer = newer;
            Keep(entry.id, fetch);
        }
    }
}

void TFetchRunner::Retire()
{
    // The paths are copied so that served and the removal run without the lock.
    std::map<std::string, std::vector<std::string>> retired;
    TServed served;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!served_)
            return;
        served = served_;
        for (const auto &[id, fetch] : fetches_)
            if (!fetch.retired.empty() && id != current_)
                retired[id] = fetch.retired;
    }
    for (auto &[id, paths] : retired) {
        std::vector<std::string> left;
        for (const std::string &path : paths) {
            // A path still in use stays on the list and is asked about again at a later round.
            if (served(path)) {
                left.push_back(path);
                continue;
            }
            std::error_code error;
            // A path outside the entry's folder is not removed, yet leaves the list like the
            // removed ones, or it would come up at each round.
            if (Below(path, EntryFolder(id)))
                RemoveTree(PathOf(path));
        }
        std::lock_guard<std::mutex> guard(lock_);
        TFetch &fetch = fetches_[id];
        // left is taken from the list itself, so equal sizes mean that nothing went and fetch.json
        // need not be written.
        if (fetch.retired.size() != left.size()) {
            fetch.retired = left;
            Keep(id, fetch);
        }
    }
}

// Runs on the fetch thread without lock_, which set takes for each change; code that already holds
// the lock must not call set. Each way out leaves a final state: done, stopped or failed.
void TFetchRunner::Run(const TCatalogueEntry &entry)
{
    // Changes the fetch, and what outlasts the service of it when keep.
    const auto set = [this, &entry](const std::function<void(TFetch &)> &change, bool keep = false) {
        std::lock_guard<std::mutex> guard(lock_);
        TFetch &fetch = fetches_[entry.id];
        change(fetch);
        if (keep)
            Keep(entry.id, fetch);
    };
    const auto fail = [&](const std::string &why) {
        set(
            [&why](TFetch &f) {
                f.state = "failed";
                f.error = why;
            },
            true);
    };
    std::string previous; // the release counted in now, if any
    set([&previous](TFetch &f) {
        f.state = "planning";
        f.files = f.filesDone = f.passedOver = 0;
        previous = f.source;
    });
    // Made before planning, which is given the folder.
    const std::string folder = EntryFolder(entry.id);
    std::error_code error;
    fs::create_directories(PathOf(folder), error);
    if (error)
        return fail("the folder " + folder + " cannot be made");
    const TFetchPlanning planning = PlanFetch(entry, folder, options_);
    if (!planning.error.empty())
        return fail(planning.error);
    const TFetchPlan &plan = planning.plan;
    set(
        [&plan](TFetch &f) {
            f.state = "downloading";
            f.release = plan.release;
            f.files = static_cast<long long>(plan.files.size());
        },
        true);
    // Room for what is still to come and for the index it makes.
    long long onDisk = 0;
    // Counts partial files as well, so a resumed fetch asks only for the room it still needs.
    for (const TDownloadTarget &file : plan.files)
        onDisk += PartBytes(file);
    for (const TDownloadTarget &file : plan.files)
        fs::create_directories(PathOf(file.path).parent_path(), error);
    // The bytes to show progress against: of many small files of sizes not
    // known before, none (their count shows it); the room wanted is the
    // catalogue's figure then.
    const long long total = plan.bytes > 0 || plan.files.size() > 1 ? plan.bytes : entry.downloadBytes;
    const long long expected = plan.bytes > 0 ? plan.bytes : entry.downloadBytes;
    // What a corpus's index takes; what a dictionary takes out of its package.
    const long long after = entry.kind == TCorpusKind::WordsDictionary ? entry.textBytes : entry.indexBytes;
    // With 1,000 MB expected, 400 on disk and 300 for the index, 600 + 300 = 900 MB must be free.
    // The catalogue's figure can be below what is already there, so the remainder is held at 0.
    if (const std::string noRoom = NoRoomFor(folder, std::max(0LL, expected - onDisk) + after); !noRoom.empty())
        return fail(noRoom);
    long long before = 0;
    long long fetchedNow = 0;
    const auto started = std::chrono::steady_clock::now();
    for (const TDownloadTarget &file : plan.files) {
        std::error_code exists;
        // Counted in filesDone but not in fetchedNow: with 900 files there and 100 fetched in 50
        // seconds the rate is 2 files a second, not 20.
        if (fs::is_regular_file(PathOf(file.path), exists)) {
            // Whole and checked in an earlier run.
            before += file.size > 0 ? file.size : static_cast<long long>(fs::file_size(PathOf(file.path), exists));
            set([](TFetch &f) { ++f.filesDone; });
            continue;
        }
        // A library of many small files asks for one request at a time,
        // a pause between them.
        if (plan.pauseMs > 0)
            Pause(plan.pauseMs);
        // Looked at after the pause, so a stop that came in during it begins no further download.
        if (stop_.load()) {
            set([](TFetch &f) { f.state = "stopped"; }, true);
            return;
        }
        // p.bytes is of this file alone, so the bytes of the files before it are added: 300 done
        // and 50 of the next show 350. These reports change only the state in memory, not
        // fetch.json.
        const TDownloadResult result = Download(
            file, options_,
            [&](const TDownloadProgress &p) {
                set([&](TFetch &f) {
                    f.state = p.verifying ? "verifying" : "downloading";
                    f.bytes = before + p.bytes;
                    f.total = total;
                    f.rate = p.bytesPerSecond;
                });
            },
            stop_);
        // Asked before the failure below, so a stop is kept as stopped and not as an error.
        if (result.stopped) {
            set([](TFetch &f) { f.state = "stopped"; }, true);
            return;
        }
        // A file the server says is not there or gone is passed over where the plan allows it, and
        // counts as both done and passed over. Any other failure ends the whole fetch; what is on
        // disk serves the next try.
        const bool missing = result.httpStatus == 404 || result.httpStatus == 410;
        if (!result.done && !(missing && plan.passOverMissing))
            return fail(result.error);
        if (result.done)
            before += file.size > 0 ? file.size : result.received;
        ++fetchedNow;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        set([&](TFetch &f) {
            ++f.filesDone;
            f.passedOver += result.done ? 0 : 1;
            f.bytes = before;
            f.filesPerSecond = seconds > 0 ? static_cast<double>(fetchedNow) / seconds : 0;
        });
    }
    if (entry.kind == TCorpusKind::WordsDictionary) {
        set([](TFetch &f) { f.state = "unpacking"; }, true);
        const std::string why = KeepDictionary(entry, plan.files.front().path);
        // KeepDictionary answers a stop with an empty text, the same as success, so stop_ has to
        // be asked before why.
        if (stop_.load()) {
            set([](TFetch &f) { f.state = "stopped"; }, true);
            return;
        }
        if (!why.empty())
            return fail(why);
        set(
            [&](TFetch &f) {
                f.state = "done";
                f.bytes = f.total = before;
            },
            true);
        // Copied under the lock and called without it, so that the callback can itself call the
        // runner. The dictionary sets no source, which keeps it out of Credits and SourceNames.
        std::function<void()> kept;
        {
            std::lock_guard<std::mutex> guard(lock_);
            kept = dictionaryKept_;
        }
        if (kept)
            kept();
        return;
    }
    // A newer release takes the place of the one counted in now, whose
    // files go once its index is no longer in use.
    const std::string replaces = previous != plan.sourcePath ? previous : std::string();
    // Called without the lock. On a refusal source stays as it was and nothing is retired, so the
    // release counted in before remains in place.
    const std::string refused = addSource_(plan.sourcePath, entry.split, replaces);
    if (!refused.empty())
        return fail("the fetched files cannot be counted in: " + refused);
    set(
        [&](TFetch &f) {
            f.state = "done";
            f.bytes = f.total = before;
            f.source = plan.sourcePath;
            f.newer.clear();
            if (!replaces.empty() && std::find(f.retired.begin(), f.retired.end(), replaces) == f.retired.end())
                f.retired.push_back(replaces);
        },
        true);
}

// Returns an empty text when the dictionary is in place and also when stopped, otherwise the
// reason. The dictionary there before is not touched until the new one is unpacked and has passed
// HasUniDic.
std::string TFetchRunner::KeepDictionary(const TCatalogueEntry &entry, const std::string &package)
{
    // Taken out beside where it is to be, then put there in one step: the
    // words pass never finds half a dictionary.
    const std::string folder = FetchedUniDicFolder(corpora_);
    const std::string unpacking = folder + ".new";
    std::error_code error;
    // An earlier run cut off while unpacking can have left files here, which would mix with the
    // new ones.
    RemoveTree(PathOf(unpacking));
    fs::create_directories(PathOf(unpacking), error);
    if (error)
        return "the folder " + unpacking + " cannot be made";
    // No more than the entry says it takes, with room to spare; of an
    // entry that does not say, no more than its package many times over.
    const auto packageBytes = static_cast<long long>(fs::file_size(PathOf(package), error));
    // An entry of 100 MiB may take 2 * 100 + 64 = 264 MiB. Without a figure, a 10 MiB package may
    // take 160 MiB, and a package under 1 MiB counts as 1 MiB, which gives 16.
    const long long bound =
        entry.textBytes > 0 ? 2 * entry.textBytes + 64LL * 1024 * 1024 : 16 * std::max(packageBytes, 1LL << 20);
    std::string why = UnpackPackageFiles(package, entry.files, unpacking, bound, stop_);
    if (why.empty() && !HasUniDic(unpacking))
        why = "the package holds no dictionary the words can be cut with";
    if (why.empty()) {
        // The old folder goes first because a rename does not replace a folder that has files in
        // it.
        RemoveTree(PathOf(folder));
        fs::rename(PathOf(unpacking), PathOf(folder), error);
        if (error)
            why = "the dictionary cannot be put in " + folder;
    }
    if (!why.empty()) {
        // Nothing half unpacked is left behind, whether after a failure or a stop. The package
        // itself stays, so another try need not download it again.
        RemoveTree(PathOf(unpacking));
        return why == "stopped" ? std::string() : why;
    }
    // The package is of no more use once its files are kept.
    fs::remove(PathOf(package), error);
    return {};
}

// Reads a fetch that other threads may change, so callers hold lock_. Fields such as newer, error
// and source are present only where they say something.
nlohmann::json TFetchRunner::Describe(const std::string &id, const TFetch &fetch) const
{
    nlohmann::json json = {{"id", id},
                           {"state", fetch.state},
                           {"release", fetch.release},
                           {"bytes", fetch.bytes},
                           {"total", fetch.total},
                           {"rate", fetch.rate}};
    // By bytes where the total is known: 600 MB left at 20 MB a second make 30 seconds. Run leaves
    // the total at 0 for many files of unknown size, and then the files left are divided by the
    // files per second.
    if (fetch.state == "downloading" && fetch.rate > 0 && fetch.total > fetch.bytes)
        json["seconds_left"] = static_cast<long long>(static_cast<double>(fetch.total - fetch.bytes) / fetch.rate);
    else if (fetch.state == "downloading" && fetch.total == 0 && fetch.filesPerSecond > 0 &&
             fetch.files > fetch.filesDone)
        json["seconds_left"] =
            static_cast<long long>(static_cast<double>(fetch.files - fetch.filesDone) / fetch.filesPerSecond);
    if (fetch.files > 1) {
        json["files"] = fetch.files;
        json["files_done"] = fetch.filesDone;
        json["passed_over"] = fetch.passedOver;
    }
    if (!fetch.newer.empty())
        json["newer"] = fetch.newer;
    if (!fetch.error.empty())
        json["error"] = fetch.error;
    if (!fetch.source.empty())
        json["source"] = fetch.source;
    if (const TCatalogueEntry *entry = catalogue_.Find(id)) {
        json["name"] = entry->name;
        json["attribution"] = entry->attribution;
    }
    return json;
}

nlohmann::json TFetchRunner::Fetches()
{
    std::lock_guard<std::mutex> guard(lock_);
    nlohmann::json list = nlohmann::json::array();
    for (const auto &[id, fetch] : fetches_)
        list.push_back(Describe(id, fetch));
    return list;
}

// Entries with the same attribution are named once. A fetch counts as soon as it has a source, so
// a corpus stays credited while its newer release is being fetched.
std::vector<std::string> TFetchRunner::Credits()
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> credits;
    for (const auto &[id, fetch] : fetches_) {
        const TCatalogueEntry *entry = catalogue_.Find(id);
        if (!fetch.source.empty() && entry && !entry->attribution.empty() &&
            std::find(credits.begin(), credits.end(), entry->attribution) == credits.end())
            credits.push_back(entry->attribution);
    }
    return credits;
}

// The key is the path handed to addSource_. SourceName looks it up by exact text, so the pages
// must use the path in the same form.
std::map<std::string, std::string> TFetchRunner::SourceNames()
{
    std::lock_guard<std::mutex> guard(lock_);
    std::map<std::string, std::string> names;
    for (const auto &[id, fetch] : fetches_)
        if (const TCatalogueEntry *entry = catalogue_.Find(id); entry && !fetch.source.empty())
            names[fetch.source] = entry->name;
    return names;
}

// Needs no lock: it reads only catalogue_, which the methods here leave unchanged after
// construction.
std::string TFetchRunner::WordsDictionaryName() const
{
    const TCatalogueEntry *entry = catalogue_.WordsDictionary();
    return entry ? entry->name : std::string();
}

nlohmann::json TFetchRunner::Catalogue()
{
    std::lock_guard<std::mutex> guard(lock_);
    nlohmann::json list = nlohmann::json::array();
    for (const TCatalogueEntry &entry : catalogue_.entries) {
        nlohmann::json json = {{"id", entry.id},
                               {"name", entry.name},
                               {"description", entry.description},
                               {"licence", entry.licence},
                               {"attribution", entry.attribution},
                               {"download_bytes", entry.downloadBytes},
                               {"text_bytes", entry.textBytes},
                               {"index_bytes", entry.indexBytes},
                               {"split", entry.split}};
        // Only an entry that was fetched or queued at some time has this field, in the same form
        // as in Fetches.
        if (const auto fetch = fetches_.find(entry.id); fetch != fetches_.end())
            json["fetch"] = Describe(entry.id, fetch->second);
        list.push_back(std::move(json));
    }
    return list;
}
