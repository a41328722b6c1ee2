#include "app/CsvFile.h"

#include "platform/TextFile.h"

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// Every field of every export passes through here. A field of up to
// sixteen bytes is read with two loads that overlap in the middle (so no
// byte outside the text is touched), checked for ',' and '"' in those
// registers, and stored back the same way.
std::uint64_t Load8(const char *p)
{
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

std::uint32_t Load4(const char *p)
{
    std::uint32_t word;
    std::memcpy(&word, p, 4);
    return word;
}

template <typename Word> void Store(char *p, Word word)
{
    std::memcpy(p, &word, sizeof word);
}

// Whether a word holds a ',' or a '"' byte. A word holds a given byte
// exactly when the word XORed with that byte repeated has a zero byte.
template <typename Word> bool HasQuoteOrComma(Word w)
{
    constexpr Word ones = static_cast<Word>(0x0101010101010101ULL);
    constexpr Word highs = static_cast<Word>(0x8080808080808080ULL);
    const auto zeroByte = [](Word v) { return static_cast<Word>((v - ones) & ~v & highs); };
    return (zeroByte(w ^ (ones * static_cast<Word>(','))) | zeroByte(w ^ (ones * static_cast<Word>('"')))) != 0;
}

bool NeedsQuotes(std::string_view text)
{
    for (const char c : text)
        if (c == ',' || c == '"')
            return true;
    return false;
}

// Copies n >= 8 bytes from p to out; true when none of them was a ',' or
// a '"'.
#if defined(__SSE2__)
[[gnu::always_inline]] inline bool CopyPlain(char *out, const char *p, std::size_t n)
{
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i quote = _mm_set1_epi8('"');
    const auto hits = [&](__m128i v) { return _mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(v, quote)); };
    if (n <= 16) {
        const std::uint64_t head = Load8(p);
        const std::uint64_t tail = Load8(p + n - 8);
        Store(out, head);
        Store(out + n - 8, tail);
        return _mm_movemask_epi8(hits(_mm_set_epi64x(static_cast<long long>(tail), static_cast<long long>(head)))) == 0;
    }
    __m128i found = _mm_setzero_si128();
    for (std::size_t i = 0; i + 16 < n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        found = _mm_or_si128(found, hits(v));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), v);
    }
    const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + n - 16));
    found = _mm_or_si128(found, hits(last));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + n - 16), last);
    return _mm_movemask_epi8(found) == 0;
}
#else
[[gnu::always_inline]] inline bool CopyPlain(char *out, const char *p, std::size_t n)
{
    bool special = false;
    for (std::size_t i = 0; i + 8 < n; i += 8) {
        const std::uint64_t w = Load8(p + i);
        special |= HasQuoteOrComma(w);
        Store(out + i, w);
    }
    const std::uint64_t last = Load8(p + n - 8);
    special |= HasQuoteOrComma(last);
    Store(out + n - 8, last);
    return !special;
}
#endif

// Writes the field at out, which has room for twice its length plus two.
// Inlined into the row loop: a call per field would cost as much again.
// The plain copy is made word by word while looking for the two bytes;
// a field that has one is then written again, quoted, over it.
[[gnu::always_inline]] inline char *PutField(char *out, std::string_view text)
{
    const char *p = text.data();
    const std::size_t n = text.size();
    if (n >= 8) {
        if (CopyPlain(out, p, n))
            return out + n;
    } else if (n >= 4) {
        const std::uint32_t head = Load4(p);
        const std::uint32_t tail = Load4(p + n - 4);
        if (!HasQuoteOrComma(head) && !HasQuoteOrComma(tail)) {
            Store(out, head);
            Store(out + n - 4, tail);
            return out + n;
        }
    } else if (!NeedsQuotes(text)) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = p[i];
        return out + n;
    }
    // The field holds a comma or a quote.
    *out++ = '"';
    for (const char c : text) {
        if (c == '"')
            *out++ = '"';
        *out++ = c;
    }
    *out++ = '"';
    return out;
}

} // namespace

// Neither ',' nor '"' can be the second byte of a double-byte character,
// so looking at single bytes is safe for code page 932 text.
std::string CsvField(std::string_view text)
{
    std::string out(text.size() * 2 + 2, '\0');
    out.resize(static_cast<std::size_t>(PutField(out.data(), text) - out.data()));
    return out;
}

void WriteCsvFile(const std::string &path, const TGridData &grid, const std::function<void()> &beforeEachRow)
{
    TTextFile file(path);
    file.Rewrite();
    for (int r = 1; r < grid.RowCount(); ++r) {
        beforeEachRow();
        const std::string &first = grid.Cell(0, r);
        const std::string &second = grid.Cell(1, r);
        // Room for both fields fully quoted, the comma and the line break.
        const std::size_t worst = 2 * (first.size() + second.size()) + 7;
        if (worst <= TTextFile::BufferSize) {
            char *out = file.Reserve(worst);
            out = PutField(out, first);
            *out++ = ',';
            out = PutField(out, second);
            *out++ = '\r';
            *out++ = '\n';
            file.Commit(out);
        } else {
            file.Write(CsvField(first));
            file.Write(",");
            file.Write(CsvField(second));
            file.WriteLn();
        }
    }
    file.Close();
}
