#include "tools/Concordance.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace {

const icu::Normalizer2 &Folding()
{
    UErrorCode status = U_ZERO_ERROR;
    return *icu::Normalizer2::getNFKCCasefoldInstance(status);
}

std::u32string ToUtf32(const icu::UnicodeString &text)
{
    std::u32string out;
    out.reserve(static_cast<std::size_t>(text.length()));
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        out += static_cast<char32_t>(c);
        i += U16_LENGTH(c);
    }
    return out;
}

enum class TKind { Letter, Digit, Other };

TKind KindOf(char32_t c)
{
    if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'))
        return TKind::Letter;
    if (c >= U'0' && c <= U'9')
        return TKind::Digit;
    return TKind::Other;
}

// The document's characters, decoded, with the byte offset each starts at.
struct TDecoded {
    std::u32string chars;
    std::vector<std::size_t> offsets; // one more than chars: the end
};

TDecoded Decode(std::string_view text)
{
    TDecoded d;
    d.chars.reserve(text.size());
    d.offsets.reserve(text.size() + 1);
    const auto *bytes = reinterpret_cast<const uint8_t *>(text.data());
    const auto length = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    for (int32_t i = 0; i < length;) {
        d.offsets.push_back(static_cast<std::size_t>(i));
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        d.chars += c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
    }
    d.offsets.push_back(static_cast<std::size_t>(length));
    return d;
}

// The normalised text, and for each of its characters the range of the
// document's characters it came from. Pieces between normalisation
// boundaries are normalised on their own (which gives the same text as
// normalising the whole) and every character of a piece's result maps to
// the whole piece.
struct TNormalized {
    std::u32string chars;
    std::vector<std::size_t> from; // the first source character
    std::vector<std::size_t> to;   // one past the last
};

TNormalized Normalize(const std::u32string &source)
{
    const icu::Normalizer2 &folding = Folding();
    TNormalized n;
    n.chars.reserve(source.size());
    n.from.reserve(source.size());
    n.to.reserve(source.size());
    for (std::size_t start = 0; start < source.size();) {
        std::size_t end = start + 1;
        while (end < source.size() && !folding.hasBoundaryBefore(static_cast<UChar32>(source[end])))
            ++end;
        if (end == start + 1 && folding.isInert(static_cast<UChar32>(source[start]))) {
            n.chars += source[start];
            n.from.push_back(start);
            n.to.push_back(end);
        } else {
            icu::UnicodeString piece;
            for (std::size_t i = start; i < end; ++i)
                piece.append(static_cast<UChar32>(source[i]));
            UErrorCode status = U_ZERO_ERROR;
            const std::u32string folded = ToUtf32(folding.normalize(piece, status));
            for (const char32_t c : folded) {
                n.chars += c;
                n.from.push_back(start);
                n.to.push_back(end);
            }
        }
        start = end;
    }
    return n;
}

std::u32string NormalizedTerm(const std::string &term)
{
    UErrorCode status = U_ZERO_ERROR;
    return ToUtf32(Folding().normalize(icu::UnicodeString::fromUTF8(term), status));
}

// Whether a match at [at, at + size) cuts into a longer run of letters or
// digits: such a match is not a whole word.
bool CutsAWord(const std::u32string &text, std::size_t at, const std::u32string &term)
{
    const TKind first = KindOf(term.front());
    const TKind last = KindOf(term.back());
    const std::size_t end = at + term.size();
    return (first != TKind::Other && at > 0 && KindOf(text[at - 1]) == first) ||
           (last != TKind::Other && end < text.size() && KindOf(text[end]) == last);
}

std::string Utf8(const std::u32string &chars, std::size_t from, std::size_t to)
{
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
        char32_t c = chars[i];
        if (c == U'\n' || c == U'\r' || c == U'\t' || c == U'\v' || c == U'\f')
            c = U' ';
        uint8_t buffer[4];
        int32_t length = 0;
        U8_APPEND_UNSAFE(buffer, length, static_cast<UChar32>(c));
        out.append(reinterpret_cast<const char *>(buffer), static_cast<std::size_t>(length));
    }
    return out;
}

} // namespace

TConcordance FindConcordance(std::string_view text, const std::vector<std::string> &terms, std::size_t limit)
{
    TConcordance found;
    const TDecoded source = Decode(text);
    const TNormalized normalized = Normalize(source.chars);

    // Every whole-word occurrence of every term, by where it starts in the
    // document; where two overlap, the earlier one is kept.
    std::vector<std::pair<std::size_t, std::size_t>> matches; // source [from, to)
    for (const std::string &term : terms) {
        const std::u32string t = NormalizedTerm(term);
        if (t.empty())
            continue;
        for (std::size_t at = normalized.chars.find(t); at != std::u32string::npos;
             at = normalized.chars.find(t, at + 1))
            if (!CutsAWord(normalized.chars, at, t))
                matches.emplace_back(normalized.from[at], normalized.to[at + t.size() - 1]);
    }
    std::sort(matches.begin(), matches.end());
    std::size_t coveredTo = 0;
    for (const auto &[from, to] : matches) {
        if (from < coveredTo)
            continue;
        coveredTo = to;
        ++found.occurrences;
        if (found.lines.size() < limit) {
            const std::size_t before = from > ConcordanceContext ? from - ConcordanceContext : 0;
            const std::size_t after = std::min(source.chars.size(), to + ConcordanceContext);
            found.lines.push_back(
                {Utf8(source.chars, before, from), Utf8(source.chars, from, to), Utf8(source.chars, to, after)});
        }
    }
    return found;
}
