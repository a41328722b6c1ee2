#include "index/Generations.h"

#include "system/SwitchLink.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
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
    if (salt) {
        salted += '\n';
        salted += std::to_string(salt);
    }
    for (const unsigned char c : salted)
        hash = (hash ^ c) * 1099511628211ULL;
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    return name;
}

} // namespace

void SyncFolder(const fs::path &folder)
{
    if (const TFile open = TFile::OpenFolder(folder.string()); open.IsOpen())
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
        if (const TFile open = TFile::Open(entry.path().string(), TFile::ReadOnly); open.IsOpen())
            open.Sync();
    }
    SyncFolder(folder);
}

std::string NewGenerationName()
{
    const auto stamp =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    char name[32];
    std::snprintf(name, sizeof name, "%s%020lld", GenerationPrefix, static_cast<long long>(stamp));
    return name;
}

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

void PutInUse(const fs::path &folder, const fs::path &generation)
{
    const std::error_code error = SwitchLink((folder / CurrentLink).string(), generation.filename().string());
    if (error)
        throw std::runtime_error("cannot put the new index in use: " + error.message());
    SyncFolder(folder);
}

std::string ReadSmallFile(const fs::path &path)
{
    std::string text;
    if (FILE *file = std::fopen(path.string().c_str(), "rb")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() < 8192;)
            text.append(buffer, n);
        std::fclose(file);
    }
    return text;
}

TFileLock::TFileLock(const std::string &path, bool wait)
{
    TFile file = TFile::Open(path, TFile::ReadWrite | TFile::Create);
    const TFile::TLock lock = file.LockExclusive(wait);
    if (lock == TFile::TLock::Held)
        file_ = std::move(file);
    else if (lock == TFile::TLock::Failed)
        throw std::runtime_error("cannot lock " + path);
}

TFileLock::~TFileLock() = default;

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
    FILE *file = std::fopen(temporary.string().c_str(), "wb");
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

std::optional<TTextSplit> GenerationSplit(const fs::path &generation)
{
    const std::string name = ReadSmallFile(generation / SplitFile);
    TTextSplit split = TTextSplit::Whole;
    if (!name.empty() && !ParseTextSplit(name, split))
        return std::nullopt;
    return split;
}

void RemoveSourceFolder(const fs::path &folder, const std::function<void()> &gone)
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

fs::path LegacyLink(const std::string &dbFolder)
{
    return fs::path(dbFolder) / CurrentLink;
}

fs::path ShardFolder(const fs::path &generation, std::size_t shard)
{
    return shard == 0 ? generation : generation / ("shard-" + std::to_string(shard));
}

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
    const std::string target = LinkTarget((fs::path(sourceFolder) / CurrentLink).string());
    if (target.empty())
        return {};
    std::error_code error;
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
