/*
 * Queues catalogue entries by id and downloads them in turn on one worker thread. Start and Stop
 * change the queue and the flags under lock_; Loop takes the front id, copies its entry and gives
 * it to Run, which plans, checks for room, downloads file by file and hands the result to
 * addSource_. Progress goes into fetches_ under the same lock, from which Fetches, Catalogue and
 * Credits build their answers. Keep writes the state to the entry's folder, and the constructor
 * reads it back before the thread starts.
 */
#include "service/FetchRunner.h"

#include "fetch/CorpusFetch.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

nlohmann::json ReadJson(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    // Parsed with exceptions off: a damaged file gives a discarded value, which is no object, so
    // the caller gets the same null JSON as for a file that cannot be opened.
    nlohmann::json json = nlohmann::json::parse(text.str(), nullptr, false);
    return json.is_object() ? json : nlohmann::json();
}

// Bytes of a planned file already here: its planned size once it stands under its final name, else
// the size of its partial file, or 0 when there is neither.
long long PartBytes(const TDownloadTarget &file)
{
    std::error_code error;
    if (fs::is_regular_file(file.path, error))
        return file.size;
    const auto size = fs::file_size(PartPath(file.path), error);
    return error ? 0 : static_cast<long long>(size);
}

} // namespace

TFetchRunner::TFetchRunner(TCatalogue catalogue, std::string corporaFolder, TDownloadOptions options,
                           TAddSource addSource)
    : catalogue_(std::move(catalogue)), corpora_(std::move(corporaFolder)), options_(std::move(options)),
      addSource_(std::move(addSource))
{
    // What was under way when the service last stopped goes on, and what
    // was fetched is known.
    std::error_code error;
    for (const fs::directory_entry &folder : fs::directory_iterator(corpora_, error)) {
        const nlohmann::json kept = ReadJson((folder.path() / "fetch.json").string());
        const std::string id = folder.path().filename().string();
        // A folder without a readable record, or whose entry the catalogue no longer has, is
        // passed over; so an id in queue_ can be looked up in the catalogue.
        if (kept.empty() || !catalogue_.Find(id))
            continue;
        TFetch fetch;
        fetch.state = kept.value("state", std::string());
        fetch.release = kept.value("release", std::string());
        fetch.source = kept.value("source", std::string());
        if (fetch.state == "fetching") {
            fetch.state = "queued";
            queue_.push_back(id);
        } else if (fetch.state != "done") {
            // A failed fetch also comes back as stopped: the record holds no error text that could
            // explain a failure.
            fetch.state = "stopped";
        }
        fetches_[id] = fetch;
    }
    // Started last, since Loop uses the queue and the map at once; the loop above fills them
    // without the lock because no other thread exists yet.
    thread_ = std::thread([this] { Loop(); });
}

TFetchRunner::~TFetchRunner()
{
    {
        // Both flags are needed: quitting_ ends Loop's wait, stop_ is what a running Download
        // looks at. Without stop_, the join would last until the whole fetch was over.
        std::lock_guard<std::mutex> guard(lock_);
        quitting_ = true;
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

// An entry already queued or running is left as it is and still answers empty, so asking twice
// does not fetch twice. One that is done, failed or stopped is queued again, and Run then skips
// the files it finds whole.
std::string TFetchRunner::Start(const std::string &id)
{
    if (!catalogue_.Find(id))
        return "no such entry in the catalogue";
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (current_ == id || std::find(queue_.begin(), queue_.end(), id) != queue_.end())
            return {};
        TFetch &fetch = fetches_[id];
        fetch.state = "queued";
        fetch.error.clear();
        queue_.push_back(id);
    }
    wake_.notify_all();
    return {};
}

std::string TFetchRunner::Stop(const std::string &id)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (current_ == id) {
        // Only raises the flag: the state turns to "stopped" later, in Run, when Download reports
        // it. Planning does not look at the flag.
        stop_ = true;
        return {};
    }
    const auto queued = std::find(queue_.begin(), queue_.end(), id);
    if (queued == queue_.end())
        return "not being fetched";
    queue_.erase(queued);
    fetches_[id].state = "stopped";
    // Written with lock_ still held: were it let go first, a Start could queue the entry again and
    // Run record it as fetching, only for this older "stopped" to land on top.
    Keep(id, "stopped", fetches_[id].release, {});
    return {};
}

bool TFetchRunner::Busy()
{
    std::lock_guard<std::mutex> guard(lock_);
    return !current_.empty() || !queue_.empty();
}

// Takes no lock itself, because Stop calls it holding lock_, which cannot be locked twice by one
// thread, while Run calls it without.
void TFetchRunner::Keep(const std::string &id, const std::string &state, const std::string &release,
                        const std::string &source)
{
    const std::string folder = EntryFolder(id);
    std::error_code error;
    fs::create_directories(folder, error);
    const std::string path = folder + "/fetch.json";
    {
        // The record is written beside the old one and renamed over it, so a reader meets the old
        // or the new one, not a half of either. The inner scope closes the stream first, so its
        // buffer is written out before the rename.
        std::ofstream out(path + ".new", std::ios::binary | std::ios::trunc);
        out << nlohmann::json{{"state", state}, {"release", release}, {"source", source}}.dump() << '\n';
    }
    fs::rename(path + ".new", path, error);
}

void TFetchRunner::Loop()
{
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return quitting_ || !queue_.empty(); });
        if (quitting_)
            return;
        current_ = queue_.front();
        queue_.pop_front();
        // Cleared in the same hold of the lock that saw quitting_ false and set current_: a Stop
        // for this entry can only come afterwards, so its flag is not wiped.
        stop_ = false;
        // A copy, since Run works on it with the lock released; holding the lock through a
        // download would block the status calls and Stop.
        const TCatalogueEntry entry = *catalogue_.Find(current_);
        guard.unlock();
        Run(entry);
        guard.lock();
        current_.clear();
    }
}

void TFetchRunner::Run(const TCatalogueEntry &entry)
{
    // Each change to the entry's state takes the lock just for itself, so the long work in between
    // leaves lock_ free.
    const auto set = [this, &entry](const std::function<void(TFetch &)> &change) {
        std::lock_guard<std::mutex> guard(lock_);
        change(fetches_[entry.id]);
    };
    const auto fail = [&](const std::string &why) {
        set([&why](TFetch &f) {
            f.state = "failed";
            f.error = why;
        });
        Keep(entry.id, "failed", {}, {});
    };
    set([](TFetch &f) { f.state = "planning"; });
    const std::string folder = EntryFolder(entry.id);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        return fail("the folder " + folder + " cannot be made");
    const TFetchPlanning planning = PlanFetch(entry, folder, options_);
    if (!planning.error.empty())
        return fail(planning.error);
    const TFetchPlan &plan = planning.plan;
    // From here until another state is recorded, a restart of the service queues this entry again.
    Keep(entry.id, "fetching", plan.release, {});
    // Room for what is still to come and for the index it makes.
    long long onDisk = 0;
    for (const TDownloadTarget &file : plan.files)
        onDisk += PartBytes(file);
    for (const TDownloadTarget &file : plan.files)
        fs::create_directories(fs::path(file.path).parent_path(), error);
    // A plan that knows no sizes falls back on the catalogue's figure for the download.
    const long long total = plan.bytes > 0 ? plan.bytes : entry.downloadBytes;
    // With 10 GB in total, 4 GB on disk and a 3 GB index, room for 9 GB is asked. The clamp keeps
    // the rest at 0 when more is on disk than the total says, so that the surplus does not eat
    // into the index's share.
    if (const std::string noRoom = NoRoomFor(folder, std::max(0LL, total - onDisk) + entry.indexBytes); !noRoom.empty())
        return fail(noRoom);
    long long before = 0;
    for (const TDownloadTarget &file : plan.files) {
        std::error_code exists;
        if (fs::is_regular_file(file.path, exists)) {
            before += file.size; // whole and checked in an earlier run
            continue;
        }
        const TDownloadResult result = Download(
            file, options_,
            [&](const TDownloadProgress &p) {
                set([&](TFetch &f) {
                    f.state = p.verifying ? "verifying" : "downloading";
                    f.release = plan.release;
                    // Progress runs over the whole plan: with a first file of 100 bytes finished
                    // and 20 reported for the second, 120 is shown.
                    f.bytes = before + p.bytes;
                    f.total = total;
                    f.rate = p.bytesPerSecond;
                });
            },
            stop_);
        if (result.stopped) {
            set([](TFetch &f) { f.state = "stopped"; });
            Keep(entry.id, "stopped", plan.release, {});
            return;
        }
        if (!result.done)
            return fail(result.error);
        // A file planned without a size counts with what was received.
        before += file.size > 0 ? file.size : result.received;
    }
    // Called without lock_ held. Should the service end before "done" is kept below, the record
    // still says "fetching", and the next run finds the files whole and comes straight back here.
    const std::string refused = addSource_(plan.sourcePath, entry.split);
    if (!refused.empty())
        return fail("the fetched files cannot be counted in: " + refused);
    Keep(entry.id, "done", plan.release, plan.sourcePath);
    set([&](TFetch &f) {
        f.state = "done";
        f.bytes = f.total = before;
        f.source = plan.sourcePath;
    });
}

// Reads the fetch without locking; Fetches and Catalogue call it while holding lock_.
nlohmann::json TFetchRunner::Describe(const std::string &id, const TFetch &fetch) const
{
    nlohmann::json json = {{"id", id},
                           {"state", fetch.state},
                           {"release", fetch.release},
                           {"bytes", fetch.bytes},
                           {"total", fetch.total},
                           {"rate", fetch.rate}};
    // 600 bytes left at 50 a second give 12 seconds. The guards avoid dividing by a zero rate and
    // a negative time where the total is unknown or passed.
    if (fetch.state == "downloading" && fetch.rate > 0 && fetch.total > fetch.bytes)
        json["seconds_left"] = static_cast<long long>(static_cast<double>(fetch.total - fetch.bytes) / fetch.rate);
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

std::vector<std::string> TFetchRunner::Credits()
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> credits;
    // Entries sharing an attribution are credited once, in the order of their ids.
    for (const auto &[id, fetch] : fetches_) {
        const TCatalogueEntry *entry = catalogue_.Find(id);
        if (fetch.state == "done" && entry && !entry->attribution.empty() &&
            std::find(credits.begin(), credits.end(), entry->attribution) == credits.end())
            credits.push_back(entry->attribution);
    }
    return credits;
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
        // The "fetch" key is left out for an entry that has no known fetch.
        if (const auto fetch = fetches_.find(entry.id); fetch != fetches_.end())
            json["fetch"] = Describe(entry.id, fetch->second);
        list.push_back(std::move(json));
    }
    return list;
}
