/*
 * Turns a source path into a folder on disk and tracks which generation in that folder is in use.
 * SourceFolder picks the folder from a hash of the normalised path, NewGenerationName names a
 * generation in it, and PutInUse points the link at one, which CurrentGeneration later follows
 * back. All state lives on disk, in names, links and small files, so the functions share nothing
 * in memory. Generation names must sort as text in order of age, since RemoveLeftovers decides by
 * comparing them what to delete. Changes to an index folder belong under its lock, as
 * RemoveUnfinished shows.
 */
#include "index/Generations.h"

#include "system/PathText.h"
#include "system/RemoveTree.h"
#include "system/SwitchLink.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// 64-bit FNV-1a, for a source folder's name.
std::string HashName(const std::string &text, int salt)
{
    std::uint64_t hash = 14695981039346656037ULL;
    // Appended a piece at a time: GCC 12's optimiser misreads "\n" + a
    // string as copies that overlap.
    std::string salted = text;
    // Salt 0 adds nothing, so the first folder tried is named by the hash of the bare path.
    if (salt) {
        salted += '\n';
        salted += std::to_string(salt);
    }
    for (const unsigned char c : salted)
        hash = (hash ^ c) * 1099511628211ULL;
    // Sixteen hex digits and the closing zero. The name never holds a dot, which IndexedSources
    // relies on to tell it from a folder being removed.
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    return name;
}

} // namespace

// A folder that cannot be opened is passed over without an error. Syncing the folder is what makes
// a rename or a new entry in it last through a crash.
void SyncFolder(const fs::path &folder)
{
    if (const TFile open = TFile::OpenFolder(PathText(folder)); open.IsOpen())
        open.Sync();
}

void SyncTree(const fs::path &folder)
{
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(folder, error)) {
        if (entry.is_directory(error)) {
            SyncTree(entry.path());
            continue;
        }
        if (const TFile open = TFile::Open(PathText(entry.path()), TFile::ReadOnly); open.IsOpen())
            open.Sync();
    }
    // The folder comes after its contents, so its entries are synced only once the files and
    // subfolders they name have been.
    SyncFolder(folder);
}

std::string NewGenerationName()
{
    const auto stamp =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // The prefix, 20 digits and the closing zero take 25 characters. A 64-bit count has at most 19
    // digits, so the zero padding keeps the width fixed and text order equal to time order.
    char name[32];
    std::snprintf(name, sizeof name, "%s%020lld", GenerationPrefix, static_cast<long long>(stamp));
    return name;
}

void RemoveLeftovers(const fs::path &folder, const std::string &current)
{
    std::error_code error;
    const std::string currentName = current.empty() ? std::string() : PathText(PathOf(current).filename());
    std::vector<std::string> older;
    for (const auto &entry : fs::directory_iterator(folder, error)) {
        const std::string name = PathText(entry.path().filename());
        // A generation newer than the current one was never put in use. With no current one,
        // currentName is empty and every generation name sorts above it, so all of them go.
        if (name == "current.new" || (name.rfind(GenerationPrefix, 0) == 0 && name > currentName))
            RemoveTree(entry.path());
        else if (name.rfind(GenerationPrefix, 0) == 0 && name < currentName)
            older.push_back(name);
    }
    // With older generations 1, 2 and 3 the loop removes 1 and 2 and keeps 3. Writing i + 1 <
    // size, not i < size - 1, keeps an empty list from wrapping round.
    std::sort(older.begin(), older.end());
    for (std::size_t i = 0; i + 1 < older.size(); ++i)
        RemoveTree(folder / PathOf(older[i]));
}

void PutInUse(const fs::path &folder, const fs::path &generation)
{
    // The link holds only the generation's name, not its full path. CurrentGeneration joins it to
    // the source's folder again, so the index folder can be moved as a whole.
    const std::error_code error = SwitchLink(PathText(folder / CurrentLink), PathText(generation.filename()));
    if (error)
        throw std::runtime_error("cannot put the new index in use: " + error.message());
    SyncFolder(folder);
}

std::string ReadSmallFile(const fs::path &path)
{
    std::string text;
    std::ifstream in(path, std::ios::binary);
    char buffer[4096];
    // A last short read sets the fail state but still reports its bytes through gcount, so they
    // are appended before the next read yields 0. The size is tested before each read, so two full
    // blocks, 8192 bytes, are the most returned.
    while (text.size() < 8192 && in.read(buffer, sizeof buffer).gcount() > 0)
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
    return text;
}

TFileLock::TFileLock(const std::string &path, bool wait)
{
    TFile file = TFile::Open(path, TFile::ReadWrite | TFile::Create);
    // Only a held lock moves the file into file_. When another holder has it, the local file
    // closes on return and Held answers false, with no exception.
    const TFile::TLock lock = file.LockExclusive(wait);
    if (lock == TFile::TLock::Held)
        file_ = std::move(file);
    else if (lock == TFile::TLock::Failed)
        throw std::runtime_error("cannot lock " + path);
}

TFileLock::~TFileLock() = default;

void RemoveUnfinished(const std::string &dbFolder)
{
    // Does not wait: a run that holds the lock clears up for itself. The lock is kept until the
    // loop ends, so no run can start a generation while this one deletes.
    const TFileLock lock(dbFolder + "/lock", false);
    if (!lock.Held())
        return;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(PathOf(dbFolder) / SourcesFolder, error))
        if (entry.is_directory(error))
            RemoveLeftovers(entry.path(), CurrentGeneration(PathText(entry.path())));
}

void WriteWhole(const std::string &name, const std::string &text)
{
    const std::string temporary = name + ".new";
    std::ofstream file(PathOf(temporary), std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes what is still buffered, so the check after it also catches a write that
    // fails only then, such as on a full disk. Only a file that passed is renamed over the old
    // one.
    file.close();
    if (!file)
        throw std::runtime_error("cannot write " + temporary);
    std::error_code error;
    fs::rename(PathOf(temporary), PathOf(name), error);
    if (error)
        throw std::runtime_error("cannot write " + name + ": " + error.message());
}

std::string NormalSourcePath(const std::string &source)
{
    std::error_code error;
    // Works on the text alone: links are not followed and the path need not exist. "/a/b/../c/"
    // becomes "/a/c/" and then "/a/c", so both spellings hash to one folder.
    fs::path path = fs::absolute(PathOf(source), error).lexically_normal();
    // A folder named with a separator after it ("資料/") is the folder; a
    // root ("/", "C:\\") keeps its own.
    if (!path.has_filename() && path.has_relative_path())
        path = path.parent_path();
    return GenericPathText(path);
}

std::optional<TTextSplit> GenerationSplit(const fs::path &generation)
{
    const std::string name = ReadSmallFile(generation / SplitFile);
    // An absent or empty file means whole; only a name that ParseTextSplit refuses gives nothing.
    TTextSplit split = TTextSplit::Whole;
    if (!name.empty() && !ParseTextSplit(name, split))
        return std::nullopt;
    return split;
}

void RemoveSourceFolder(const fs::path &folder, const std::function<void()> &gone)
{
    std::error_code error;
    fs::path away = folder;
    // Appends to the name itself, giving a sibling such as "x.gone" rather than a folder inside.
    away += GoneSuffix;
    // One left by an earlier removal must go first, as a folder cannot be renamed over one that
    // still has entries.
    RemoveTree(away);
    fs::rename(folder, away, error);
    if (!error)
        SyncFolder(folder.parent_path());
    gone();
    RemoveTree(away);
}

fs::path LegacyLink(const std::string &dbFolder)
{
    // The link sits in dbFolder itself, so CurrentGeneration(dbFolder) reads it as it would a
    // source's.
    return PathOf(dbFolder) / CurrentLink;
}

fs::path ShardFolder(const fs::path &generation, std::size_t shard)
{
    return shard == 0 ? generation : generation / ("shard-" + std::to_string(shard));
}

void MakePrivate(const std::string &folder)
{
    std::error_code error;
    // The walk below does not visit its starting folder, so that is set here.
    fs::permissions(PathOf(folder), fs::perms::owner_all, error);
    for (fs::recursive_directory_iterator it(PathOf(folder), error), end; !error && it != end; it.increment(error)) {
        // Setting permissions follows a link and would change its target, which may lie elsewhere.
        if (it->is_symlink(error))
            continue;
        fs::permissions(it->path(),
                        it->is_directory(error) ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write,
                        error);
        // The loop also stops on error, so one entry that could not be changed must not end the
        // walk.
        error.clear();
    }
}

std::string SourceFolder(const std::string &dbFolder, const std::string &source)
{
    const std::string path = NormalSourcePath(source);
    const fs::path sources = PathOf(dbFolder) / SourcesFolder;
    // A folder named by the path's hash; another path with the same hash
    // (never seen in practice) takes the next free salt.
    for (int salt = 0;; ++salt) {
        const fs::path folder = sources / HashName(path, salt);
        std::error_code error;
        // Takes the first folder that is free or already names this path. The match is exact, so
        // the source file must hold the normalised path with no line break after it.
        if (!fs::exists(folder, error) || ReadSmallFile(folder / SourceFile) == path)
            return PathText(folder);
    }
}

TTextSplit SplitOfGeneration(const std::string &generation)
{
    return GenerationSplit(PathOf(generation)).value_or(TTextSplit::Whole);
}

std::string CurrentGeneration(const std::string &sourceFolder)
{
    const std::string target = LinkTarget(PathText(PathOf(sourceFolder) / CurrentLink));
    if (target.empty())
        return {};
    std::error_code error;
    const fs::path generation = PathOf(sourceFolder) / PathOf(target);
    // A link whose generation has no database counts as no index.
    return fs::exists(generation / "db", error) ? PathText(generation) : std::string();
}

std::vector<std::string> GenerationShards(const std::string &generation)
{
    std::vector<std::string> folders{generation};
    std::error_code error;
    // Stops at the first number without a database, so shards must be numbered without gaps: with
    // shard-1 and shard-3 only shard-1 is found.
    for (std::size_t shard = 1; fs::exists(ShardFolder(PathOf(generation), shard) / "db", error); ++shard)
        folders.push_back(PathText(ShardFolder(PathOf(generation), shard)));
    return folders;
}

std::vector<std::pair<std::string, std::string>> IndexedSources(const std::string &dbFolder)
{
    std::vector<std::pair<std::string, std::string>> sources;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(PathOf(dbFolder) / SourcesFolder, error)) {
        const std::string name = PathText(entry.path().filename());
        if (name.find('.') != std::string::npos)
            continue; // one on its way out
        const std::string generation = CurrentGeneration(PathText(entry.path()));
        const std::string path = ReadSmallFile(entry.path() / SourceFile);
        if (!generation.empty() && !path.empty())
            sources.emplace_back(path, generation);
    }
    // The old single index counts only while no source has one of its own, so the two are never
    // listed together.
    if (sources.empty()) {
        const std::string legacy = CurrentGeneration(dbFolder);
        if (!legacy.empty())
            sources.emplace_back(std::string(), legacy);
    }
    std::sort(sources.begin(), sources.end());
    return sources;
}
