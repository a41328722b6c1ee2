/*
 * Sorts characters into letters, digits and the rest, and tests whether a byte range begins or
 * ends inside a run of one class. WordClassBefore and WordClassAt decode the character on either
 * side of an offset and hand it to WordClassOf; CutsAWord compares the two at both ends of its
 * range. Ill-formed bytes count as None, so they end a word.
 */
#include "text/WordCharacters.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace {

bool ReadByCharacter(char32_t c)
{
    // uscript_hasScript also looks at script extensions, so the long vowel mark U+30FC, whose own
    // script is Common, counts as kana.
    const auto code = static_cast<UChar32>(c);
    for (const UScriptCode script :
         {USCRIPT_HAN, USCRIPT_HIRAGANA, USCRIPT_KATAKANA, USCRIPT_HANGUL, USCRIPT_YI, USCRIPT_BOPOMOFO})
        if (uscript_hasScript(code, script))
            return true;
    return false;
}

} // namespace

TWordClass WordClassOf(char32_t c)
{
    if (c < 0x80) {
        if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'))
            return TWordClass::Letter;
        return c >= U'0' && c <= U'9' ? TWordClass::Digit : TWordClass::None;
    }
    const auto code = static_cast<UChar32>(c);
    if (u_charType(code) == U_DECIMAL_DIGIT_NUMBER)
        return TWordClass::Digit;
    if (!u_hasBinaryProperty(code, UCHAR_ALPHABETIC) || ReadByCharacter(c))
        return TWordClass::None;
    return TWordClass::Letter;
}

TWordClass WordClassBefore(std::string_view text, std::size_t at)
{
    if (at == 0 || at > text.size())
        return TWordClass::None;
    auto offset = static_cast<std::int32_t>(at);
    UChar32 c = 0;
    U8_PREV(text.data(), 0, offset, c);
    return c < 0 ? TWordClass::None : WordClassOf(static_cast<char32_t>(c));
}

TWordClass WordClassAt(std::string_view text, std::size_t at)
{
    if (at >= text.size())
        return TWordClass::None;
    auto offset = static_cast<std::int32_t>(at);
    UChar32 c = 0;
    U8_NEXT(text.data(), offset, static_cast<std::int32_t>(text.size()), c);
    return c < 0 ? TWordClass::None : WordClassOf(static_cast<char32_t>(c));
}

bool CutsAWord(std::string_view text, std::size_t at, std::size_t end)
{
    if (end <= at)
        return false;
    // For "ls" in "tools" the range is [3, 5): 'l' at 3 and 'o' before it are both letters, so the
    // match cuts a word.
    const TWordClass first = WordClassAt(text, at);
    if (first != TWordClass::None && WordClassBefore(text, at) == first)
        return true;
    const TWordClass last = WordClassBefore(text, end);
    return last != TWordClass::None && WordClassAt(text, end) == last;
}
