#include "index/IndexUpdate.h"

#include "corpus/DocumentReaders.h"
#include "index/DocumentQueue.h"
#include "index/SkippedFiles.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char *CurrentLink = "current";
constexpr const char *GenerationPrefix = "gen-";
constexpr const char *SourcesFolder = "sources";
constexpr const char *SourceFile = "source";
// In a generation: how its plain text was split, when not whole. Kept
// with the generation, so that the link to it moves with it in one step.
constexpr const char *SplitFile = "split";
constexpr const char *GoneSuffix = ".gone";

std::int64_t ModifiedNs(const struct stat &st)
{
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Every regular file of a source (links to regular files too), with its
// time and size: the file itself, or the files below the folder. Broken
// links, link loops and unreadable folders are passed over with a
// message. False when the source is not there.
bool ListSource(const fs::path &root, const TIndexProgress &progress, std::map<std::string, TIndexedFile> &files)
{
    std::error_code error;
    struct stat st {};
    if (::stat(root.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        files[root.string()] = TIndexedFile{ModifiedNs(st), static_cast<std::int64_t>(st.st_size)};
        return true;
    }
    if (!fs::is_directory(root, error))
        return false;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
    if (error) {
        progress.skipped(root.string(), error.message());
        return true;
    }
    for (; it != end; it.increment(error)) {
        if (error) {
            progress.skipped(it->path().string(), error.message());
            error.clear();
            continue;
        }
        const std::string path = it->path().string();
        if (::stat(path.c_str(), &st) != 0) {
            if (it->is_symlink(error))
                progress.skipped(path, "a link that leads nowhere");
            continue;
        }
        if (!S_ISREG(st.st_mode))
            continue;
        if (path.size() > 4000) {
            progress.skipped(path, "path too long");
            continue;
        }
        files[path] = TIndexedFile{ModifiedNs(st), static_cast<std::int64_t>(st.st_size)};
    }
    return true;
}

// Whether the file is still as it was listed: one that changes or goes
// while it is read is read again by the next run.
bool Unchanged(const std::string &path, const TIndexedFile &listed)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && ModifiedNs(st) == listed.mtimeNs &&
           static_cast<std::int64_t>(st.st_size) == listed.size;
}

void SyncFolder(const fs::path &folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void SyncTree(const fs::path &folder)
{
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(folder, error)) {
        if (entry.is_directory(error)) {
            SyncTree(entry.path());
            continue;
        }
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    SyncFolder(folder);
}

// Hands what the reader reads to the loader, through the queue.
class TQueueSink : public TDocumentSink {
public:
    explicit TQueueSink(TDocumentQueue &queue) : queue_(queue) {}
    void Document(TDocument &&document) override
    {
        TQueuedEvent event;
        event.document = std::move(document);
        queue_.Push(std::move(event));
    }
    void Skipped(const std::string &what, const std::string &why) override
    {
        TQueuedEvent event;
        event.kind = TQueuedEvent::TKind::Skipped;
        event.what = what;
        event.why = why;
        queue_.Push(std::move(event));
    }
    void Progress(long long bytesRead) override
    {
        TQueuedEvent event;
        event.kind = TQueuedEvent::TKind::Progress;
        event.bytes = bytesRead;
        queue_.Push(std::move(event));
    }

private:
    TDocumentQueue &queue_;
};

// Text the reader may be ahead of the loader by.
constexpr std::size_t QueueBytes = 32 * 1024 * 1024;

// A generation's name: names sort by age (a fixed-width time stamp).
std::string NewGenerationName()
{
    const auto stamp =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    char name[32];
    std::snprintf(name, sizeof name, "%s%020lld", GenerationPrefix, static_cast<long long>(stamp));
    return name;
}

// Drops what an interrupted run left behind in a source's folder, and
// generations older than the one before the current (a service started
// before the last run may still be reading that one).
void RemoveLeftovers(const fs::path &folder, const std::string &current)
{
    std::error_code error;
    const std::string currentName = current.empty() ? std::string() : fs::path(current).filename().string();
    std::vector<std::string> older;
    for (const auto &entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name == "current.new" || (name.rfind(GenerationPrefix, 0) == 0 && name > currentName))
            fs::remove_all(entry.path(), error);
        else if (name.rfind(GenerationPrefix, 0) == 0 && name < currentName)
            older.push_back(name);
    }
    std::sort(older.begin(), older.end());
    for (std::size_t i = 0; i + 1 < older.size(); ++i)
        fs::remove_all(folder / older[i], error);
}

// Puts a generation in use in one step: a new link renamed over the old one.
void PutInUse(const fs::path &folder, const fs::path &generation)
{
    std::error_code error;
    const fs::path next = folder / "current.new";
    fs::remove(next, error);
    fs::create_symlink(generation.filename(), next, error);
    if (error)
        throw std::runtime_error("cannot put the new index in use: " + error.message());
    fs::rename(next, folder / CurrentLink, error);
    if (error)
        throw std::runtime_error("cannot put the new index in use: " + error.message());
    SyncFolder(folder);
}

// 64-bit FNV-1a, for a source folder's name.
std::string HashName(const std::string &text, int salt)
{
    std::uint64_t hash = 14695981039346656037ULL;
    const std::string salted = text + (salt ? "\n" + std::to_string(salt) : std::string());
    for (const unsigned char c : salted)
        hash = (hash ^ c) * 1099511628211ULL;
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    return name;
}

std::string ReadSmallFile(const fs::path &path)
{
    std::string text;
    if (FILE *file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() < 8192;)
            text.append(buffer, n);
        std::fclose(file);
    }
    return text;
}

} // namespace

TFileLock::TFileLock(const std::string &path, bool wait)
{
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0 && ::flock(fd_, wait ? LOCK_EX : LOCK_EX | LOCK_NB) == 0)
        return;
    const bool held = !wait && errno == EWOULDBLOCK;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!held)
        throw std::runtime_error("cannot lock " + path);
}

TFileLock::~TFileLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void RemoveUnfinished(const std::string &dbFolder)
{
    const TFileLock lock(dbFolder + "/lock", false);
    if (!lock.Held())
        return;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(fs::path(dbFolder) / SourcesFolder, error))
        if (entry.is_directory(error))
            RemoveLeftovers(entry.path(), CurrentGeneration(entry.path().string()));
}

void WriteWhole(const std::string &name, const std::string &text)
{
    const fs::path path = name;
    const fs::path temporary = path.string() + ".new";
    FILE *file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        throw std::runtime_error("cannot write " + temporary.string());
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (std::fclose(file) != 0 || !written)
        throw std::runtime_error("cannot write " + temporary.string());
    std::error_code error;
    fs::rename(temporary, path, error);
    if (error)
        throw std::runtime_error("cannot write " + path.string() + ": " + error.message());
}

std::string NormalSourcePath(const std::string &source)
{
    std::error_code error;
    std::string path = fs::absolute(source, error).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

namespace {

// What a run does to one source.
struct TSourcePlan {
    std::string path;
    TTextSplit split = TTextSplit::Whole;
    fs::path folder;
    std::string current; // the generation in use, or empty
    fs::path replaced;   // the folder of a source this one takes the place of, or empty
    std::map<std::string, TIndexedFile> files;
    std::map<std::string, TIndexedFile> known; // what its index holds
    std::vector<std::string> removed;
    std::vector<std::string> toRead; // new or changed
    TSkippedFiles skipped;           // passed over unchanged since a run passed them over, and by this run
    bool fresh = false;              // nothing of the current generation is kept: none is copied
    bool offline = false;            // what is read goes to new shards, their text index built once loaded
    long long readBytes = 0;
    long long totalBytes = 0;
    long long documents = 0;

    bool Changed() const { return current.empty() || !removed.empty() || !toRead.empty(); }

    // Many documents load faster into a shard of their own with its text
    // index built once at the end: worth it when much of the source, by
    // size, is read again. A generation whose every file is new, changed
    // or gone is made from nothing.
    void Decide()
    {
        fresh = std::none_of(known.begin(), known.end(), [this](const auto &file) {
            const auto now = files.find(file.first);
            return now != files.end() && now->second.mtimeNs == file.second.mtimeNs &&
                   now->second.size == file.second.size;
        });
        offline = fresh || readBytes * 4 > totalBytes;
    }
};

// How a generation's plain text was split; nothing when that cannot be
// told (its files are then read again).
std::optional<TTextSplit> GenerationSplit(const fs::path &generation)
{
    const std::string name = ReadSmallFile(generation / SplitFile);
    TTextSplit split = TTextSplit::Whole;
    if (!name.empty() && !ParseTextSplit(name, split))
        return std::nullopt;
    return split;
}

// Reads the plan's files on a thread of its own into the queue, each
// followed by its end.
void ReadFiles(const std::vector<std::string> &paths, TTextSplit split, TDocumentQueue &queue)
{
    for (const std::string &path : paths) {
        TQueuedEvent end;
        end.kind = TQueuedEvent::TKind::FileEnd;
        try {
            TQueueSink sink(queue);
            end.read = ReadDocuments(path, sink, split);
        } catch (const std::exception &error) {
            end.read.skipped = error.what();
        }
        if (!queue.Push(std::move(end)))
            break;
    }
    queue.Finish();
}

// Builds shards' text indexes on threads of their own (one per core),
// while the next shard loads: at most one waits its turn, so the loading
// waits when building is the slower side.
class TShardBuilder {
public:
    TShardBuilder()
    {
        const unsigned workers = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
        for (unsigned i = 0; i < workers; ++i)
            threads_.emplace_back([this] { Run(); });
    }
    ~TShardBuilder() { Join(); }
    TShardBuilder(const TShardBuilder &) = delete;
    TShardBuilder &operator=(const TShardBuilder &) = delete;

    void Build(std::unique_ptr<TSearchIndex> shard)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return waiting_ == nullptr || failed_; });
        if (failed_)
            std::rethrow_exception(failed_);
        waiting_ = std::move(shard);
        changed_.notify_all();
    }

    // Waits for every shard handed over; throws what went wrong.
    void Finish()
    {
        Join();
        if (failed_)
            std::rethrow_exception(failed_);
    }

private:
    void Join()
    {
        {
            const std::lock_guard lock(mutex_);
            finishing_ = true;
            changed_.notify_all();
        }
        for (std::thread &thread : threads_)
            if (thread.joinable())
                thread.join();
    }

    void Run()
    {
        for (;;) {
            std::unique_ptr<TSearchIndex> shard;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return waiting_ != nullptr || finishing_; });
                if (!waiting_)
                    return;
                shard = std::move(waiting_);
                changed_.notify_all();
                if (failed_)
                    continue;
            }
            try {
                shard->BuildTextIndex();
                shard->Flush();
            } catch (...) {
                const std::lock_guard lock(mutex_);
                failed_ = std::current_exception();
                changed_.notify_all();
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::unique_ptr<TSearchIndex> waiting_;
    std::exception_ptr failed_;
    bool finishing_ = false;
    std::vector<std::thread> threads_;
};

// The folder of a generation's shard: the first is the generation's own.
fs::path ShardFolder(const fs::path &generation, std::size_t shard)
{
    return shard == 0 ? generation : generation / ("shard-" + std::to_string(shard));
}

std::vector<std::unique_ptr<TSearchIndex>> OpenShards(const fs::path &generation)
{
    std::vector<std::unique_ptr<TSearchIndex>> shards;
    for (const std::string &folder : GenerationShards(generation.string()))
        shards.push_back(TSearchIndex::Open(folder));
    return shards;
}

// Builds the source's new generation and puts it in use: a copy of the
// current one without what changed or went (unless nothing of it is
// kept), and what is read either in new shards of about shardBytes of
// text, each shard's text index built on a thread of its own while the
// next loads, or, for a small change, in its last shard.
// Names again the files a source passed over before and that have not
// changed since (they are not read again).
void NamePassedOver(const TSourcePlan &plan, const TIndexProgress &progress, TIndexSummary &summary)
{
    for (const auto &[path, file] : plan.skipped)
        progress.skipped(path, file.why);
    summary.skipped += static_cast<long long>(plan.skipped.size());
}

// Takes a source's folder out of use in one step, then removes it.
// Once it is out of use, and before its files go, gone is called: what
// serves the counts stops using them first.
void RemoveSourceFolder(
    const fs::path &folder, const std::function<void()> &gone = [] {})
{
    std::error_code error;
    const fs::path away = folder.string() + GoneSuffix;
    fs::remove_all(away, error);
    fs::rename(folder, away, error);
    if (!error)
        SyncFolder(folder.parent_path());
    gone();
    fs::remove_all(away, error);
}

void UpdateSource(TSourcePlan &plan, const TIndexProgress &progress, long long &done, long long total,
                  std::size_t shardBytes, TIndexSummary &summary)
{
    progress.reading(plan.path);
    NamePassedOver(plan, progress, summary);
    std::error_code error;
    const fs::path generation = plan.folder / NewGenerationName();
    std::vector<std::unique_ptr<TSearchIndex>> shards;
    if (!plan.fresh) {
        fs::copy(plan.current, generation, fs::copy_options::recursive, error);
        if (error)
            throw std::runtime_error("cannot copy the index: " + error.message());
        shards = OpenShards(generation);
        for (const std::string &path : plan.removed)
            for (auto &shard : shards)
                shard->RemoveFile(path);
        for (const std::string &path : plan.toRead)
            if (plan.known.count(path))
                for (auto &shard : shards)
                    shard->RemoveFile(path); // what the index held of it is out of date
    }
    summary.removed += static_cast<long long>(plan.removed.size());

    // Files whose reading failed after some of their documents were
    // loaded, and files read whole: recorded once every shard is loaded.
    std::vector<std::string> dropped;
    std::vector<std::string> read;
    {
        TShardBuilder builder;
        std::unique_ptr<TSearchIndex> loading;
        std::size_t loaded = 0;
        // Near the end of the source the shards get smaller: the last
        // one's text index is built once all is loaded, on one core, so
        // the smaller it is, the less of the run leaves the other idle.
        // Each new shard takes about half the text still to come, as told
        // by the bytes read so far, between a quarter of shardBytes and
        // shardBytes (on a dump of 220,000 articles, 13% less time, with 7%
        // more processor time for builds side by side).
        const long long doneBefore = done;
        long long fileBytes = 0; // read of the file being read
        double loadedAll = 0;    // text of every shard of this run
        const auto shardLimit = [&] {
            const double read = static_cast<double>(done - doneBefore + fileBytes);
            const double left = static_cast<double>(plan.readBytes) - read;
            const std::size_t least = std::max<std::size_t>(1, shardBytes / 4);
            // A source that fits in one shard keeps to one: a second would
            // cost every count more than it saves the run.
            if (read <= 0 || loadedAll * static_cast<double>(plan.readBytes) / read <= static_cast<double>(shardBytes))
                return shardBytes;
            const double half = left <= 0 ? 0 : loadedAll * left / read / 2;
            return static_cast<std::size_t>(
                std::clamp(half, static_cast<double>(least), static_cast<double>(shardBytes)));
        };
        const auto nextShard = [&] {
            if (loading)
                builder.Build(std::move(loading));
            loading = TSearchIndex::Open(ShardFolder(generation, shards.size()).string());
            loading->DropTextIndex();
            shards.push_back(nullptr);
            loaded = 0;
        };
        TSearchIndex *target = plan.offline ? nullptr : shards.back().get();

        TDocumentQueue queue(QueueBytes);
        std::thread reader(ReadFiles, std::cref(plan.toRead), plan.split, std::ref(queue));
        try {
            std::size_t file = 0;
            long long documents = 0;
            for (TQueuedEvent event; queue.Pop(event);) {
                if (progress.stopping())
                    throw TIndexStopped();
                switch (event.kind) {
                case TQueuedEvent::TKind::Document:
                    if (plan.offline) {
                        if (!loading || loaded >= shardLimit())
                            nextShard();
                        loaded += event.document.text.size();
                        loadedAll += static_cast<double>(event.document.text.size());
                        target = loading.get();
                    }
                    target->AddDocument(event.document);
                    ++documents;
                    break;
                case TQueuedEvent::TKind::Skipped:
                    progress.skipped(event.what, event.why);
                    break;
                case TQueuedEvent::TKind::Progress:
                    fileBytes = event.bytes;
                    progress.advanced(done + event.bytes, total);
                    break;
                case TQueuedEvent::TKind::FileEnd: {
                    const std::string &path = plan.toRead.at(file++);
                    const TIndexedFile &listed = plan.files.at(path);
                    const bool wasKnown = plan.known.count(path) > 0;
                    std::string &skipped = event.read.skipped;
                    if (skipped.empty() && !Unchanged(path, listed))
                        skipped = "changed while it was read";
                    if (!skipped.empty()) {
                        progress.skipped(path, skipped);
                        ++summary.skipped;
                        if (!MayPassUnchanged(skipped))
                            plan.skipped[path] = {listed, skipped};
                        if (documents > 0)
                            dropped.push_back(path);
                        if (wasKnown)
                            ++summary.removed;
                    } else {
                        read.push_back(path);
                        ++(wasKnown ? summary.updated : summary.added);
                    }
                    documents = 0;
                    fileBytes = 0;
                    done += listed.size;
                    progress.advanced(done, total);
                    break;
                }
                }
            }
        } catch (...) {
            queue.Cancel();
            reader.join();
            throw;
        }
        reader.join();
        if (plan.offline) {
            if (!loading && shards.empty())
                nextShard(); // a source with no documents has one empty shard
            if (loading)
                builder.Build(std::move(loading));
            builder.Finish();
            for (auto &shard : shards)
                if (shard)
                    shard->Flush(); // the copied shards, with what went
            shards.clear();
            shards = OpenShards(generation);
        }
    }
    for (const std::string &path : dropped)
        for (auto &shard : shards)
            shard->RemoveFile(path);
    for (const std::string &path : read)
        shards.front()->SetFile(path, plan.files.at(path));
    plan.documents = 0;
    for (auto &shard : shards) {
        shard->Flush();
        plan.documents += shard->DocumentCount();
    }
    shards.clear();
    if (plan.split != TTextSplit::Whole)
        WriteWhole((generation / SplitFile).string(), TextSplitName(plan.split));
    WriteSkippedFiles(generation.string(), plan.skipped);
    MakePrivate(generation.string());
    SyncTree(generation);
    if (progress.stopping())
        throw TIndexStopped();
    PutInUse(plan.folder, generation);
    if (plan.replaced.empty()) {
        progress.changed(plan.path);
        return;
    }
    // What serves the counts opens the indexes again once, when the new
    // release is in use and the one it replaces is not.
    RemoveSourceFolder(plan.replaced, [&] { progress.changed(plan.path); });
    plan.replaced.clear();
}

// The index of the single-index layout, served until the first run that
// knows its sources.
fs::path LegacyLink(const std::string &dbFolder)
{
    return fs::path(dbFolder) / CurrentLink;
}

} // namespace

void MakePrivate(const std::string &folder)
{
    std::error_code error;
    fs::permissions(folder, fs::perms::owner_all, error);
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_symlink(error))
            continue;
        fs::permissions(it->path(),
                        it->is_directory(error) ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write,
                        error);
        error.clear();
    }
}

std::string SourceFolder(const std::string &dbFolder, const std::string &source)
{
    const std::string path = NormalSourcePath(source);
    const fs::path sources = fs::path(dbFolder) / SourcesFolder;
    // A folder named by the path's hash; another path with the same hash
    // (never seen in practice) takes the next free salt.
    for (int salt = 0;; ++salt) {
        const fs::path folder = sources / HashName(path, salt);
        std::error_code error;
        if (!fs::exists(folder, error) || ReadSmallFile(folder / SourceFile) == path)
            return folder.string();
    }
}

TTextSplit SplitOfGeneration(const std::string &generation)
{
    return GenerationSplit(generation).value_or(TTextSplit::Whole);
}

std::string CurrentGeneration(const std::string &sourceFolder)
{
    std::error_code error;
    const fs::path link = fs::path(sourceFolder) / CurrentLink;
    const fs::path target = fs::read_symlink(link, error);
    if (error)
        return {};
    const fs::path generation = fs::path(sourceFolder) / target;
    return fs::exists(generation / "db", error) ? generation.string() : std::string();
}

std::vector<std::string> GenerationShards(const std::string &generation)
{
    std::vector<std::string> folders{generation};
    std::error_code error;
    for (std::size_t shard = 1; fs::exists(ShardFolder(generation, shard) / "db", error); ++shard)
        folders.push_back(ShardFolder(generation, shard).string());
    return folders;
}

std::vector<std::pair<std::string, std::string>> IndexedSources(const std::string &dbFolder)
{
    std::vector<std::pair<std::string, std::string>> sources;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(fs::path(dbFolder) / SourcesFolder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.find('.') != std::string::npos)
            continue; // one on its way out
        const std::string generation = CurrentGeneration(entry.path().string());
        const std::string path = ReadSmallFile(entry.path() / SourceFile);
        if (!generation.empty() && !path.empty())
            sources.emplace_back(path, generation);
    }
    if (sources.empty()) {
        const std::string legacy = CurrentGeneration(dbFolder);
        if (!legacy.empty())
            sources.emplace_back(std::string(), legacy);
    }
    std::sort(sources.begin(), sources.end());
    return sources;
}

TIndexSummary UpdateIndex(const std::string &dbFolder, const std::vector<std::string> &sources,
                          const TIndexProgress &progress, std::size_t shardBytes)
{
    std::vector<TCorpusSource> whole;
    whole.reserve(sources.size());
    for (const std::string &path : sources)
        whole.push_back({path, TTextSplit::Whole});
    return UpdateIndex(dbFolder, whole, progress, shardBytes);
}

TIndexSummary UpdateIndex(const std::string &dbFolder, const std::vector<TCorpusSource> &sources,
                          const TIndexProgress &progress, std::size_t shardBytes)
{
    std::error_code error;
    fs::create_directories(fs::path(dbFolder) / SourcesFolder, error);
    if (error)
        throw std::runtime_error("cannot create the index folder " + dbFolder + ": " + error.message());
    // The index holds the user's documents: only the user reads it,
    // whatever the umask (and an index made before this rule is mended).
    MakePrivate(dbFolder);
    // Only one index run at a time works on a folder.
    const TFileLock lock(dbFolder + "/lock");

    // What each source needs: its files now against what its index holds.
    std::vector<TSourcePlan> plans;
    for (const auto &[given, split, replaces] : sources) {
        const std::string path = NormalSourcePath(given);
        std::map<std::string, TIndexedFile> files;
        if (!ListSource(path, progress, files)) {
            // A disk not mounted, a folder moved away for a while: its index
            // goes on serving until the source is back or no longer given.
            TSourcePlan kept;
            kept.path = path;
            kept.folder = SourceFolder(dbFolder, path);
            kept.current = CurrentGeneration(kept.folder.string());
            progress.skipped(given, kept.current.empty() ? "no such file or folder"
                                                         : "no such file or folder (its index is kept)");
            if (!kept.current.empty()) {
                for (const std::string &shard : GenerationShards(kept.current))
                    kept.documents += TSearchIndex::Open(shard)->DocumentCount();
                plans.push_back(std::move(kept));
            }
            continue;
        }
        const auto inside = std::find_if(plans.begin(), plans.end(), [&path](const TSourcePlan &plan) {
            return path == plan.path || path.rfind(plan.path + "/", 0) == 0 || plan.path.rfind(path + "/", 0) == 0;
        });
        if (inside != plans.end()) {
            // Its files would count twice.
            if (path != inside->path)
                progress.skipped(given, "inside another source, " + inside->path);
            continue;
        }
        TSourcePlan plan;
        plan.path = path;
        plan.files = std::move(files);
        plan.folder = SourceFolder(dbFolder, path);
        fs::create_directories(plan.folder, error);
        if (ReadSmallFile(plan.folder / SourceFile) != path)
            WriteWhole((plan.folder / SourceFile).string(), path);
        plan.split = split;
        plan.current = CurrentGeneration(plan.folder.string());
        // A copy for the lambda: not every compiler this builds with lets one capture a structured binding.
        const std::string replaced = replaces.empty() ? std::string() : NormalSourcePath(replaces);
        if (!replaced.empty() && replaced != path &&
            std::none_of(sources.begin(), sources.end(), [&replaced](const TCorpusSource &other) {
                return NormalSourcePath(other.path) == replaced;
            })) {
            const fs::path folder = SourceFolder(dbFolder, replaced);
            if (fs::exists(folder, error))
                plan.replaced = folder;
        }
        RemoveLeftovers(plan.folder, plan.current);
        // Split otherwise than before, or indexed before blanks were kept
        // (no count could tell "ls -l" from "ls-l"), every file is read
        // again.
        std::unique_ptr<TSearchIndex> current = plan.current.empty() ? nullptr : TSearchIndex::Open(plan.current);
        TSkippedFiles passedOver;
        if (current && GenerationSplit(plan.current) == split && current->KeepsEveryCharacter()) {
            for (auto &[file, stamp] : current->Files())
                plan.known[file] = stamp;
            for (const std::string &shard : GenerationShards(plan.current))
                plan.documents += TSearchIndex::Open(shard)->DocumentCount();
            passedOver = ReadSkippedFiles(plan.current);
        }
        current.reset();
        for (const auto &[file, stamp] : plan.known)
            if (!plan.files.count(file))
                plan.removed.push_back(file);
        for (const auto &[file, stamp] : plan.files) {
            plan.totalBytes += stamp.size;
            const auto it = plan.known.find(file);
            const auto skipped = passedOver.find(file);
            if (it == plan.known.end() && skipped != passedOver.end() &&
                skipped->second.stamp.mtimeNs == stamp.mtimeNs && skipped->second.stamp.size == stamp.size) {
                plan.skipped.insert(*skipped); // it would only be passed over again
                continue;
            }
            if (it == plan.known.end() || it->second.mtimeNs != stamp.mtimeNs || it->second.size != stamp.size) {
                plan.toRead.push_back(file);
                plan.readBytes += stamp.size;
            }
        }
        plan.Decide();
        plans.push_back(std::move(plan));
    }

    TIndexSummary summary;
    long long total = 0;
    for (const TSourcePlan &plan : plans)
        total += plan.Changed() ? plan.readBytes : 0;
    long long done = 0;
    for (TSourcePlan &plan : plans) {
        if (plan.Changed()) {
            UpdateSource(plan, progress, done, total, shardBytes, summary);
            continue;
        }
        NamePassedOver(plan, progress, summary);
    }

    // Sources no longer given go, each in one step; so does the index of
    // the single-index layout, now that every source has its own.
    for (const auto &entry : fs::directory_iterator(fs::path(dbFolder) / SourcesFolder, error)) {
        const bool kept = std::any_of(plans.begin(), plans.end(),
                                      [&entry](const TSourcePlan &plan) { return plan.folder == entry.path(); });
        if (!kept) {
            const std::string generation = CurrentGeneration(entry.path().string());
            if (!generation.empty())
                summary.removed += static_cast<long long>(TSearchIndex::Open(generation)->Files().size());
            const std::string path = ReadSmallFile(entry.path() / SourceFile);
            RemoveSourceFolder(entry.path(), [&] { progress.changed(path); });
        }
    }
    if (fs::is_symlink(LegacyLink(dbFolder), error)) {
        fs::remove(LegacyLink(dbFolder), error);
        SyncFolder(dbFolder);
        for (const auto &entry : fs::directory_iterator(dbFolder, error))
            if (entry.path().filename().string().rfind(GenerationPrefix, 0) == 0)
                fs::remove_all(entry.path(), error);
    }
    for (const TSourcePlan &plan : plans)
        summary.documents += plan.documents;
    return summary;
}

std::string SummaryLine(const TIndexSummary &summary)
{
    return "index: " + std::to_string(summary.documents) + " documents; files added " + std::to_string(summary.added) +
           ", updated " + std::to_string(summary.updated) + ", removed " + std::to_string(summary.removed) +
           ", skipped " + std::to_string(summary.skipped);
}
