#pragma once
// One document as its kept words give it: the text they make (as searches
// read it, a space where whitespace was), where each word starts and ends,
// and a keyword's occurrences in it found as a count finds them (words
// whole, each place after the one before). What surrounds a keyword and
// the lines sorted by their context both read documents this way.

#include "words/WordsFile.h"

#include <array>
#include <cstdint>
#include <memory>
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

// One side of a line's context as its lines sort by it: every word from
// the nearest on to the document's end (or start), as SortableWords
// encodes them, cut a bounded length past the ContextWords'th; and where
// those words are in the document, to read past the cut.
struct TContextRun {
    std::string key;
    bool cut = false;       // words past the key
    long long word = -1;    // the word the first is (or is the rest of); none before 0 or past the end
    std::uint32_t trim = 0; // bytes of it the keyword holds: its first (to the right) or last (to the left)
};

// The words either side of an occurrence, nearest first (as After and
// Before give them), empty past the document's ends; and to sort by,
// every word beyond them.
struct TLineContext {
    std::array<std::string, ContextWords> after;
    std::array<std::string, ContextWords> before;
    TContextRun afterRun;
    TContextRun beforeRun;
    std::shared_ptr<const TWordsFile> words; // the document's shard, to read a run past its cut
    long long id = 0;
};

// The context of each occurrence of a keyword (normalised) in a document,
// in order, from its kept words; none when they do not read.
std::optional<std::vector<TLineContext>> LineContexts(const std::shared_ptr<const TWordsFile> &words, long long id,
                                                      std::string_view form);

// Lines sorted by the context word at a place: the position'th word to
// the right or to the left, then the words beyond it word by word to the
// document's end (or start), then as they were.
struct TContextSort {
    bool right = true;
    std::size_t position = 1; // 1 to ContextWords
};
// "R1" to "R3", "L1" to "L3"; nothing for anything else.
std::optional<TContextSort> ReadContextSort(std::string_view text);
std::string ContextSortName(const TContextSort &sort);

// Words as bytes that compare as the words do, one word after another
// (the shorter first where one is the start of the other): each word's
// bytes, those below 0x03 as two, then 0x01, below any of them.
void AppendSortable(std::string &key, std::string_view word);

// What a line sorts by for one sort: the words from the chosen one on, as
// AppendSortable encodes them, at most ContextKeyBytes of them; a key that
// was cut is read on from the kept words when it ties with another.
inline constexpr std::size_t ContextKeyBytes = 256;
struct TContextKey {
    std::string key;
    bool cut = false;
    bool right = true;
    std::shared_ptr<const TWordsFile> words;
    long long id = 0;
    long long word = -1;
    std::uint32_t trim = 0;
};
TContextKey ContextKeyOf(const TLineContext &context, const TContextSort &sort);

// The order of the lines sorted so: indexes into contexts (or keys), ties
// in the order they came in.
std::vector<std::size_t> SortedByContext(const std::vector<TLineContext> &contexts, const TContextSort &sort);
std::vector<std::size_t> SortedByKeys(const std::vector<TContextKey> &keys);
