#pragma once
// Keeping an index up to date with the folders of a corpus, so that a run
// that is killed at any moment leaves the index that was serving exactly as
// it was. The index folder holds generations (gen-…) and a link "current"
// to the one in use: a run that changes anything works on a copy of the
// current generation and, once it is complete and on disk, moves the link
// over in one step. The next run throws away what an interrupted one left.

#include "index/SearchIndex.h"

#include <functional>
#include <memory>
#include <string>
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
};

// Brings the index in dbFolder up to date with the corpus: the files below
// the folders, and files given themselves (a dump, an archive). New files
// are read, changed ones read again, removed ones dropped, unchanged ones
// not read at all. A folder or file that does not exist is passed over
// with a message. Throws std::runtime_error when the index cannot be
// written.
TIndexSummary UpdateIndex(const std::string &dbFolder, const std::vector<std::string> &corpusFolders,
                          const TIndexProgress &progress);

// Makes the folder and everything in it the user's alone: folders 0700,
// files 0600.
void MakePrivate(const std::string &folder);

// The folder of the generation in use, or empty when there is none.
std::string CurrentGeneration(const std::string &dbFolder);

// The index in use, opened for searching; throws when there is none.
std::unique_ptr<TSearchIndex> OpenCurrentIndex(const std::string &dbFolder);

// One line: documents in the index and what the run did.
std::string SummaryLine(const TIndexSummary &summary);
