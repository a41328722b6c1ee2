#pragma once
// What a word is, the one definition every count, search, concordance line
// and export goes by. Japanese is read character by character: a keyword
// of kana or kanji matches anywhere. Letters of any other script, and
// digits, make words: a keyword that starts or ends with one matches only
// where the text does not go on with a character of the same class there
// ("ls" is not in "tools", "café" not in "cafés", "a" not in "maría", "12"
// not in "123"; letters beside digits are two words, so "abc" is in
// "abc123"). Scripts the index reads by character as it reads Japanese
// (Chinese characters, Hangul, Yi, Bopomofo) make no words either.

#include <cstddef>
#include <string_view>

enum class TWordClass { None, Letter, Digit };

TWordClass WordClassOf(char32_t c);

// The class of the character of UTF-8 text that ends at byte at, and of
// the one that starts there; None past either end.
TWordClass WordClassBefore(std::string_view text, std::size_t at);
TWordClass WordClassAt(std::string_view text, std::size_t at);

// Whether the part [at, end) of UTF-8 text cuts into a word: it starts
// with a word character whose class the character before it shares, or
// ends with one whose class the character after it shares.
bool CutsAWord(std::string_view text, std::size_t at, std::size_t end);
