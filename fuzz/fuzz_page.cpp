// What a lookup does with an answer: content type and bytes -> charset
// choice -> decoding -> parse (nesting capped) -> writing the document back
// out -> code page 932 -> cutting the count.
#include "FuzzCheck.h"
#include "app/HitCount.h"
#include "html/HtmlDocument.h"
#include "html/PageCharset.h"
#include "html/ParsedPage.h"
#include "html/StraightPage.h"
#include "text/CodePage932.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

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

// Whether written-out markup holds a character that the parser, meeting
// it as itself, reads as another: a control character (as U+FFFD, a
// carriage return as a line feed) or a noncharacter. A page puts one in
// the tree by a reference (&#2;), which is written out as the character.
bool HoldsCharacterReadOtherwise(const std::string &markup)
{
    for (std::size_t i = 0; i < markup.size();) {
        const auto lead = static_cast<unsigned char>(markup[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x7FU >> length);
        for (std::size_t k = 1; k < length && i + k < markup.size(); ++k)
            c = c << 6 | (static_cast<unsigned char>(markup[i + k]) & 0x3FU);
        i += length;
        if ((c >= 0x1 && c <= 0x8) || c == 0xB || (c >= 0xD && c <= 0x1F) || (c >= 0x7F && c <= 0x9F) ||
            (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE)
            return true;
    }
    return false;
}

// Whether the page's tree holds an element inside one that its own start
// tag, written out where it stands, would close: an a in an a, a div in a
// p, an li in an li. The parser builds such trees from a page that puts
// markup inside a table where it does not belong (it moves the markup to
// before the table, into whatever holds the table), and read again the
// written-out tags close where the tree did not. Ancestors are taken at
// any distance, so this says yes for some trees that do read back alike.
bool ClosesWhenReadAgain(const std::string &utf8Page)
{
    using Tags = std::initializer_list<GumboTag>;
    const Tags sameKind = {GUMBO_TAG_A,      GUMBO_TAG_NOBR,   GUMBO_TAG_P,        GUMBO_TAG_LI,
                           GUMBO_TAG_BUTTON, GUMBO_TAG_OPTION, GUMBO_TAG_OPTGROUP, GUMBO_TAG_SELECT};
    const Tags headings = {GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5, GUMBO_TAG_H6};
    const Tags definitions = {GUMBO_TAG_DD, GUMBO_TAG_DT};
    const Tags rubyText = {GUMBO_TAG_RB, GUMBO_TAG_RT, GUMBO_TAG_RTC, GUMBO_TAG_RP};
    const Tags closeSelect = {GUMBO_TAG_INPUT, GUMBO_TAG_KEYGEN, GUMBO_TAG_TEXTAREA, GUMBO_TAG_SELECT};
    const Tags closeOption = {GUMBO_TAG_OPTION, GUMBO_TAG_OPTGROUP};
    const Tags closeParagraph = {
        GUMBO_TAG_ADDRESS,    GUMBO_TAG_ARTICLE, GUMBO_TAG_ASIDE,  GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_CENTER,
        GUMBO_TAG_DETAILS,    GUMBO_TAG_DIR,     GUMBO_TAG_DIV,    GUMBO_TAG_DL,         GUMBO_TAG_FIELDSET,
        GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,  GUMBO_TAG_FOOTER, GUMBO_TAG_HEADER,     GUMBO_TAG_HGROUP,
        GUMBO_TAG_MAIN,       GUMBO_TAG_MENU,    GUMBO_TAG_NAV,    GUMBO_TAG_OL,         GUMBO_TAG_P,
        GUMBO_TAG_SECTION,    GUMBO_TAG_SUMMARY, GUMBO_TAG_UL,     GUMBO_TAG_H1,         GUMBO_TAG_H2,
        GUMBO_TAG_H3,         GUMBO_TAG_H4,      GUMBO_TAG_H5,     GUMBO_TAG_H6,         GUMBO_TAG_PRE,
        GUMBO_TAG_LISTING,    GUMBO_TAG_FORM,    GUMBO_TAG_LI,     GUMBO_TAG_DD,         GUMBO_TAG_DT,
        GUMBO_TAG_PLAINTEXT,  GUMBO_TAG_TABLE,   GUMBO_TAG_HR,     GUMBO_TAG_XMP};
    std::vector<int> open(GUMBO_TAG_LAST + 1, 0);
    const auto within = [&open](const Tags &tags) {
        for (const GumboTag tag : tags)
            if (open[tag] > 0)
                return true;
        return false;
    };
    const auto among = [](GumboTag tag, const Tags &tags) {
        return std::find(tags.begin(), tags.end(), tag) != tags.end();
    };
    const auto closes = [&](GumboTag tag) {
        return (among(tag, sameKind) && open[tag] > 0) || (among(tag, headings) && within(headings)) ||
               (among(tag, definitions) && within(definitions)) || (among(tag, rubyText) && within(rubyText)) ||
               (among(tag, closeSelect) && open[GUMBO_TAG_SELECT] > 0) ||
               (among(tag, closeOption) && open[GUMBO_TAG_OPTION] > 0) ||
               (among(tag, closeParagraph) && open[GUMBO_TAG_P] > 0);
    };
    bool found = false;
    html::ParsePage(utf8Page, [&](const GumboElement &root) {
        // Each element is met twice: going in (counted open) and coming out.
        struct TStep {
            const GumboElement *element;
            bool leaving;
        };
        std::vector<TStep> steps{{&root, false}};
        while (!steps.empty() && !found) {
            const TStep step = steps.back();
            steps.pop_back();
            const GumboTag tag = step.element->tag;
            if (step.leaving) {
                --open[tag];
                continue;
            }
            found = closes(tag);
            ++open[tag];
            steps.push_back({step.element, true});
            const GumboVector &children = step.element->children;
            for (unsigned i = children.length; i-- > 0;) {
                const auto *node = static_cast<const GumboNode *>(children.data[i]);
                if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE)
                    steps.push_back({&node->v.element, false});
            }
        }
    });
    return found;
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
    // survive being written out and read again). An element inside one its
    // own tag closes is another, and a character the parser reads as
    // another where it stands as itself the third.
    std::string again;
    const std::string countAgain = CountOf("<html>" + inner + "</html>", again);
    FUZZ_CHECK(countAgain == count || (again != inner && (HoldsForm(inner) || ClosesWhenReadAgain(utf8) ||
                                                          HoldsCharacterReadOtherwise(inner))));
    return 0;
}
