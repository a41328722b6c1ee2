#pragma once
// The command line's commands: the service itself, serving the index in
// the folder with every page and API on the port until it is stopped or,
// with --idle-exit, nobody asks; the kept sources brought up to date and
// the words cut beside the counting, fetches run beside it.

#include "service/commands/Options.h"

#include <string>

// updateKept: the kept sources are brought up to date once it serves;
// corpusGiven: the index was just made from a corpus, whose words follow.
int ServeIndex(const TServiceOptions &options, const std::string &key, bool updateKept, bool corpusGiven);
