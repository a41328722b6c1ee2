#pragma once
// Where a keyword occurs in a document, found from its kept words without
// making the document's text: only a word that the keyword can start in
// (one holding it, or ending with the start of it) is looked at, and the
// places are those a count finds in the text the words make (words whole,
// each place after the one before). What a word can start is worked out
// once per entry of the shard, when first met. The lists of what surrounds
// a common keyword read most of a corpus this way.

#include "words/DocumentWords.h"
#include "words/WordsFile.h"

#include <cstdint>
#include <string>
#include <vector>

// A place, by the words it starts and ends in and its bytes in them.
struct TKeywordPlace {
    std::size_t first = 0;
    std::size_t last = 0;
    std::size_t startInFirst = 0; // bytes of the first word before it
    std::size_t endInLast = 0;    // bytes of the last word up to its end
};

class TKeywordPlaces {
public:
    // form: the keyword normalised as the text is, one term; words must
    // outlive this.
    TKeywordPlaces(const TWordsFile &words, std::string form);

    // The places in a document of the shard, in order.
    void Find(const std::vector<TKeptWord> &kept, std::vector<TKeywordPlace> &places);

private:
    bool MayStart(std::uint32_t entry);
    // Whether the keyword lies in the words from word at byte offset on,
    // within the document; sets where it ends.
    bool MatchesAt(const std::vector<TKeptWord> &kept, std::size_t word, std::size_t offset,
                   TKeywordPlace &place) const;
    bool CutsAWordAt(const std::vector<TKeptWord> &kept, const TKeywordPlace &place) const;
    std::string_view FormText(std::uint32_t entry) const { return words_.Form(words_.FormOf(entry)); }

    const TWordsFile &words_;
    std::string form_;
    // A keyword whose letters or digits must not run on into the text's.
    bool checksEdges_;
    // A keyword holding a space (a few characters normalise to one) can
    // span whitespace; its places are found in the text the words make.
    bool spans_;
    TDocumentWords document_;
    // Per entry: 0 not yet known, 1 the keyword cannot start in it, 2 it can.
    std::vector<std::uint8_t> mayStart_;
    mutable std::string local_;
};
