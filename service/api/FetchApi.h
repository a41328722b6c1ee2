#pragma once
// The service's APIs: what the sources window and scripts ask and tell
// over HTTP with the owner's key.
//
// What the sources window and scripts ask of the fetches, over HTTP with
// the owner's key:
//   GET  /hittally/catalogue     the corpora that can be fetched, each with its fetch's state
//   GET  /hittally/fetch         the fetches and how far each has come
//   POST /hittally/fetch         {"id": …} fetch the entry (after the one going on)
//   POST /hittally/fetch/stop    {"id": …} stop its fetch, keeping the bytes fetched
//   POST /hittally/fetch/check   look for newer releases of the fetched wikis now
// A fetch with a newer release published says so ("newer": its date);
// fetching it again fetches that release, which then takes the older
// one's place.
// A change answers the fetches, or 400 (not JSON) or 404 (no such entry,
// nothing to stop) with {"error": why}.

#include "service/http/ResultsService.h"
#include "service/runners/FetchRunner.h"

inline constexpr const char *CataloguePath = "/hittally/catalogue";
inline constexpr const char *FetchPath = "/hittally/fetch";

void ServeFetches(TResultsService &service, TFetchRunner &fetcher);
