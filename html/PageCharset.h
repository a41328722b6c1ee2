#pragma once
// Reading a loaded page's bytes as text: the charset a browser would choose
// for them, the page decoded with it, and whether the answer is a document
// at all.

#include <optional>
#include <string>
#include <string_view>

namespace html {

// The charset a browser would decode the page with: the Content-Type
// header's, else the byte-order mark's, else a <meta> charset within the
// first 1024 bytes, else UTF-8 when the bytes are valid UTF-8, else
// Shift_JIS (windows-31j). Labels ICU does not know are passed over.
std::string DetectCharset(std::string_view body, std::string_view contentType);

// The page as UTF-8, decoded with DetectCharset's choice (byte-order mark
// dropped, undecodable bytes as U+FFFD).
std::string DecodeToUtf8(std::string_view body, std::string_view contentType);

// The page's bytes (byte-order mark dropped) when DetectCharset's choice is
// the program's own code page, windows-31j; nothing otherwise.
std::optional<std::string_view> CodePageBytes(std::string_view body, std::string_view contentType);

// Whether a Content-Type names an HTML document (HTML or XHTML); an absent
// type counts as HTML.
bool IsDocumentType(std::string_view contentType);

} // namespace html
