#pragma once
// One document as its kept words give it: the text they make (as searches
// read it, a space where whitespace was), where each word starts and ends,
// and a keyword's occurrences in it found as a count finds them (words
// whole, each place after the one before). What surrounds a keyword and
// the lines sorted by their context both read documents this way.

#include "words/WordsFile.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TWordOccurrence {
    std::size_t at = 0; // the keyword's bytes in the text
    std::size_t end = 0;
    std::size_t first = 0; // the words it starts and ends in
    std::size_t last = 0;
};

// Where a sequence of words around an occurrence runs: the words either
// side, nearest first, the rest of a word the keyword cuts into counting
// as the nearest.
inline constexpr std::size_t ContextWords = 3;

class TDocumentWords {
public:
    // Reads a document's words; form ids are the shard's.
    void Read(const TWordsFile &words, const std::vector<TKeptWord> &kept);

    std::string_view Text() const { return text_; }
    std::size_t Words() const { return starts_.size(); }
    std::size_t Start(std::size_t word) const { return starts_[word]; }
    std::size_t End(std::size_t word) const { return ends_[word]; }
    std::uint32_t Form(std::size_t word) const { return forms_[word]; }

    // The occurrences of a keyword normalised as the text is, in order.
    std::vector<TWordOccurrence> Occurrences(std::string_view form) const;

    // The words after (or before) an occurrence, nearest first, up to
    // ContextWords of them: the rest of a word it cuts into, then whole
    // words.
    std::vector<std::string_view> After(const TWordOccurrence &occurrence, const TWordsFile &words) const;
    std::vector<std::string_view> Before(const TWordOccurrence &occurrence, const TWordsFile &words) const;

private:
    std::string text_;
    std::vector<std::size_t> starts_;
    std::vector<std::size_t> ends_;
    std::vector<std::uint32_t> forms_;
};
