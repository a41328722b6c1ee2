#pragma once
// What an index run does to each source: its files now (listed with their
// times and sizes) against what its index holds, so that new files are
// read, changed ones read again, removed ones dropped and unchanged ones
// not read at all.

#include "index/IndexUpdate.h"
#include "index/SearchIndex.h"
#include "index/SkippedFiles.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

// What a run does to one source.
struct TSourcePlan {
    std::string path;
    TTextSplit split = TTextSplit::Whole;
    std::filesystem::path folder;
    std::string current;            // the generation in use, or empty
    std::filesystem::path replaced; // the folder of a source this one takes the place of, or empty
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

// The plan of each source given: a source that is not there keeps its
// index (with a message), and one inside another is passed over.
std::vector<TSourcePlan> PlanSources(const std::string &dbFolder, const std::vector<TCorpusSource> &sources,
                                     const TIndexProgress &progress);

// Whether the file is still as it was listed: one that changes or goes
// while it is read is read again by the next run.
bool StillAsListed(const std::string &path, const TIndexedFile &listed);

// Names again the files a source passed over before and that have not
// changed since (they are not read again).
void NamePassedOver(const TSourcePlan &plan, const TIndexProgress &progress, TIndexSummary &summary);
