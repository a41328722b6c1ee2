#include "index/IndexUpdate.h"

#include "corpus/DocumentReaders.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char *CurrentLink = "current";
constexpr const char *GenerationPrefix = "gen-";

// Only one index run at a time works on a folder.
class TFolderLock {
public:
    explicit TFolderLock(const std::string &folder)
    {
        fd_ = ::open((folder + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0)
            throw std::runtime_error("cannot lock the index folder " + folder);
    }
    ~TFolderLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TFolderLock(const TFolderLock &) = delete;
    TFolderLock &operator=(const TFolderLock &) = delete;

private:
    int fd_ = -1;
};

std::int64_t ModifiedNs(const struct stat &st)
{
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Every regular file below the folders (links to regular files too), with
// its time and size. Broken links, link loops and unreadable folders are
// passed over with a message.
std::map<std::string, TIndexedFile> CorpusFiles(const std::vector<std::string> &folders, const TIndexProgress &progress)
{
    std::map<std::string, TIndexedFile> files;
    for (const std::string &folder : folders) {
        std::error_code error;
        const fs::path root = fs::absolute(folder, error).lexically_normal();
        struct stat st {};
        if (::stat(root.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            // A file given as a corpus of its own (a dump, an archive).
            files[root.string()] = TIndexedFile{ModifiedNs(st), static_cast<std::int64_t>(st.st_size)};
            continue;
        }
        if (!fs::is_directory(root, error)) {
            progress.skipped(folder, "no such file or folder");
            continue;
        }
        fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
        if (error) {
            progress.skipped(folder, error.message());
            continue;
        }
        for (; it != end; it.increment(error)) {
            if (error) {
                progress.skipped(it->path().string(), error.message());
                error.clear();
                continue;
            }
            struct stat st {};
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
    }
    return files;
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
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    SyncFolder(folder);
}

// Puts what a file holds into the index as it is read, and reports how far
// through the run's bytes the reading is.
class TIndexSink : public TDocumentSink {
public:
    TIndexSink(TSearchIndex &index, const TIndexProgress &progress, long long before, long long total)
        : index_(index), progress_(progress), before_(before), total_(total)
    {
    }
    void Document(TDocument &&document) override
    {
        index_.AddDocument(document);
        ++documents;
    }
    void Skipped(const std::string &what, const std::string &why) override { progress_.skipped(what, why); }
    void Progress(long long bytesRead) override { progress_.advanced(before_ + bytesRead, total_); }
    long long documents = 0;

private:
    TSearchIndex &index_;
    const TIndexProgress &progress_;
    long long before_;
    long long total_;
};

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

std::string CurrentGeneration(const std::string &dbFolder)
{
    std::error_code error;
    const fs::path link = fs::path(dbFolder) / CurrentLink;
    const fs::path target = fs::read_symlink(link, error);
    if (error)
        return {};
    const fs::path generation = fs::path(dbFolder) / target;
    return fs::exists(generation / "db", error) ? generation.string() : std::string();
}

std::unique_ptr<TSearchIndex> OpenCurrentIndex(const std::string &dbFolder)
{
    const std::string generation = CurrentGeneration(dbFolder);
    if (generation.empty())
        throw std::runtime_error("there is no index in " + dbFolder);
    return TSearchIndex::Open(generation);
}

TIndexSummary UpdateIndex(const std::string &dbFolder, const std::vector<std::string> &corpusFolders,
                          const TIndexProgress &progress)
{
    std::error_code error;
    fs::create_directories(dbFolder, error);
    if (error)
        throw std::runtime_error("cannot create the index folder " + dbFolder + ": " + error.message());
    // The index holds the user's documents: only the user reads it,
    // whatever the umask (and an index made before this rule is mended).
    MakePrivate(dbFolder);
    const TFolderLock lock(dbFolder);

    // What an interrupted run left behind goes first, and generations older
    // than the one before the current (a service started before the last
    // run may still be reading that one).
    const std::string current = CurrentGeneration(dbFolder);
    const std::string currentName = current.empty() ? std::string() : fs::path(current).filename().string();
    std::vector<std::string> older;
    for (const auto &entry : fs::directory_iterator(dbFolder, error)) {
        const std::string name = entry.path().filename().string();
        if (name == "current.new" || (name.rfind(GenerationPrefix, 0) == 0 && name > currentName))
            fs::remove_all(entry.path(), error);
        else if (name.rfind(GenerationPrefix, 0) == 0 && name < currentName)
            older.push_back(name);
    }
    std::sort(older.begin(), older.end());
    for (std::size_t i = 0; i + 1 < older.size(); ++i)
        fs::remove_all(fs::path(dbFolder) / older[i], error);

    const std::map<std::string, TIndexedFile> files = CorpusFiles(corpusFolders, progress);
    TIndexSummary summary;
    std::vector<std::string> removed;
    std::vector<std::string> toRead;
    std::map<std::string, TIndexedFile> known;
    if (!current.empty()) {
        auto index = TSearchIndex::Open(current);
        for (auto &[path, file] : index->Files())
            known[path] = file;
        summary.documents = index->DocumentCount();
    }
    for (const auto &[path, file] : known)
        if (!files.count(path))
            removed.push_back(path);
    for (const auto &[path, file] : files) {
        const auto it = known.find(path);
        if (it == known.end() || it->second.mtimeNs != file.mtimeNs || it->second.size != file.size)
            toRead.push_back(path);
    }
    if (!current.empty() && removed.empty() && toRead.empty())
        return summary; // nothing changed: the index is left untouched

    // The new generation: a copy of the current one, changed, then put in use.
    // Names sort by age: a fixed-width time stamp.
    const auto stamp =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    char name[32];
    std::snprintf(name, sizeof name, "%s%020lld", GenerationPrefix, static_cast<long long>(stamp));
    const fs::path generation = fs::path(dbFolder) / name;
    if (!current.empty()) {
        fs::copy(current, generation, fs::copy_options::recursive, error);
        if (error)
            throw std::runtime_error("cannot copy the index: " + error.message());
    }
    {
        auto index = TSearchIndex::Open(generation.string());
        // Many documents load faster with the text index built once at the
        // end: worth it when much of the corpus, by size, is read again.
        long long totalBytes = 0;
        long long readBytes = 0;
        for (const auto &[path, file] : files)
            totalBytes += file.size;
        for (const std::string &path : toRead)
            readBytes += files.at(path).size;
        const bool rebuild = current.empty() || readBytes * 4 > totalBytes;
        if (rebuild)
            index->DropTextIndex();
        for (const std::string &path : removed) {
            index->RemoveFile(path);
            ++summary.removed;
        }
        long long done = 0;
        for (const std::string &path : toRead) {
            const TIndexedFile &listed = files.at(path);
            if (known.count(path))
                index->RemoveFile(path); // what the index held of it is out of date
            TIndexSink sink(*index, progress, done, readBytes);
            TFileRead read = ReadDocuments(path, sink);
            if (read.skipped.empty() && !Unchanged(path, listed))
                read.skipped = "changed while it was read";
            if (!read.skipped.empty()) {
                progress.skipped(path, read.skipped);
                ++summary.skipped;
                if (sink.documents > 0)
                    index->RemoveFile(path);
                if (known.count(path))
                    ++summary.removed;
            } else {
                index->SetFile(path, listed);
                ++(known.count(path) ? summary.updated : summary.added);
            }
            done += listed.size;
            progress.advanced(done, readBytes);
        }
        if (rebuild)
            index->BuildTextIndex();
        index->Flush();
        summary.documents = index->DocumentCount();
    }
    MakePrivate(generation.string());
    SyncTree(generation);

    // Put in use in one step: a new link renamed over the old one.
    const fs::path next = fs::path(dbFolder) / "current.new";
    fs::remove(next, error);
    fs::create_symlink(generation.filename(), next, error);
    if (error)
        throw std::runtime_error("cannot put the new index in use: " + error.message());
    fs::rename(next, fs::path(dbFolder) / CurrentLink, error);
    if (error)
        throw std::runtime_error("cannot put the new index in use: " + error.message());
    SyncFolder(dbFolder);
    return summary;
}

std::string SummaryLine(const TIndexSummary &summary)
{
    return "index: " + std::to_string(summary.documents) + " documents; files added " + std::to_string(summary.added) +
           ", updated " + std::to_string(summary.updated) + ", removed " + std::to_string(summary.removed) +
           ", skipped " + std::to_string(summary.skipped);
}
