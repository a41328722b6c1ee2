#pragma once
// Every place where a keyword's terms occur in a document, each with the
// text around it: the lines a concordance shows, the term in the middle.
// Terms are found as the index finds them: text and terms normalised alike
// (NFKC with case folding), a run of Latin letters or of digits only as a
// whole word.

#include <cstddef>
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

// The occurrences of the terms in text (UTF-8; anything else is read as
// U+FFFD), with at most limit lines. Time and memory grow with the text's
// length (about 40 bytes a character): callers hand over a bounded part.
TConcordance FindConcordance(std::string_view text, const std::vector<std::string> &terms, std::size_t limit);
