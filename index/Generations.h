#pragma once
// Where the index of each source lives, and how a new index of it is put
// in use in one step. Each source has an index of its own in a folder of
// dbFolder's "sources" folder, so adding, updating or removing one source
// never reads or copies another's. A source's folder names the source in
// a file "source" and holds generations (gen-…) with a link "current" to
// the one in use; a generation holds one or more shards (its own database,
// and shard-1, shard-2, … beside it), searched as one. A new generation is
// put in use once it is complete and on disk, by moving the link over in
// one step; what an interrupted run left is thrown away by the next.

#include "corpus/Document.h"

#include "system/File.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

inline constexpr const char *CurrentLink = "current";
inline constexpr const char *GenerationPrefix = "gen-";
inline constexpr const char *SourcesFolder = "sources";
inline constexpr const char *SourceFile = "source";
// In a generation: how its plain text was split, when not whole. Kept
// with the generation, so that the link to it moves with it in one step.
inline constexpr const char *SplitFile = "split";
inline constexpr const char *GoneSuffix = ".gone";

// Throws away what a killed run left in the index folder, unless a run
// holds the folder (it does so itself).
void RemoveUnfinished(const std::string &dbFolder);

// Makes the folder and everything in it the user's alone: folders 0700,
// files 0600.
void MakePrivate(const std::string &folder);

// The folder that keeps the index of a source (which need not exist).
std::string SourceFolder(const std::string &dbFolder, const std::string &source);

// An exclusive lock on a file (made when missing), held while the object
// lives; throws std::runtime_error when it cannot be taken. Not waiting,
// a lock another holds is not taken (Held says so).
class TFileLock {
public:
    explicit TFileLock(const std::string &path, bool wait = true);
    ~TFileLock();
    bool Held() const { return file_.IsOpen(); }
    TFileLock(const TFileLock &) = delete;
    TFileLock &operator=(const TFileLock &) = delete;

private:
    TFile file_;
};

// Writes a file whole or not at all: under a temporary name, then renamed
// over it. Throws std::runtime_error when it cannot.
void WriteWhole(const std::string &name, const std::string &text);

// The start of a small file (at most 8 KB or so), or empty when it cannot
// be read.
std::string ReadSmallFile(const std::filesystem::path &path);

// A source's path as the index keeps it: absolute, normal, without a
// trailing slash.
std::string NormalSourcePath(const std::string &source);

// How a generation's plain text was split.
TTextSplit SplitOfGeneration(const std::string &generation);
// The same, or nothing when that cannot be told (its files are then read
// again).
std::optional<TTextSplit> GenerationSplit(const std::filesystem::path &generation);

// The folder of the generation in use in a source's folder, or empty when
// there is none.
std::string CurrentGeneration(const std::string &sourceFolder);

// The folders of a generation's shards, the generation's own first.
std::vector<std::string> GenerationShards(const std::string &generation);
// The folder of a generation's shard: the first is the generation's own.
std::filesystem::path ShardFolder(const std::filesystem::path &generation, std::size_t shard);

// Every source with an index in use, as (source path, generation folder),
// sorted by path. An index made before there were sources is one source
// with an empty path.
std::vector<std::pair<std::string, std::string>> IndexedSources(const std::string &dbFolder);

// A new generation's name: names sort by age (a fixed-width time stamp).
std::string NewGenerationName();

// Drops what an interrupted run left behind in a source's folder, and
// generations older than the one before the current (a service started
// before the last run may still be reading that one).
void RemoveLeftovers(const std::filesystem::path &folder, const std::string &current);

// Puts a generation in use in one step: a new link renamed over the old one.
void PutInUse(const std::filesystem::path &folder, const std::filesystem::path &generation);

// Takes a source's folder out of use in one step, then removes it. Once it
// is out of use, and before its files go, gone is called: what serves the
// counts stops using them first.
void RemoveSourceFolder(
    const std::filesystem::path &folder, const std::function<void()> &gone = [] {});

// The index of the single-index layout, served until the first run that
// knows its sources.
std::filesystem::path LegacyLink(const std::string &dbFolder);

// Puts a folder's entries, and a whole tree's files, on disk.
void SyncFolder(const std::filesystem::path &folder);
void SyncTree(const std::filesystem::path &folder);
