// What a lookup does with an answer: content type and bytes -> charset
// choice -> decoding -> parse (nesting capped) -> writing the document back
// out -> code page 932 -> cutting the count.
#include "FuzzCheck.h"
#include "app/HitCount.h"
#include "html/HtmlDocument.h"
#include "html/PageCharset.h"
#include "html/StraightPage.h"
#include "text/CodePage932.h"

#include <cstdint>
#include <string>

namespace {

const char *const ContentTypes[] = {"",
                                    "text/html",
                                    "text/html; charset=Shift_JIS",
                                    "text/html; charset=utf-8",
                                    "text/html; charset=EUC-JP",
                                    "text/html; charset=iso-2022-jp",
                                    "text/html; charset=utf-16le",
                                    "text/html; charset=no-such-charset"};

std::string CountOf(const std::string &utf8Page, std::string &inner)
{
    inner = html::DocumentInnerHtml(utf8Page);
    return CutHitCount(cp932::FromUtf8(inner));
}

// Whether written-out markup holds a form element (tag names come out in
// capitals).
bool HoldsForm(const std::string &markup)
{
    return markup.find("<FORM") != std::string::npos;
}

} // namespace

// Input: one byte choosing the Content-Type, then the answer's body.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const char *contentType = ContentTypes[data[0] % (sizeof ContentTypes / sizeof *ContentTypes)];
    const std::string body(reinterpret_cast<const char *>(data + 1), size - 1);

    const std::string utf8 = html::DecodeToUtf8(body, contentType);
    // A page read straight reads as the parser reads it, byte for byte.
    std::string straight;
    if (html::WriteStraightPage(utf8, straight))
        FUZZ_CHECK(straight == html::ParsedInnerHtml(utf8));
    // The body read as a page in the code page: written from its own bytes,
    // it is what the trip through UTF-8 gives.
    std::string direct;
    if (html::WriteStraightCodePagePage(body, direct))
        FUZZ_CHECK(direct == cp932::FromUtf8(html::DocumentInnerHtml(cp932::ToUtf8(body))));
    std::string inner;
    const std::string count = CountOf(utf8, inner);
    // The parser's tree stays in proportion to the page.
    FUZZ_CHECK(html::LastParseMemory() <= 1024 * utf8.size() + 4 * 1024 * 1024);
    // The count never keeps a thousands separator, and zero-filled it is a
    // number of at least eight digits.
    FUZZ_CHECK(count.find(',') == std::string::npos);
    const std::string filled = ZeroFill(count);
    FUZZ_CHECK(filled.size() >= 8);
    for (std::size_t i = filled[0] == '-' ? 1 : 0; i < filled.size(); ++i)
        FUZZ_CHECK(filled[i] >= '0' && filled[i] <= '9');
    // The document written back out reads as the same document: parsed
    // again, it gives the same count. A form is the exception: where its
    // end tag comes inside other elements, the parser closes it by the
    // form it remembers having opened, which the written-out document no
    // longer tells, so the end moves and the text between the count's
    // marks with it (a tree that, as the HTML standard warns, does not
    // survive being written out and read again).
    std::string again;
    const std::string countAgain = CountOf("<html>" + inner + "</html>", again);
    FUZZ_CHECK(countAgain == count || (again != inner && HoldsForm(inner)));
    return 0;
}
