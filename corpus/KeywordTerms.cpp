/*
 * Splits a keyword into its terms in one pass over the bytes; runs of separators give no empty
 * terms, and a blank keyword gives none.
 */
#include "corpus/KeywordTerms.h"

#include <string_view>

std::vector<std::string> KeywordTerms(const std::string &keyword)
{
    static constexpr std::string_view FullWidthSpace = "\xE3\x80\x80";
    std::vector<std::string> terms;
    std::string term;
    const auto endTerm = [&] {
        if (!term.empty())
            terms.push_back(std::move(term));
        term.clear();
    };
    for (std::size_t i = 0; i < keyword.size();) {
        const char c = keyword[i];
        // All three bytes are compared, since other characters, kana among them, also begin with
        // 0xE3.
        if (std::string_view(keyword).substr(i, FullWidthSpace.size()) == FullWidthSpace) {
            endTerm();
            i += FullWidthSpace.size();
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            endTerm();
            ++i;
        } else {
            term += keyword[i++];
        }
    }
    endTerm();
    return terms;
}
