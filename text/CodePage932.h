#pragma once
// The program's text is byte strings in the Japanese ANSI code page 932
// (Shift-JIS as Windows defines it). These are the code-page services the
// rest of the program relies on, all backed by ICU's "windows-31j" tables.

#include <cstddef>
#include <string>
#include <string_view>

namespace cp932 {

// True for a byte that starts a double-byte character.
bool IsLeadByte(unsigned char byte);

// True for a byte that may follow a lead byte as the second half of a character.
bool IsTrailByte(unsigned char byte);

// Length in bytes (1 or 2) of the character that starts at text[index].
// A lead byte at the very end, or one followed by a byte that cannot pair
// with it, is a broken one-byte character: the following byte starts a
// character of its own, so a broken lead never swallows an ASCII byte.
std::size_t CharLength(std::string_view text, std::size_t index);

// The first occurrence of marker in text that starts on a character
// boundary, as a position counted from 1; 0 when there is none (or the
// marker is empty). Exact, case-sensitive, linear in the text's length.
std::size_t AnsiPos(std::string_view marker, std::string_view text);

// Conversions. Bytes that are not a character of the code page decode to
// U+FFFD; characters the code page cannot hold encode as '?'.
std::u16string ToUtf16(std::string_view text);
// Decodes into out, which has room for text.size() units; returns how many
// it wrote.
std::size_t ToUtf16(std::string_view text, char16_t *out);
std::string FromUtf16(std::u16string_view text);
std::string ToUtf8(std::string_view text);
std::string FromUtf8(std::string_view utf8);

// Whether text decodes and encodes back to the very same bytes, with no
// character in it that markup treats otherwise than its bytes say: no
// control character but tab, line feed, form feed and carriage return, no
// noncharacter, no no-break space, nothing undecodable. Such text can be
// written back as markup without leaving the code page.
bool IsPlainMarkupText(std::string_view text);

} // namespace cp932
