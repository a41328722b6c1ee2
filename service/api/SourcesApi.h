#pragma once
// The service's APIs: what the sources window and scripts ask and tell
// over HTTP with the owner's key.
//
// What the sources window asks the service and tells it, over HTTP with
// the owner's key:
//   GET  /hittally/sources          the sources and the index run, as JSON
//   POST /hittally/sources/add      {"path": …, "split": "whole"|"paragraph"|"line"}
//   POST /hittally/sources/remove   {"path": …}
//   POST /hittally/sources/words    {"path": …}: a source kept without its
//                                   words gets them, cut after its index
//   POST /hittally/sources/update   read what changed now
//   POST /hittally/sources/stop     stop the run going on
// Each source's status says "words": false where it is kept without its
// words. The status says "installed_documentation_only" when the service
// counts in nothing it was given: every source is one of the Japanese
// documentation folders the system installs (what a first start counts
// in), or there is no source at all (a system that installs none). A
// change answers the new
// status, or 400 (not JSON), 404 (no such
// source) or 409 (a source that cannot be added) with {"error": why}.

#include "service/http/ResultsService.h"
#include "service/runners/IndexRunner.h"
#include "service/search/ServedIndex.h"

#include <string>

inline constexpr const char *SourcesPath = "/hittally/sources";

// A fetched file or folder kept as a source (KeepSource), taking the place
// of an older release when replaces names one, and an index run started
// for it; why not, or empty.
std::string KeepFetchedSource(const std::string &dbFolder, TIndexRunner &runner, const std::string &path,
                              const std::string &split, const std::string &replaces = {});

void ServeSources(TResultsService &service, TIndexRunner &runner, TServedIndex &index, const std::string &dbFolder);
