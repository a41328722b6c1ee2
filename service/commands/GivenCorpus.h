#pragma once
// The command line's commands: the corpus a start is given, the folders
// and files of --corpus or, with no index and no kept sources yet, the
// Japanese documentation installed here (where the system installs any),
// brought up to date before the index is served.

#include "index/SourceList.h"

#include <string>
#include <vector>

// Brings the index in db up to date with corpus (the folders of
// documentation that are there put in it where it is empty and nothing is
// indexed or kept). With nothing to build an index from, says so on
// standard error and leaves the index empty, to be served as it is.
void IndexGivenCorpus(const std::string &db, std::vector<TCorpusSource> &corpus, bool sourcesKept,
                      const std::vector<std::string> &documentation);
