#include "corpus/Concordance.h"

#include "text/Utf8.h"
#include "text/WordCharacters.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/edits.h>
#include <unicode/normalizer2.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace {

const icu::Normalizer2 &Compatibility()
{
    UErrorCode status = U_ZERO_ERROR;
    return *icu::Normalizer2::getNFKCInstance(status);
}

// Text as the index normalises it: NFKC, then lower case. (Full case
// folding would make "straße" "strasse", which the index keeps apart.)
bool Normalize(std::string_view text, std::string &normalized, icu::Edits *edits)
{
    std::string compatible;
    icu::Edits compatibleEdits;
    UErrorCode status = U_ZERO_ERROR;
    {
        icu::StringByteSink<std::string> sink(&compatible, static_cast<int32_t>(text.size()));
        Compatibility().normalizeUTF8(0, text, sink, edits ? &compatibleEdits : nullptr, status);
    }
    icu::Edits lowerEdits;
    {
        icu::StringByteSink<std::string> sink(&normalized, static_cast<int32_t>(compatible.size()));
        icu::CaseMap::utf8ToLower("", 0, compatible, sink, edits ? &lowerEdits : nullptr, status);
    }
    if (edits)
        edits->mergeAndAppend(compatibleEdits, lowerEdits, status);
    return U_SUCCESS(status);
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

struct TMatch {
    std::size_t start = 0; // in the text's bytes
    std::size_t end = 0;
};

// The terms as the text is normalised; those that normalise to nothing
// left out.
std::vector<std::string> NormalizedTerms(const std::vector<std::string> &terms)
{
    std::vector<std::string> normalized;
    for (const std::string &term : terms) {
        std::string t;
        if (Normalize(WellFormed(term), t, nullptr) && !t.empty())
            normalized.push_back(std::move(t));
    }
    return normalized;
}

// Every whole-word place of every term in well-formed text, by where it
// starts in the text, each covering whole characters; places that overlap
// are all there.
std::vector<TMatch> Matches(std::string_view source, const std::vector<std::string> &terms)
{
    std::vector<TMatch> found;
    // The whole text normalised at once, with a record of what changed
    // where, so that a match in the normalised text maps back to the
    // characters the document has.
    std::string normalized;
    icu::Edits edits;
    if (!Normalize(source, normalized, &edits))
        return found;
    std::vector<std::pair<std::size_t, std::size_t>> matches; // normalised [from, to)
    for (const std::string &t : terms)
        for (std::size_t at = normalized.find(t); at != std::string::npos; at = normalized.find(t, at + 1))
            if (!CutsAWord(normalized, at, at + t.size()))
                matches.emplace_back(at, at + t.size());
    std::sort(matches.begin(), matches.end());

    icu::Edits::Iterator map = edits.getFineIterator();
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
        if (U_SUCCESS(status) && end > start)
            found.push_back({start, end});
    }
    return found;
}

TConcordanceLine LineAt(std::string_view s, std::size_t start, std::size_t end)
{
    const std::size_t before = Back(s, start, ConcordanceContext);
    const std::size_t after = Forward(s, end, ConcordanceContext);
    return {OnOneLine(s.substr(before, start - before)), OnOneLine(s.substr(start, end - start)),
            OnOneLine(s.substr(end, after - end))};
}

std::size_t Characters(std::string_view text)
{
    std::size_t count = 0;
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

} // namespace

std::string NormalizedText(std::string_view text)
{
    std::string normalized;
    if (!Normalize(WellFormed(text), normalized, nullptr))
        normalized.clear();
    return normalized;
}

TConcordance FindConcordance(std::string_view text, const std::vector<std::string> &terms, std::size_t limit)
{
    TConcordance found;
    const std::string source = IsValidUtf8(text) ? std::string(text) : WellFormed(text);
    // Where two places overlap, the earlier one is kept.
    std::size_t coveredTo = 0;
    for (const TMatch &match : Matches(source, NormalizedTerms(terms))) {
        if (match.start < coveredTo)
            continue;
        coveredTo = match.end;
        ++found.occurrences;
        if (found.lines.size() < limit)
            found.lines.push_back(LineAt(source, match.start, match.end));
    }
    return found;
}

TOccurrenceReader::TOccurrenceReader(std::string text, const std::vector<std::string> &terms, std::size_t window)
    : source_(IsValidUtf8(text) ? std::move(text) : WellFormed(text)), terms_(NormalizedTerms(terms)),
      window_(std::max<std::size_t>(window, 1))
{
    // Either side of a window, enough characters for the context of a
    // place at its edge and for the longest term, as the text may spell
    // it in more characters than its normalised form (ｶﾞ for ガ).
    std::size_t longest = 0;
    for (const std::string &term : terms_)
        longest = std::max(longest, Characters(term));
    pad_ = ConcordanceContext + 4 * longest + 16;
    if (terms_.empty())
        next_ = source_.size();
}

bool TOccurrenceReader::Next(TConcordanceLine &line)
{
    while (pending_.empty() && next_ < source_.size()) {
        const std::string_view s(source_);
        const std::size_t start = next_;
        std::size_t end = std::min(s.size(), start + window_);
        while (end < s.size() && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
            ++end;
        next_ = end;
        const std::size_t from = Back(s, start, pad_);
        const std::size_t to = Forward(s, end, pad_);
        for (const TMatch &match : Matches(s.substr(from, to - from), terms_)) {
            const std::size_t at = from + match.start;
            if (at < start || at >= end || at < coveredTo_)
                continue;
            coveredTo_ = from + match.end;
            pending_.push_back(LineAt(s, at, coveredTo_));
        }
    }
    if (pending_.empty())
        return false;
    line = std::move(pending_.front());
    pending_.pop_front();
    return true;
}
