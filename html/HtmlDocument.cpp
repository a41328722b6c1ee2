#include "html/HtmlDocument.h"

#include "html/NestingCap.h"
#include "html/ParsedPage.h"
#include "html/StraightPage.h"
#include "html/WriteBack.h"
#include "text/CodePage932.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace html {
namespace {

bool IsVoid(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_AREA:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_BASEFONT:
    case GUMBO_TAG_BGSOUND:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_FRAME:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_KEYGEN:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_META:
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
    case GUMBO_TAG_WBR:
        return true;
    default:
        return false;
    }
}

bool IsRawText(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_PLAINTEXT:
    case GUMBO_TAG_NOSCRIPT:
        return true;
    default:
        return false;
    }
}

std::string TagName(const GumboElement &element)
{
    std::string name;
    if (element.tag != GUMBO_TAG_UNKNOWN) {
        name = gumbo_normalized_tagname(element.tag);
    } else if (element.original_tag.length >= 2) {
        // The name the tag was read as: its text up to the first space,
        // tab, line break, form feed or slash. The parser's own cut of the
        // text ends at a vertical tab as well, which is a character of a
        // name to it (<td\vk> is no td): written so, the name would read
        // back as another element.
        const std::string_view text(element.original_tag.data + 1, element.original_tag.length - 2);
        name.assign(text.substr(0, text.find_first_of("\t\n\f\r /")));
    }
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    return name;
}

// An attribute's name. The parser keeps a name as a C string, so one that
// starts with a NUL (U+FFFD, to a browser) comes out empty; written as it
// is, it would read back as a name made of what follows it.
void WriteAttributeName(std::string &out, const GumboAttribute &attr)
{
    if (*attr.name == '\0')
        out += "\xEF\xBF\xBD";
    else
        out += attr.name;
}

void WriteStartTag(std::string &out, const GumboElement &element, const std::string &name)
{
    out += '<';
    out += name;
    for (unsigned int i = 0; i < element.attributes.length; ++i) {
        const auto *attr = static_cast<const GumboAttribute *>(element.attributes.data[i]);
        out += ' ';
        WriteAttributeName(out, *attr);
        out += "=\"";
        Escape(out, attr->value, true);
        out += '"';
    }
    out += '>';
}

void WriteLeaf(std::string &out, const GumboNode &node, bool rawParent)
{
    switch (node.type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
        if (rawParent)
            out += node.v.text.text;
        else
            Escape(out, node.v.text.text, false);
        return;
    case GUMBO_NODE_CDATA:
        out += "<![CDATA[";
        out += node.v.text.text;
        out += "]]>";
        return;
    case GUMBO_NODE_COMMENT:
        out += "<!--";
        out += node.v.text.text;
        out += "-->";
        return;
    default:
        return;
    }
}

// The elements the nesting limit does not count: the parser makes them up
// wherever a page leaves them out.
bool IsFrame(GumboTag tag)
{
    return tag == GUMBO_TAG_HTML || tag == GUMBO_TAG_HEAD || tag == GUMBO_TAG_BODY;
}

// Writes the content of root, depth first. The walk keeps its own stack
// rather than recursing: however deeply a page nests its elements, the
// program's stack does not grow with it. The parser may still build an
// element deeper than the page's own tags went (re-opening formatting
// elements around later content); such an element is written without its
// tags, as the nesting limit leaves it out of a page, so that the document
// written out reads back as the same document.
void WriteChildren(std::string &out, const GumboElement &root)
{
    struct TOpen {
        const GumboElement *element;
        unsigned int next; // the child to write next
        std::string name;  // for the end tag; empty when the tags are left out
        bool raw;
        bool counts; // towards the nesting
    };
    std::vector<TOpen> open;
    open.reserve(64);
    open.push_back({&root, 0, {}, IsRawText(root.tag), false});
    std::size_t depth = 0; // open elements that count towards the nesting
    while (!open.empty()) {
        TOpen &top = open.back();
        if (top.next == top.element->children.length) {
            if (!top.name.empty()) {
                out += "</";
                out += top.name;
                out += '>';
            }
            depth -= top.counts ? 1 : 0;
            open.pop_back();
            continue;
        }
        const auto &node = *static_cast<const GumboNode *>(top.element->children.data[top.next++]);
        if (node.type != GUMBO_NODE_ELEMENT && node.type != GUMBO_NODE_TEMPLATE) {
            WriteLeaf(out, node, top.raw);
            continue;
        }
        const GumboElement &element = node.v.element;
        const bool raw = IsRawText(element.tag);
        if (IsVoid(element.tag)) {
            WriteStartTag(out, element, TagName(element));
            continue;
        }
        std::string name = TagName(element);
        const bool counts = !IsFrame(element.tag) && !raw;
        if (counts && depth >= MaxNesting) {
            open.push_back({&element, 0, {}, raw, false});
            continue;
        }
        WriteStartTag(out, element, name);
        depth += counts ? 1 : 0;
        open.push_back({&element, 0, std::move(name), raw, counts});
    }
}

void WriteParsed(std::string &out, std::string_view utf8Page)
{
    ParsePage(utf8Page, [&out](const GumboElement &root) { WriteChildren(out, root); });
}

} // namespace

std::string ParsedInnerHtml(std::string_view utf8Page)
{
    std::string out;
    out.reserve(utf8Page.size() + utf8Page.size() / 8);
    WriteParsed(out, utf8Page);
    return out;
}

std::string DocumentInnerHtml(std::string_view utf8Page)
{
    std::string out;
    out.reserve(utf8Page.size() + utf8Page.size() / 8);
    if (WriteStraightPage(utf8Page, out))
        ForgetParseMemory();
    else
        WriteParsed(out, utf8Page); // out is as it was: empty, its room kept
    return out;
}

std::string DocumentInnerHtmlInCodePage(std::string_view cp932Page)
{
    std::string out;
    out.reserve(cp932Page.size() + cp932Page.size() / 8);
    if (WriteStraightCodePagePage(cp932Page, out)) {
        ForgetParseMemory();
        return out;
    }
    return cp932::FromUtf8(DocumentInnerHtml(cp932::ToUtf8(cp932Page)));
}

} // namespace html
