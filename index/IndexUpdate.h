#pragma once
// Keeping the index of a corpus up to date with its sources (folders, and
// files given themselves: a dump, an archive), so that a run that is
// killed at any moment leaves every source's index that was serving exactly
// as it was (Generations.h: each source's index in a folder of its own,
// in generations put in use in one step). A run plans each source
// (SourcePlan.h), then builds a new generation of each that changed
// (SourceRun.h): from a copy of the current one when most of the source,
// by size, is unchanged, else from nothing in shards.

#include "corpus/Document.h"
#include "index/Generations.h"
#include "index/IndexSet.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

struct TIndexSummary {
    long long documents = 0;
    long long added = 0;
    long long updated = 0;
    long long removed = 0;
    long long skipped = 0;
};

struct TIndexProgress {
    // How far the run is: bytes of the files read (as stored, compressed
    // or not) of all it has to read.
    std::function<void(long long done, long long total)> advanced;
    // A file, folder or line that was passed over, and why.
    std::function<void(const std::string &what, const std::string &why)> skipped;
    // Asked as the run goes: true stops it (UpdateIndex then throws
    // TIndexStopped), leaving every source's index in use as it was.
    std::function<bool()> stopping = [] { return false; };
    // A source's files start to be read (each source that changed, in turn).
    std::function<void(const std::string &source)> reading = [](const std::string &) {};
    // A source's new index has just been put in use, or a source's index
    // has gone: what serves the counts may open the indexes again.
    std::function<void(const std::string &source)> changed = [](const std::string &) {};
};

// An index run stopped as asked.
struct TIndexStopped : std::runtime_error {
    TIndexStopped() : std::runtime_error("stopped") {}
};

// Brings the index in dbFolder up to date with the sources: the files below
// the folders, and the files given themselves. New files are read, changed
// ones read again, removed ones dropped, unchanged ones not read at all; a
// source no longer given loses its index, one that is not there (a disk
// not mounted) keeps it, with a message. Reading runs on threads of its own beside the loading, and a
// source read whole is loaded in shards of about shardBytes of text, each
// one's text index built while the next loads. Throws std::runtime_error
// when the index cannot be written.
inline constexpr std::size_t DefaultShardBytes = 512 * 1024 * 1024;

// A source and how its plain text is made documents; a source given with
// another split than its index was made with is read again whole.
struct TCorpusSource {
    std::string path;
    TTextSplit split = TTextSplit::Whole;
    // A source this one takes the place of (a corpus's older release): its
    // index goes out of use in the step that puts this one's in use, so
    // that no count ever holds both.
    std::string replaces = {};
    // Whether its documents' words are cut after its index (false keeps it
    // without them: counts only).
    bool words = true;
};
TIndexSummary UpdateIndex(const std::string &dbFolder, const std::vector<TCorpusSource> &sources,
                          const TIndexProgress &progress, std::size_t shardBytes = DefaultShardBytes);
// Sources whose text is read whole.
TIndexSummary UpdateIndex(const std::string &dbFolder, const std::vector<std::string> &sources,
                          const TIndexProgress &progress, std::size_t shardBytes = DefaultShardBytes);

// One line: documents in the index and what the run did.
std::string SummaryLine(const TIndexSummary &summary);
