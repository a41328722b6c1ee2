#pragma once
// What fetching a catalogue entry takes: the files of its current release
// (a wiki's newest complete dump, found through its status; a file at its
// address) and where they go in the entry's folder, and the source they
// make once every one of them is whole and checked.

#include "fetch/Catalogue.h"
#include "fetch/Download.h"

#include <string>
#include <vector>

struct TFetchPlan {
    std::string release;                // the dump's date; the file's name for a single file
    std::vector<TDownloadTarget> files; // in the entry's folder
    std::string sourcePath;             // the file or folder to count in once they are whole
    long long bytes = 0;                // the files' sizes added up, where known
    // A library's many small files: a pause of at least this long before
    // each request, and a file its server does not have passed over
    // rather than the end of the fetch.
    int pauseMs = 0;
    bool passOverMissing = false;
};

struct TFetchPlanning {
    TFetchPlan plan;
    std::string error; // why there is none, in words
};

// The plan for the entry, its files going below folder. A wiki's dated
// folders are tried newest first, a few of them, until one whose job is
// done.
TFetchPlanning PlanFetch(const TCatalogueEntry &entry, const std::string &folder, const TDownloadOptions &options);

// How many of a wiki's newest dated folders are looked at.
inline constexpr int DumpDatesTried = 4;

// The pause between two requests to a library of many small files, which
// asks to be fetched from one request at a time.
inline constexpr int PolitePauseMs = 1000;
