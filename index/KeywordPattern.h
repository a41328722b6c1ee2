#pragma once
// A keyword's plan (KeywordPlan.h) looked up in one shard: each place a
// token must take becomes a slot of the tokens the shard holds there (or a
// symbol's list of places), each run of kana and kanji thinned to the
// chain of its rarest bigrams. A pattern with no slots: no document of the
// shard holds the keyword.

#include "index/FirstLists.h"
#include "index/GroongaDatabase.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct TPatternSlot {
    std::size_t term = 0;    // which of the keyword's terms
    unsigned int offset = 0; // position after the term's first token
    std::vector<grn_id> ids; // any of these tokens
    // or, for a symbol at the term's end, the places any token starting
    // with it takes
    const TFirstLists::TList *list = nullptr;
};

struct TPattern {
    std::optional<char32_t> character; // a keyword of one such character
    std::vector<TPatternSlot> slots;   // none: no document holds the keyword
    std::size_t terms = 0;
    std::vector<unsigned int> positions; // each term's, as its plan says
    // One token that cannot overlap itself (a word, or a bigram of two
    // different characters) is the whole term: it occurs as many times as
    // its postings say, without reading where.
    bool tallied = false;
    bool walkable = true; // false: a character too common to walk its tokens
};

// The most tokens one slot, and all of a keyword's, may stand for before a
// search does better.
inline constexpr std::size_t MaxSlotTokens = 4096;
inline constexpr std::size_t MaxPatternTokens = 16384;

// The pattern of a keyword's terms in the shard, or nothing when a search
// has to count it. firsts: the shard's symbol lists, if it has them;
// everyCharacter: its text index is made as now.
std::optional<TPattern> LookUpPattern(TGroongaDatabase &database, const TFirstLists *firsts, bool everyCharacter,
                                      const std::vector<std::string> &keywordTerms);
