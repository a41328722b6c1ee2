#include "corpus/Concordance.h"

#include "text/Utf8.h"

#include <unicode/bytestream.h>
#include <unicode/edits.h>
#include <unicode/normalizer2.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace {

const icu::Normalizer2 &Folding()
{
    UErrorCode status = U_ZERO_ERROR;
    return *icu::Normalizer2::getNFKCCasefoldInstance(status);
}

// Broken UTF-8 as U+FFFD, one for each maximal broken sequence, so that
// the normaliser only ever sees text.
std::string WellFormed(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    const auto *bytes = reinterpret_cast<const uint8_t *>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        const int32_t at = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
            out += "\xEF\xBF\xBD";
        else
            out.append(text.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(i - at)));
    }
    return out;
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether the match at [at, at + term.size()) of the normalised text cuts
// into a longer run of Latin letters or of digits: a run matches whole.
bool CutsAWord(std::string_view text, std::size_t at, std::string_view term)
{
    const std::size_t end = at + term.size();
    const auto same = [](char a, char b) { return (IsLetter(a) && IsLetter(b)) || (IsDigit(a) && IsDigit(b)); };
    return (at > 0 && same(term.front(), text[at - 1])) || (end < text.size() && same(term.back(), text[end]));
}

// Steps back or forward over up to count characters of UTF-8 text.
std::size_t Back(std::string_view text, std::size_t from, std::size_t count)
{
    for (; count > 0 && from > 0; --count) {
        --from;
        while (from > 0 && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80)
            --from;
    }
    return from;
}

std::size_t Forward(std::string_view text, std::size_t from, std::size_t count)
{
    for (; count > 0 && from < text.size(); --count) {
        ++from;
        while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80)
            ++from;
    }
    return from;
}

// A line of the concordance shows line breaks and tabs as spaces.
std::string OnOneLine(std::string_view text)
{
    std::string out(text);
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f'; },
        ' ');
    return out;
}

} // namespace

TConcordance FindConcordance(std::string_view text, const std::vector<std::string> &terms, std::size_t limit)
{
    TConcordance found;
    const std::string source = IsValidUtf8(text) ? std::string(text) : WellFormed(text);
    const icu::Normalizer2 &folding = Folding();

    // The whole text normalised at once, with a record of what changed
    // where, so that a match in the normalised text maps back to the
    // characters the document has.
    std::string normalized;
    icu::Edits edits;
    {
        icu::StringByteSink<std::string> sink(&normalized, static_cast<int32_t>(source.size()));
        UErrorCode status = U_ZERO_ERROR;
        folding.normalizeUTF8(0, source, sink, &edits, status);
        if (U_FAILURE(status))
            return found;
    }

    // Every whole-word occurrence of every term, by where it starts in the
    // document; where two overlap, the earlier one is kept.
    std::vector<std::pair<std::size_t, std::size_t>> matches; // normalised [from, to)
    for (const std::string &term : terms) {
        std::string t;
        icu::StringByteSink<std::string> sink(&t);
        UErrorCode status = U_ZERO_ERROR;
        folding.normalizeUTF8(0, WellFormed(term), sink, nullptr, status);
        if (U_FAILURE(status) || t.empty())
            continue;
        for (std::size_t at = normalized.find(t); at != std::string::npos; at = normalized.find(t, at + 1))
            if (!CutsAWord(normalized, at, t))
                matches.emplace_back(at, at + t.size());
    }
    std::sort(matches.begin(), matches.end());

    icu::Edits::Iterator map = edits.getFineIterator();
    std::size_t coveredTo = 0; // in the document
    for (const auto &[from, to] : matches) {
        // The start maps to the start of the change it falls in, the end
        // to the end of its change: a match covers whole characters.
        UErrorCode status = U_ZERO_ERROR;
        if (!map.findDestinationIndex(static_cast<int32_t>(from), status))
            continue;
        auto start = static_cast<std::size_t>(map.sourceIndex());
        if (!map.hasChange())
            start += from - static_cast<std::size_t>(map.destinationIndex());
        const auto end =
            static_cast<std::size_t>(map.sourceIndexFromDestinationIndex(static_cast<int32_t>(to), status));
        if (U_FAILURE(status) || start < coveredTo || end <= start)
            continue;
        coveredTo = end;
        ++found.occurrences;
        if (found.lines.size() < limit) {
            const std::string_view s(source);
            const std::size_t before = Back(s, start, ConcordanceContext);
            const std::size_t after = Forward(s, end, ConcordanceContext);
            found.lines.push_back({OnOneLine(s.substr(before, start - before)), OnOneLine(s.substr(start, end - start)),
                                   OnOneLine(s.substr(end, after - end))});
        }
    }
    return found;
}
