#pragma once
// The words pass: after the string index, the words of every document of
// every source in use are cut and kept beside its shard, so that counts are
// served at once and the lists of what surrounds a keyword follow. A shard
// whose words are kept whole is passed over, so a stopped pass goes on
// where it stopped, a shard at a time; the analyser runs on every core.

#include "words/WordCutter.h"

#include <functional>
#include <string>

struct TWordsProgress {
    long long doneDocuments = 0;
    long long totalDocuments = 0; // of the shards that need their words
    std::string source;           // the one being read
};

// Cuts the words of the shards below dbFolder that have none kept (but
// those of sources kept without words), with
// the dictionary in its folder (loaded only when there is something to
// cut). progress is called now and then; when it returns false the pass
// stops (what is whole stays). Returns whether every shard's words are
// kept. Throws std::runtime_error when a shard cannot be read or written
// or the dictionary cannot be loaded.
bool CutWords(const std::string &dbFolder, const std::function<bool(const TWordsProgress &)> &progress,
              unsigned threads = 0, const std::string &dictionary = InstalledUniDicFolder());

// Whether every shard in use below dbFolder has its words kept (true when
// there is none; a source kept without words needs none).
bool WordsKept(const std::string &dbFolder);
