#include "index/CharacterCounts.h"

#include "index/CodePoints.h"

#include <unicode/unorm2.h>

void TCharacterCounts::Load()
{
    if (!Kept())
        return;
    grn_ctx *ctx = &database_.ctx;
    grn_table_cursor *cursor = grn_table_cursor_open(ctx, database_.characters, nullptr, 0, nullptr, 0, 0, -1, 0);
    if (!cursor)
        return;
    for (grn_id id; (id = grn_table_cursor_next(ctx, cursor)) != GRN_ID_NIL;) {
        void *key = nullptr;
        const int size = grn_table_cursor_get_key(ctx, cursor, &key);
        if (size <= 0)
            continue;
        const char *at = static_cast<const char *>(key);
        TCounts &counts = counts_[NextCodePoint(at)];
        TBuffer value(ctx, false);
        grn_obj_get_value(ctx, database_.characterDocuments, id, &value);
        counts.documents = GRN_INT64_VALUE(&value);
        if (OccurrencesKept()) {
            GRN_BULK_REWIND(&value);
            grn_obj_get_value(ctx, database_.characterOccurrences, id, &value);
            counts.occurrences = GRN_INT64_VALUE(&value);
            characters_ += counts.occurrences;
        }
    }
    grn_table_cursor_close(ctx, cursor);
}

long long TCharacterCounts::Of(char32_t c) const
{
    const auto known = counts_.find(c);
    return known == counts_.end() ? 0 : known->second.documents;
}

long long TCharacterCounts::OccurrencesOf(char32_t c) const
{
    if (!OccurrencesKept())
        return -1;
    const auto known = counts_.find(c);
    return known == counts_.end() ? 0 : known->second.occurrences;
}

long long TCharacterCounts::Characters() const
{
    return OccurrencesKept() ? characters_ : -1;
}

void TCharacterCounts::Store()
{
    if (!Kept() || !changed_)
        return;
    for (const auto &[c, counts] : counts_) {
        const std::string key = Utf8(c);
        const grn_id id = grn_table_add(&database_.ctx, database_.characters, key.data(),
                                        static_cast<unsigned int>(key.size()), nullptr);
        database_.Check("storing character counts");
        database_.SetInt(database_.characterDocuments, id, counts.documents);
        if (OccurrencesKept())
            database_.SetInt(database_.characterOccurrences, id, counts.occurrences);
    }
    changed_ = false;
}

void TCharacterCounts::Count(const std::string &value, long long delta)
{
    if (!Kept())
        return;
    if (++stamp_ == 0) {
        seenIn_.Clear();
        codeSeenIn_.Clear();
        stamp_ = 1;
    }
    changed_ = true;
    seen_.clear();
    if (!CountEachCharacter(value)) {
        const char *normalized = nullptr;
        unsigned int bytes = 0;
        unsigned int count = 0;
        grn_obj *string = database_.Normalized(value, 0, normalized, bytes, count);
        for (const char *at = normalized, *end = normalized + bytes; at < end;)
            Tally(NextCodePoint(at), 1);
        grn_obj_unlink(&database_.ctx, string);
    }
    // One change of the table per character of the text, however often it
    // occurs.
    for (const char32_t c : seen_) {
        TCounts &counts = counts_[c];
        const long long times = static_cast<long long>(seenIn_.Get(c).times) * delta;
        counts.documents += delta;
        counts.occurrences += times;
        characters_ += times;
    }
}

void TCharacterCounts::ForgetScratch()
{
    seenIn_.Clear();
    seen_ = {};
    codeSeenIn_.Clear();
    codes_ = {};
    formAt_.Clear();
    forms_ = {};
}

void TCharacterCounts::Tally(char32_t c, std::uint32_t times)
{
    if (c >= TCodePointTable<>::CodePoints)
        return;
    TSeen &seen = seenIn_.At(c);
    if (seen.stamp != stamp_) {
        seen = {stamp_, times};
        seen_.push_back(c);
    } else {
        seen.times += times;
    }
}

// Normalising every text a second time for its characters would cost an
// index run about a tenth of its time. The normaliser joins a character to
// the one before only when the second can combine backwards (an accent, a
// voiced sound mark, a Hangul vowel…), so a text without such a character
// normalises as each of its characters does alone, and those forms are
// kept. False, with nothing counted: the text has to be normalised whole
// (it holds such a character, a NUL, which ends the normaliser's reading,
// or bytes that are not UTF-8).
bool TCharacterCounts::CountEachCharacter(const std::string &value)
{
    codes_.clear();
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(value.data());
    const auto length = static_cast<std::int32_t>(value.size());
    for (std::int32_t at = 0; at < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, at, length, c);
        if (c <= 0)
            return false;
        const auto code = static_cast<char32_t>(c);
        TSeen &seen = codeSeenIn_.At(code);
        if (seen.stamp == stamp_) {
            ++seen.times;
            continue;
        }
        seen = {stamp_, 1};
        if (FormOf(code) == Joining)
            return false;
        codes_.push_back(code);
    }
    for (const char32_t c : codes_) {
        const std::uint32_t form = formAt_.Get(c) - FormsFrom;
        for (std::uint32_t i = 1; i <= forms_[form]; ++i)
            Tally(forms_[form + i], codeSeenIn_.Get(c).times);
    }
    return true;
}

// Where the code point's form alone starts in forms_ (plus FormsFrom), or
// Joining when it may join the character before it.
std::uint32_t TCharacterCounts::FormOf(char32_t c)
{
    if (formAt_.Get(c) != Unknown)
        return formAt_.Get(c);
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2 *composition = unorm2_getNFCInstance(&status);
    if (U_FAILURE(status))
        return formAt_.At(c) = Joining;
    const char *normalized = nullptr;
    unsigned int bytes = 0;
    unsigned int count = 0;
    grn_obj *string = database_.Normalized(Utf8(c), 0, normalized, bytes, count);
    std::vector<char32_t> form;
    bool alone = true;
    for (const char *at = normalized, *end = normalized + bytes; at < end;) {
        const char32_t n = NextCodePoint(at);
        alone = alone && unorm2_hasBoundaryBefore(composition, static_cast<UChar32>(n));
        form.push_back(n);
    }
    grn_obj_unlink(&database_.ctx, string);
    if (!alone)
        return formAt_.At(c) = Joining;
    formAt_.At(c) = static_cast<std::uint32_t>(forms_.size()) + FormsFrom;
    forms_.push_back(static_cast<char32_t>(form.size()));
    forms_.insert(forms_.end(), form.begin(), form.end());
    return formAt_.Get(c);
}
