#pragma once
// A shard's symbol lists (FirstLists.h) made from its text index: for each
// symbol that starts UnionTokens tokens or more, the postings of those
// tokens merged into one list of documents and places.

#include "index/GroongaDatabase.h"

#include <string>

// Writes the lists of the shard's text index to the file at path, in
// place of what was there; throws std::runtime_error when it cannot.
void WriteShardFirstLists(TGroongaDatabase &database, const std::string &path);
