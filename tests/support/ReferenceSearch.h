#pragma once
// Counting by brute force what the search index counts, for comparison:
// text and terms normalised alike (NFKC, then lower case), a term found as
// a substring, except that a term starting or ending with a word character
// must not cut into a longer word (words match whole: "ls" is not in
// "tools", "12" not in "123", "café" not in "cafés"), words as every path
// of the program defines them.

#include "text/WordCharacters.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <string>
#include <vector>

namespace reference {

inline std::u32string Normalized(const std::string &utf8)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfkc = icu::Normalizer2::getNFKCInstance(status);
    icu::UnicodeString text = nfkc->normalize(icu::UnicodeString::fromUTF8(utf8), status);
    text.toLower(icu::Locale::getRoot());
    std::u32string out(static_cast<std::size_t>(text.countChar32()), U'\0');
    UErrorCode status2 = U_ZERO_ERROR;
    text.toUTF32(reinterpret_cast<UChar32 *>(out.data()), static_cast<int32_t>(out.size()), status2);
    return out;
}

using TKind = TWordClass;

inline TKind KindOf(char32_t c)
{
    return WordClassOf(c);
}

// Where the text holds the term from from on, or npos.
inline std::size_t Find(const std::u32string &text, const std::u32string &term, std::size_t from)
{
    for (std::size_t at = text.find(term, from); at != std::u32string::npos; at = text.find(term, at + 1)) {
        const TKind first = KindOf(term.front());
        const TKind last = KindOf(term.back());
        const bool cutsBefore = first != TKind::None && at > 0 && KindOf(text[at - 1]) == first;
        const std::size_t end = at + term.size();
        const bool cutsAfter = last != TKind::None && end < text.size() && KindOf(text[end]) == last;
        if (!cutsBefore && !cutsAfter)
            return at;
    }
    return std::u32string::npos;
}

inline bool Contains(const std::u32string &text, const std::u32string &term)
{
    return Find(text, term, 0) != std::u32string::npos;
}

// How many times the texts hold a term, left to right, each place after
// the one before.
inline long long Occurrences(const std::vector<std::u32string> &texts, const std::string &term)
{
    const std::u32string normalized = Normalized(term);
    long long count = 0;
    for (const std::u32string &text : texts)
        for (std::size_t at = normalized.empty() ? std::u32string::npos : Find(text, normalized, 0);
             at != std::u32string::npos; at = Find(text, normalized, at + normalized.size()))
            ++count;
    return count;
}

// How many of the texts contain every term.
inline long long Count(const std::vector<std::u32string> &texts, const std::vector<std::string> &terms)
{
    std::vector<std::u32string> normalized;
    for (const std::string &term : terms)
        normalized.push_back(Normalized(term));
    long long count = 0;
    for (const std::u32string &text : texts) {
        bool all = true;
        for (const std::u32string &term : normalized)
            all = all && !term.empty() && Contains(text, term);
        count += all ? 1 : 0;
    }
    return count;
}

} // namespace reference
