#pragma once
// The sources a user has chosen to count in, kept beside their index
// ("sources.json" in the index folder), so that every start of the service
// serves them and the command line and the sources window edit the same
// list. Edits are made under a lock and written whole.

#include "index/IndexUpdate.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The list, or nothing when none has been kept yet (the service then
// serves what its index holds, or the default corpus).
std::optional<std::vector<TCorpusSource>> LoadSourceList(const std::string &dbFolder);

// The list as kept, or, when none is kept yet, the sources the index holds
// (an index made with --corpus, or of the default corpus).
std::vector<TCorpusSource> KeptSources(const std::string &dbFolder);

// Why a source cannot be added to the list (a reason in words), or empty
// when it can. The path is taken as an absolute one.
std::string SourceRefusal(const std::string &dbFolder, const std::vector<TCorpusSource> &list, const std::string &path);

// Changes the list under its lock: edit is given the list as kept (made
// from the sources the index holds when there is none yet) and answers
// empty to keep its changes, or why it made none. Throws
// std::runtime_error when the list cannot be written.
std::string EditSourceList(const std::string &dbFolder,
                           const std::function<std::string(std::vector<TCorpusSource> &list)> &edit);

// Adds a source to the list, or says why it cannot be (SourceRefusal).
std::string AddSource(const std::string &dbFolder, const TCorpusSource &source);
// Keeps a source in the list: added, or its split (and what it replaces)
// brought to the one given when it is kept already; a source it replaces
// leaves the list in the same edit. Why not (SourceRefusal), or empty.
std::string KeepSource(const std::string &dbFolder, const TCorpusSource &source);
// Takes a source out of the list, or says "not a source".
std::string RemoveSource(const std::string &dbFolder, const std::string &path);
