#pragma once
// The walk of a keyword's pattern over a shard's postings: the documents
// that hold every slot are found by walking the slots' postings side by
// side in document order, and of those only the ones where each term's
// slots stand at their offsets from a common start count. A term ending in
// a union of many tokens after a much rarer rest is found in two steps:
// the rest's places first, then each token of the union read once against
// them.

#include "index/GroongaDatabase.h"
#include "index/KeywordPattern.h"

#include <cstddef>
#include <vector>

// How many documents of the shard hold the pattern (which has slots and a
// text index to walk), with the ids of limit of them from the start'th on
// into ids.
long long PatternDocuments(TGroongaDatabase &database, const TPattern &pattern, long long start, std::size_t limit,
                           std::vector<grn_id> &ids);

// How many times the pattern's one term occurs in the shard's documents,
// left to right, each place at least the term's positions after the one
// before, with how many documents hold it into documents.
long long PatternOccurrences(TGroongaDatabase &database, const TPattern &pattern, long long &documents);
