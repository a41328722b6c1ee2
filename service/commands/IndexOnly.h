#pragma once
// The command line's commands: --index-only, the kept sources brought up
// to date (where no --corpus was given) and the words of the documents cut
// after their index, then the program ends.

#include "index/SourceList.h"

#include <string>
#include <vector>

// kept: the sources to bring up to date first, or none.
int IndexOnly(const std::string &db, const std::vector<TCorpusSource> *kept, bool words);
