#pragma once
// Every place where a keyword's terms occur in a document, each with the
// text around it: the lines a concordance shows, the term in the middle.
// Terms are found as the index finds them: text and terms normalised alike
// (NFKC, then lower case), words whole (see text/WordCharacters.h).

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

struct TConcordanceLine {
    std::string before; // UTF-8, line breaks as spaces
    std::string match;  // the text as the document has it
    std::string after;
};

struct TConcordance {
    std::vector<TConcordanceLine> lines; // in the document's order, at most the limit asked for
    long long occurrences = 0;           // all of them, listed or not
};

// Characters of context either side of a match.
inline constexpr std::size_t ConcordanceContext = 40;

// Text as terms are found in it: NFKC, then lower case, broken UTF-8 as
// U+FFFD; empty when it cannot be normalised.
std::string NormalizedText(std::string_view text);

// The occurrences of the terms in text (UTF-8; anything else is read as
// U+FFFD), with at most limit lines. Time and memory grow with the text's
// length (about 40 bytes a character): callers hand over a bounded part.
TConcordance FindConcordance(std::string_view text, const std::vector<std::string> &terms, std::size_t limit);

// Every occurrence of the terms in a text of any length, one line at a
// time, in the document's order, as FindConcordance finds them: the text
// is read a window at a time, so that memory stays bounded however long
// the text and however many its occurrences.
class TOccurrenceReader {
public:
    // Bytes of text read at a time, beside what is read either side of
    // them for context.
    static constexpr std::size_t WindowBytes = 64 * 1024;

    // window: bytes read at a time (tests read small texts in many).
    TOccurrenceReader(std::string text, const std::vector<std::string> &terms, std::size_t window = WindowBytes);
    // The next occurrence's line; false once there is none.
    bool Next(TConcordanceLine &line);

private:
    std::string source_; // well formed
    std::vector<std::string> terms_;
    std::size_t window_;
    std::size_t pad_ = 0;       // characters read either side of a window
    std::size_t next_ = 0;      // where the next window starts
    std::size_t coveredTo_ = 0; // the last occurrence's end: one that overlaps it is not another
    std::deque<TConcordanceLine> pending_;
};
