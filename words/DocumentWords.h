#pragma once
// One document as its kept words give it: the text they make (as searches
// read it, a space where whitespace was), where each word starts and ends,
// and a keyword's occurrences in it found as a count finds them (words
// whole, each place after the one before). What surrounds a keyword and
// the lines sorted by their context both read documents this way.

#include "words/WordsFile.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TWordOccurrence {
    std::size_t at = 0; // the keyword's bytes in the text
    std::size_t end = 0;
    std::size_t first = 0; // the words it starts and ends in
    std::size_t last = 0;
};

// How many words either side of an occurrence its context holds (the rest
// of a word the keyword cuts into counting as the nearest).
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

// The words either side of an occurrence, nearest first (as After and
// Before give them), empty past the document's ends.
struct TLineContext {
    std::array<std::string, ContextWords> after;
    std::array<std::string, ContextWords> before;
};

// The context of each occurrence of a keyword (normalised) in a document,
// in order, from its kept words; none when they do not read.
std::optional<std::vector<TLineContext>> LineContexts(const TWordsFile &words, long long id, std::string_view form);

// Lines sorted by the context word at a place: the position'th word to
// the right or to the left, then the words beyond it, then as they were.
struct TContextSort {
    bool right = true;
    std::size_t position = 1; // 1 to ContextWords
};
// "R1" to "R3", "L1" to "L3"; nothing for anything else.
std::optional<TContextSort> ReadContextSort(std::string_view text);
std::string ContextSortName(const TContextSort &sort);
// The order of the lines sorted so: indexes into contexts.
std::vector<std::size_t> SortedByContext(const std::vector<TLineContext> &contexts, const TContextSort &sort);
