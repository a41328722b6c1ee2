#pragma once
// The command line's commands: --add, --remove and --list, the kept
// sources edited and shown; the user's service on the port, when one
// runs, is told to read them.

#include "index/SourceList.h"

#include <string>
#include <vector>

// 0, or 1 when a source could not be added or removed.
int EditKeptSources(const std::string &db, const std::vector<TCorpusSource> &adds,
                    const std::vector<std::string> &removes, bool list, int port, const std::string &key);
