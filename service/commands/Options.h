#pragma once
// The command line's commands: the options the service is started with,
// read and checked; --help and --version answered.

#include "index/SourceList.h"

#include <string>
#include <vector>

struct TServiceOptions {
    int port = 0;                      // the program's built-in endpoint's unless given
    std::vector<TCorpusSource> corpus; // --corpus
    std::vector<TCorpusSource> adds;   // --add
    std::vector<std::string> removes;  // --remove
    bool list = false;
    std::string catalogueCommand; // --catalogue, --fetch or --fetch-stop
    std::string catalogueId;
    std::string db; // the default folder unless given
    bool indexOnly = false;
    bool words = true;
    bool open = false;
    int delayMs = 0;
    int idleExit = 0;
    int runChannel = -1; // an index run for the service that started this one
};

// Reads the options into options; -1 to go on, else the exit status: 0
// once --help or --version is answered, 2 for a bad option (said on
// standard error).
int ReadOptions(int argc, char *argv[], TServiceOptions &options);
