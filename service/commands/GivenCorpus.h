#pragma once
// The command line's commands: the corpus a start is given, the folders
// and files of --corpus or, with no index and no kept sources yet, the
// Japanese documentation installed here, brought up to date before the
// index is served.

#include "index/SourceList.h"

#include <string>
#include <vector>

// Brings the index in db up to date with corpus (the installed
// documentation put in it where it is empty and nothing is indexed or
// kept); false, said on standard error, when there is nothing to build
// an index from.
bool IndexGivenCorpus(const std::string &db, std::vector<TCorpusSource> &corpus, bool sourcesKept);
