#pragma once
// Reading the bytes of a text file as text, whatever Japanese encoding it
// was written in.

#include <optional>
#include <string>
#include <string_view>

// The text as UTF-8: after a byte-order mark (UTF-8 or UTF-16), as UTF-8
// when the bytes are valid UTF-8, as ISO-2022-JP when they hold its escape
// sequences, else as whichever of Shift_JIS and EUC-JP ICU's charset
// detector finds them to be. Nothing for bytes that are no text (NUL
// bytes, control codes) or that do not decode in any of these.
std::optional<std::string> DecodeText(std::string_view bytes);

// The same for one of many pieces of a file (a block of lines): the charset
// that read an earlier piece is tried first, and is set to the one that read
// this piece. For pieces too short to tell Shift_JIS from EUC-JP by.
std::optional<std::string> DecodeTextLike(std::string_view bytes, std::string &charset);
