#pragma once
// The service's pages: each page as text, and its answer to a request.
//
// The list of keywords a comparison is asked for, however a browser or a
// script sends it: the field k of the query, of a form posted urlencoded or
// as multipart (in whatever charset the form declares, or the one its bytes
// are in), or a JSON body ({"keywords": ["…", …]} or {"k": "…"}). The
// other fields (sort, sorted, format) come the same ways. Every value is
// UTF-8 once read.

#include <map>
#include <string>
#include <string_view>
#include <vector>

struct TFormPart {
    std::string name;
    std::string contentType; // the part's own, if it says one
    std::string bytes;
};

struct TCompareAsked {
    std::map<std::string, std::string> fields; // k, sort, sorted, format…
    std::string error;                         // why the body could not be read, in Japanese
};

// A form has a few fields (k, sort, sorted, format, _charset_): past this
// many, the rest of a body is not read for more.
inline constexpr std::size_t MaxFormFields = 64;

// A urlencoded text's fields, in order, at most MaxFormFields: '+' a
// space, %XX a byte, a broken escape kept as it stands.
std::vector<std::pair<std::string, std::string>> UrlEncodedFields(std::string_view text);

// Bytes of a form in the charset named (empty: none named) as UTF-8: a
// charset ICU does not know, or bytes that are not in it, are read as
// whatever Japanese text they are, and what no charset reads has its
// broken bytes as U+FFFD.
std::string FormText(std::string_view bytes, const std::string &charset);

// The charset parameter of a Content-Type, lower case; empty when none.
std::string CharsetOf(std::string_view contentType);

// What a request asks: the query's fields, then the body's (urlencoded,
// multipart parts as the HTTP library split them, or JSON) over them.
TCompareAsked ReadCompareRequest(const std::multimap<std::string, std::string> &query, std::string_view contentType,
                                 std::string_view body, const std::vector<TFormPart> &parts);
