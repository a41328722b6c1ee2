#pragma once
// A term counted by lemma in one shard's lemma index: the documents that
// hold its lemmas in a row (one word after another with no whitespace
// between), its occurrences left to right, each after the one before, and
// the forms they stand in. A term of one word is read straight from the
// index's figures; a longer one by walking together the fewest lists that
// cover its lemmas: theirs, or their pairs' where common lemmas stand
// together.

#include "words/LemmaIndex.h"

#include <map>
#include <string>
#include <vector>

struct TLemmaTerm {
    std::string form;                // the term as normalised
    std::vector<std::string> lemmas; // its words' lemmas, in order
};

// One shard's part of a count: documents, occurrences (for one term) and
// the forms found (for one term).
struct TLemmaShardCount {
    long long documents = 0;
    long long occurrences = 0;
    std::map<std::string, long long> forms;
};
TLemmaShardCount CountInShard(const TLemmaIndex &index, const std::vector<TLemmaTerm> &terms);
