#pragma once
// The command line's commands: the words of the sources in use cut after
// their index, by the index-only run on a terminal and by the serving
// service beside its counting.

#include "service/runners/IndexRunner.h"

#include <atomic>
#include <string>

// Cuts the words of the sources in use, after their index; going false
// stops it (what is whole stays). tell: the progress on stderr; runner,
// when given, tells it in the status and may stop it.
void CutWordsOf(const std::string &db, const std::atomic<bool> &going, bool tell, TIndexRunner *runner = nullptr);
