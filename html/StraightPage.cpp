#include "html/StraightPage.h"

#include "html/MarkupText.h"
#include "html/WriteBack.h"
#include "text/CodePage932.h"
#include "text/LineBreaks.h"

#include <gumbo.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

namespace html {
namespace {

// Deeper than this a page goes to the parser and its nesting cap.
constexpr std::size_t MaxStraightDepth = 400;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsAlnum(char c)
{
    return IsAsciiAlpha(c) || IsDigit(c);
}

char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A character a numeric reference may name and the parser takes as it is
// (no replacement, no windows-1252 mapping, no carriage return).
bool TakenAsItIs(char32_t c)
{
    return c == 0x09 || c == 0x0A || c == 0x0C || (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF && (c & 0xFFFE) != 0xFFFE);
}

// Text or an attribute value with its character references read, appended
// to out; false for a reference read here otherwise than by the parser
// (named ones other than the common few, any without its semicolon).
bool AppendDecoded(std::string &out, std::string_view text)
{
    std::size_t run = 0;
    for (std::size_t amp = text.find('&'); amp != std::string_view::npos; amp = text.find('&', run)) {
        out.append(text.substr(run, amp - run));
        std::size_t i = amp + 1;
        if (i < text.size() && text[i] == '#') {
            ++i;
            const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
            i += hex ? 1 : 0;
            char32_t value = 0;
            const std::size_t digits = i;
            for (; i < text.size() && i - digits < 8; ++i) {
                const char c = text[i];
                const int d = IsDigit(c)                                  ? c - '0'
                              : hex && Lower(c) >= 'a' && Lower(c) <= 'f' ? Lower(c) - 'a' + 10
                                                                          : -1;
                if (d < 0)
                    break;
                value = value * (hex ? 16 : 10) + static_cast<char32_t>(d);
            }
            if (i == digits || i >= text.size() || text[i] != ';' || !TakenAsItIs(value))
                return false;
            char bytes[U8_MAX_LENGTH];
            std::size_t length = 0;
            U8_APPEND_UNSAFE(bytes, length, static_cast<UChar32>(value));
            out.append(bytes, length);
            run = i + 1;
            continue;
        }
        if (i < text.size() && IsAlnum(text[i])) {
            std::size_t end = i;
            while (end < text.size() && IsAlnum(text[end]))
                ++end;
            if (end >= text.size() || text[end] != ';')
                return false;
            const std::string_view name = text.substr(i, end - i);
            static constexpr std::pair<std::string_view, std::string_view> Named[] = {
                {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"}};
            const auto *it = std::find_if(std::begin(Named), std::end(Named),
                                          [name](const auto &entry) { return entry.first == name; });
            if (it == std::end(Named))
                return false;
            out.append(it->second);
            run = end + 1;
            continue;
        }
        out += '&'; // no reference: the ampersand itself
        run = i;
    }
    out.append(text.substr(run));
    return true;
}

// Elements inserted where they stand, with no other effect, whatever is
// open: phrasing elements (the formatting ones among them are closed by
// their own end tags here, so the parser never re-opens them).
bool IsPlainPhrasing(std::string_view name)
{
    return OneOf(name, {"abbr",   "b",      "bdi", "bdo",   "big",  "cite", "code", "data", "dfn",   "em",
                        "font",   "i",      "kbd", "label", "mark", "q",    "s",    "samp", "small", "span",
                        "strike", "strong", "sub", "sup",   "time", "tt",   "u",    "var"});
}

bool IsVoid(std::string_view name)
{
    return OneOf(name, {"area", "br", "embed", "img", "input", "wbr", "param", "source", "track", "hr", "meta", "link",
                        "base", "basefont", "bgsound"});
}

// Void elements that close no paragraph.
bool IsPhrasingVoid(std::string_view name)
{
    return OneOf(name, {"area", "br", "embed", "img", "input", "wbr"});
}

// The parser's elements whose start tag closes an open paragraph first.
bool ClosesParagraph(std::string_view name)
{
    return OneOf(name,
                 {"address",    "article", "aside",  "blockquote", "center", "details", "dir",  "div", "dl", "fieldset",
                  "figcaption", "figure",  "footer", "header",     "hgroup", "main",    "menu", "nav", "ol", "p",
                  "section",    "summary", "ul",     "h1",         "h2",     "h3",      "h4",   "h5",  "h6", "pre",
                  "listing",    "form",    "li",     "dd",         "dt",     "table",   "hr"});
}

bool IsHeading(std::string_view name)
{
    return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
}

// Special elements the search for an open list item or definition stops
// at (a few the parser surely counts so).
bool StopsItemSearch(std::string_view name)
{
    return IsHeading(name) || OneOf(name, {"ul", "ol", "dl", "menu", "dir", "body", "table", "td", "th", "blockquote",
                                           "form", "fieldset", "center", "pre", "listing"});
}

bool IsTableContext(std::string_view name)
{
    return OneOf(name, {"table", "tbody", "thead", "tfoot", "tr"});
}

enum : unsigned {
    VoidElement = 1U << 0,
    PhrasingVoid = 1U << 1,
    PlainPhrasing = 1U << 2,
    ClosesAParagraph = 1U << 3,
    Heading = 1U << 4,
    StopsItem = 1U << 5,
    TableContext = 1U << 6,
    HeadElement = 1U << 7,
    TextElement = 1U << 8, // title, style, script
    KnownToParser = 1U << 9,
    // Elements whose being open is looked up at every start tag.
    ParagraphElement = 1U << 10,
    LinkElement = 1U << 11,
    FormElement = 1U << 12,
    ButtonElement = 1U << 13,
};

unsigned Classify(std::string_view name)
{
    unsigned flags = 0;
    const auto set = [&flags](bool yes, unsigned flag) { flags |= yes ? flag : 0; };
    set(IsVoid(name), VoidElement);
    set(IsPhrasingVoid(name), PhrasingVoid);
    set(IsPlainPhrasing(name), PlainPhrasing);
    set(ClosesParagraph(name), ClosesAParagraph);
    set(IsHeading(name), Heading);
    set(StopsItemSearch(name), StopsItem);
    set(IsTableContext(name), TableContext);
    set(OneOf(name, {"meta", "link", "base", "basefont", "bgsound", "title", "style", "script"}), HeadElement);
    set(OneOf(name, {"title", "style", "script"}), TextElement);
    set(name == "p", ParagraphElement);
    set(name == "a", LinkElement);
    set(name == "form", FormElement);
    set(name == "button", ButtonElement);
    return flags;
}

// What an element is, by its lower-case name: worked out once for every
// element the parser knows.
unsigned FlagsOf(const std::string &name)
{
    static const std::vector<unsigned> known = [] {
        std::vector<unsigned> flags(GUMBO_TAG_LAST);
        for (int t = 0; t < GUMBO_TAG_LAST; ++t)
            flags[static_cast<std::size_t>(t)] =
                Classify(gumbo_normalized_tagname(static_cast<GumboTag>(t))) | KnownToParser;
        return flags;
    }();
    const GumboTag tag = gumbo_tagn_enum(name.data(), static_cast<unsigned>(name.size()));
    return tag == GUMBO_TAG_UNKNOWN ? Classify(name) : known[tag];
}

class TStraight {
public:
    // A page in the code page is written in it: its bytes as they are,
    // and what its character references make converted from UTF-8.
    TStraight(std::string_view page, std::string &out, bool codePage) : page_(page), out_(out), codePage_(codePage) {}

    bool Run()
    {
        std::size_t pos = 0;
        while (pos < page_.size()) {
            const std::size_t lt = page_.find('<', pos);
            const std::size_t textEnd = lt == std::string_view::npos ? page_.size() : lt;
            if (textEnd > pos && !Text(page_.substr(pos, textEnd - pos)))
                return false;
            if (lt == std::string_view::npos)
                break;
            pos = Markup(lt);
            if (pos == std::string_view::npos)
                return false;
        }
        if (phase_ <= EPhase::AfterHead)
            EnsureBody();
        for (std::size_t j = open_.size(); j-- > 0;)
            WriteEndTag(open_[j].name);
        return true;
    }

private:
    static constexpr std::size_t npos = std::string_view::npos;

    enum class EPhase { Initial, BeforeHead, InHead, AfterHead, InBody, AfterBody, AfterAfterBody };

    struct TOpen {
        std::string name;
        unsigned flags;
        bool implied; // a tbody the page left out
    };

    void Push(std::string name, unsigned flags, bool implied)
    {
        Count(flags, 1);
        open_.push_back({std::move(name), flags, implied});
    }

    void Pop()
    {
        Count(open_.back().flags, -1);
        open_.pop_back();
    }

    void Count(unsigned flags, int change)
    {
        for (std::size_t k = 0; k < std::size(Looked); ++k)
            openOf_[k] += (flags & Looked[k]) != 0 ? change : 0;
    }

    static constexpr unsigned Looked[] = {ParagraphElement, LinkElement, FormElement, ButtonElement};

    bool IsOpen(unsigned kind) const
    {
        for (std::size_t k = 0; k < std::size(Looked); ++k)
            if (Looked[k] == kind)
                return openOf_[k] > 0;
        return false;
    }

    // An attribute's name and value, read into attributeText_.
    struct TAttribute {
        std::size_t nameAt;
        std::size_t nameSize;
        std::size_t valueAt;
        std::size_t valueSize;
        bool converted; // read as UTF-8 from a value in the code page
    };

    std::string_view Name(const TAttribute &a) const
    {
        return std::string_view(attributeText_).substr(a.nameAt, a.nameSize);
    }

    std::string_view Value(const TAttribute &a) const
    {
        return std::string_view(attributeText_).substr(a.valueAt, a.valueSize);
    }

    // Returns where the text after the markup at lt starts, or npos for a
    // page the parser must read.
    std::size_t Markup(std::size_t lt)
    {
        const std::size_t i = lt + 1;
        if (i >= page_.size())
            return Text("<") ? page_.size() : npos;
        const char c = page_[i];
        if (c == '!') {
            if (page_.compare(i, 3, "!--") == 0)
                return Comment(i + 3);
            if (StartsWithIgnoringCase(page_, i + 1, "doctype") && phase_ == EPhase::Initial && !seenDoctype_) {
                seenDoctype_ = true;
                const std::size_t gt = page_.find('>', i);
                return gt == npos ? npos : gt + 1;
            }
            return npos;
        }
        if (c == '/')
            return i + 1 < page_.size() && IsAsciiAlpha(page_[i + 1]) ? EndTag(i + 1) : npos;
        if (IsAsciiAlpha(c))
            return StartTag(i);
        if (c == '?')
            return npos;
        return Text("<") ? i : npos; // a '<' of the text itself
    }

    std::size_t Comment(std::size_t from)
    {
        if (page_.compare(from, 1, ">") == 0 || page_.compare(from, 2, "->") == 0)
            return npos;
        const std::size_t end = page_.find("-->", from);
        if (end == npos)
            return npos;
        const std::string_view text = page_.substr(from, end - from);
        if (text.find("--!") != npos)
            return npos;
        switch (phase_) {
        case EPhase::Initial:
        case EPhase::AfterAfterBody:
            break; // a comment of the document itself, outside what is written
        case EPhase::AfterBody:
            return npos; // it would follow the body
        default:
            out_ += "<!--";
            out_.append(text);
            out_ += "-->";
        }
        skipNewline_ = false;
        afterText_ = false;
        return end + 3;
    }

    bool Text(std::string_view raw)
    {
        std::string_view text = raw;
        bool converted = false;
        if (raw.find('&') != npos) {
            if (!Decode(raw, decoded_, converted))
                return false;
            text = decoded_;
        }
        if (skipNewline_ && !text.empty() && text.front() == '\n')
            text.remove_prefix(1);
        skipNewline_ = false;
        afterText_ = !text.empty();
        std::size_t space = 0;
        while (space < text.size() && IsTagSpace(text[space]))
            ++space;
        const std::string_view leading = text.substr(0, space);
        const std::string_view rest = text.substr(space);
        switch (phase_) {
        case EPhase::Initial:
        case EPhase::BeforeHead:
            break; // ignored
        case EPhase::InHead:
        case EPhase::AfterHead:
        case EPhase::InBody:
            Escape(out_, leading, false);
            break;
        case EPhase::AfterBody:
        case EPhase::AfterAfterBody:
            if (!rest.empty())
                return false;
            Escape(out_, leading, false);
            return true;
        }
        if (rest.empty())
            return true;
        EnsureBody();
        if ((open_.back().flags & TableContext) != 0)
            return false; // the parser would move it out of the table
        Put(rest, false, converted);
        return true;
    }

    // Text or an attribute value with its character references read into
    // into; in the code page, as UTF-8 (converted says so).
    bool Decode(std::string_view raw, std::string &into, bool &converted)
    {
        into.clear();
        converted = codePage_;
        return codePage_ ? AppendDecoded(into, cp932::ToUtf8(raw)) : AppendDecoded(into, raw);
    }

    // Text written out escaped; converted text back into the code page.
    void Put(std::string_view text, bool attribute, bool converted)
    {
        if (!converted) {
            Escape(out_, text, attribute);
            return;
        }
        escaped_.clear();
        Escape(escaped_, text, attribute);
        out_ += cp932::FromUtf8(escaped_);
    }

    void WriteStartTag(std::string_view name, const std::vector<TAttribute> &attributes)
    {
        out_ += '<';
        for (const char c : name)
            out_ += Upper(c);
        for (const TAttribute &a : attributes) {
            out_ += ' ';
            out_ += Name(a);
            out_ += "=\"";
            Put(Value(a), true, a.converted);
            out_ += '"';
        }
        out_ += '>';
    }

    void WriteEndTag(std::string_view name)
    {
        out_ += "</";
        for (const char c : name)
            out_ += Upper(c);
        out_ += '>';
    }

    void EnsureHead()
    {
        if (phase_ == EPhase::Initial)
            phase_ = EPhase::BeforeHead;
        if (phase_ == EPhase::BeforeHead) {
            out_ += "<HEAD>";
            phase_ = EPhase::InHead;
        }
    }

    void EnsureBody()
    {
        EnsureHead();
        if (phase_ == EPhase::InHead) {
            out_ += "</HEAD>";
            phase_ = EPhase::AfterHead;
        }
        if (phase_ == EPhase::AfterHead) {
            out_ += "<BODY>";
            Push("body", FlagsOf("body"), false);
            phase_ = EPhase::InBody;
        }
    }

    // The attributes of a tag from at to its end; returns just after the
    // '>', or npos for a tag the parser must read.
    std::size_t Attributes(std::size_t at, std::vector<TAttribute> &attributes)
    {
        attributes.clear();
        attributeText_.clear();
        for (;;) {
            while (at < page_.size() && IsTagSpace(page_[at]))
                ++at;
            if (at >= page_.size())
                return npos;
            if (page_[at] == '>')
                return at + 1;
            if (page_[at] == '/')
                return page_.compare(at, 2, "/>") == 0 ? at + 2 : npos;
            const std::size_t nameAt = at;
            while (at < page_.size() &&
                   (IsAlnum(page_[at]) || page_[at] == '-' || page_[at] == '_' || page_[at] == ':' || page_[at] == '.'))
                ++at;
            if (at == nameAt || at >= page_.size())
                return npos;
            TAttribute attribute{attributeText_.size(), at - nameAt, 0, 0, false};
            for (std::size_t k = nameAt; k < at; ++k)
                attributeText_ += Lower(page_[k]);
            for (const TAttribute &a : attributes)
                if (Name(a) == Name(attribute))
                    return npos; // the parser keeps the first
            attribute.valueAt = attributeText_.size();
            while (at < page_.size() && IsTagSpace(page_[at]))
                ++at;
            if (at < page_.size() && page_[at] == '=') {
                ++at;
                while (at < page_.size() && IsTagSpace(page_[at]))
                    ++at;
                if (at >= page_.size())
                    return npos;
                std::string_view raw;
                const char quote = page_[at];
                if (quote == '"' || quote == '\'') {
                    const std::size_t close = page_.find(quote, at + 1);
                    if (close == npos)
                        return npos;
                    raw = page_.substr(at + 1, close - at - 1);
                    at = close + 1;
                    if (at < page_.size() && !IsTagSpace(page_[at]) && page_[at] != '>' && page_[at] != '/')
                        return npos;
                } else {
                    const std::size_t valueAt = at;
                    while (at < page_.size() && !IsTagSpace(page_[at]) && page_[at] != '>') {
                        if (std::strchr("\"'<=`", page_[at]) != nullptr)
                            return npos;
                        ++at;
                    }
                    raw = page_.substr(valueAt, at - valueAt);
                }
                if (raw.find('&') == npos) {
                    attributeText_.append(raw);
                } else {
                    if (!Decode(raw, decoded_, attribute.converted))
                        return npos;
                    attributeText_ += decoded_;
                }
                attribute.valueSize = attributeText_.size() - attribute.valueAt;
            }
            attributes.push_back(attribute);
        }
    }

    // The text of a script, style or title element from at up to its end
    // tag; returns just after the end tag.
    std::size_t ElementText(std::size_t at, std::string_view name, std::string_view &text) const
    {
        for (std::size_t end = page_.find("</", at); end != npos; end = page_.find("</", end + 2)) {
            const std::size_t after = end + 2 + name.size();
            if (!StartsWithIgnoringCase(page_, end + 2, name) || after >= page_.size())
                continue;
            if (page_[after] != '>' && !IsTagSpace(page_[after]) && page_[after] != '/')
                continue;
            std::size_t gt = after;
            while (gt < page_.size() && IsTagSpace(page_[gt]))
                ++gt;
            if (gt >= page_.size() || page_[gt] != '>')
                return npos;
            text = page_.substr(at, end - at);
            return gt + 1;
        }
        return npos;
    }

    std::size_t StartTag(std::size_t nameAt)
    {
        std::size_t k = nameAt;
        while (k < page_.size() && (IsAlnum(page_[k]) || page_[k] == '-'))
            ++k;
        if (k >= page_.size() || (!IsTagSpace(page_[k]) && page_[k] != '/' && page_[k] != '>'))
            return npos;
        std::string name(page_.substr(nameAt, k - nameAt));
        for (char &c : name)
            c = Lower(c);
        const std::size_t tagEnd = Attributes(k, attributes_);
        if (tagEnd == npos)
            return npos;
        skipNewline_ = false;
        afterText_ = false;
        if (name == "html") {
            if (phase_ != EPhase::Initial)
                return npos;
            phase_ = EPhase::BeforeHead;
            return tagEnd;
        }
        if (name == "head") {
            if (phase_ > EPhase::BeforeHead)
                return npos;
            phase_ = EPhase::InHead;
            WriteStartTag(name, attributes_);
            return tagEnd;
        }
        if (name == "body") {
            if (phase_ > EPhase::AfterHead)
                return npos;
            EnsureHead();
            if (phase_ == EPhase::InHead)
                out_ += "</HEAD>";
            WriteStartTag(name, attributes_);
            Push("body", FlagsOf("body"), false);
            phase_ = EPhase::InBody;
            return tagEnd;
        }
        const unsigned flags = FlagsOf(name);
        const bool headElement = (flags & HeadElement) != 0;
        // After the head the parser puts a head element back into it; after
        // the body it goes back into the body.
        if ((headElement && phase_ == EPhase::AfterHead) || phase_ >= EPhase::AfterBody)
            return npos;
        if (headElement && phase_ <= EPhase::InHead)
            EnsureHead();
        else
            EnsureBody();
        if (phase_ == EPhase::InBody && !Allowed(name, flags))
            return npos;
        if ((flags & VoidElement) != 0) {
            WriteStartTag(name, attributes_);
            return tagEnd;
        }
        if ((flags & TextElement) != 0) {
            std::string_view text;
            const std::size_t end = ElementText(tagEnd, name, text);
            if (end == npos || (name == "script" && text.find("<!--") != npos))
                return npos;
            WriteStartTag(name, attributes_);
            if (name == "title") {
                bool converted = false;
                if (text.find('&') == npos)
                    Put(text, false, false);
                else if (Decode(text, decoded_, converted))
                    Put(decoded_, false, converted);
                else
                    return npos;
            } else {
                out_.append(text);
            }
            WriteEndTag(name);
            return end;
        }
        if (open_.size() >= MaxStraightDepth)
            return npos;
        if (name == "tr" && open_.back().name == "table") {
            out_ += "<TBODY>";
            Push("tbody", FlagsOf("tbody"), true);
        }
        WriteStartTag(name, attributes_);
        skipNewline_ = name == "pre" || name == "listing";
        Push(std::move(name), flags, false);
        return tagEnd;
    }

    // Whether a start tag in the body only opens its element there.
    bool Allowed(const std::string &name, unsigned flags) const
    {
        const TOpen &current = open_.back();
        if ((current.flags & TableContext) != 0) {
            if (OneOf(name, {"tbody", "thead", "tfoot"}))
                return current.name == "table";
            if (name == "tr")
                return current.name == "table" || OneOf(current.name, {"tbody", "thead", "tfoot"});
            if (name == "td" || name == "th")
                return current.name == "tr";
            return false; // the parser would move it out of the table
        }
        const bool paragraphOpen = IsOpen(ParagraphElement);
        if ((flags & (PlainPhrasing | PhrasingVoid | TextElement)) != 0)
            return true;
        if ((flags & LinkElement) != 0)
            return !IsOpen(LinkElement);
        if ((flags & VoidElement) != 0)
            return name != "hr" || !paragraphOpen;
        if ((flags & ClosesAParagraph) != 0) {
            if (paragraphOpen)
                return false;
            if ((flags & Heading) != 0 && (current.flags & Heading) != 0)
                return false;
            if ((flags & FormElement) != 0)
                return !IsOpen(FormElement);
            if (name == "li")
                return !ItemOpen({"li"});
            if (name == "dd" || name == "dt")
                return !ItemOpen({"dd", "dt"});
            return true;
        }
        if ((flags & ButtonElement) != 0)
            return !IsOpen(ButtonElement);
        // An element the parser does not know is opened like any other.
        return (flags & KnownToParser) == 0;
    }

    // Whether a list item (or definition) start tag would close one first.
    bool ItemOpen(std::initializer_list<std::string_view> names) const
    {
        for (std::size_t j = open_.size(); j-- > 0;) {
            if (std::find(names.begin(), names.end(), open_[j].name) != names.end())
                return true;
            if ((open_[j].flags & StopsItem) != 0)
                return false;
        }
        return false;
    }

    std::size_t EndTag(std::size_t nameAt)
    {
        std::size_t k = nameAt;
        while (k < page_.size() && (IsAlnum(page_[k]) || page_[k] == '-'))
            ++k;
        std::size_t gt = k;
        while (gt < page_.size() && IsTagSpace(page_[gt]))
            ++gt;
        if (gt >= page_.size() || page_[gt] != '>')
            return npos;
        std::string name;
        for (std::size_t i = nameAt; i < k; ++i)
            name += Lower(page_[i]);
        skipNewline_ = false;
        // The parser keeps text back until the next tag, and a form's end
        // tag takes the form off without putting the text in first: it
        // lands after the form.
        const bool afterText = std::exchange(afterText_, false);
        if (afterText && name == "form")
            return npos;
        switch (phase_) {
        case EPhase::InHead:
            if (name != "head")
                return npos;
            out_ += "</HEAD>";
            phase_ = EPhase::AfterHead;
            return gt + 1;
        case EPhase::InBody:
            break;
        case EPhase::AfterBody:
            if (name != "html")
                return npos;
            phase_ = EPhase::AfterAfterBody;
            return gt + 1;
        default:
            return npos;
        }
        const std::string &current = open_.back().name;
        if (name == "body" || name == "html") {
            if (current != "body")
                return npos;
            phase_ = name == "body" ? EPhase::AfterBody : EPhase::AfterAfterBody;
            return gt + 1;
        }
        if (name == "table" && open_.back().implied && open_.size() >= 2 && open_[open_.size() - 2].name == "table") {
            WriteEndTag("tbody");
            Pop();
        }
        if (open_.back().name != name)
            return npos;
        WriteEndTag(name);
        Pop();
        return gt + 1;
    }

    std::string_view page_;
    std::string &out_;
    EPhase phase_ = EPhase::Initial;
    bool seenDoctype_ = false;
    bool skipNewline_ = false; // just after a pre's start tag
    bool afterText_ = false;   // text came last
    std::vector<TOpen> open_;  // from body on
    int openOf_[std::size(Looked)] = {};
    std::vector<TAttribute> attributes_;
    std::string attributeText_;
    std::string decoded_;
    std::string escaped_;
    bool codePage_;
};

// Whether the parser takes every character of the page as it is: it drops
// or replaces a NUL, bytes that are no UTF-8, control characters other than
// the line breaks and tab, and noncharacters.
bool AllTakenAsTheyAre(std::string_view page)
{
    const auto *s = reinterpret_cast<const std::uint8_t *>(page.data());
    const auto n = static_cast<std::int32_t>(page.size());
    for (std::int32_t i = 0; i < n;) {
        const std::uint8_t b = s[i];
        if (b < 0x80) {
            if ((b < 0x20 && b != '\t' && b != '\n' && b != '\f' && b != '\r') || b == 0x7F)
                return false;
            ++i;
            continue;
        }
        // Most of a Japanese page: three bytes whose lead says no surrogate
        // and no noncharacter can be among them.
        if (((b >= 0xE1 && b <= 0xEC) || b == 0xEE) && i + 2 < n && (s[i + 1] & 0xC0) == 0x80 &&
            (s[i + 2] & 0xC0) == 0x80) {
            i += 3;
            continue;
        }
        UChar32 c = 0;
        U8_NEXT(s, i, n, c);
        if (c < 0 || (c >= 0x80 && c <= 0x9F) || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE)
            return false;
    }
    return true;
}

} // namespace

namespace {

bool Write(std::string_view page, std::string &out, bool codePage)
{
    // Line breaks as the parser reads them.
    std::string normalized;
    page = WithLineFeeds(page, normalized);
    const std::size_t size = out.size();
    if (TStraight(page, out, codePage).Run())
        return true;
    out.resize(size);
    return false;
}

} // namespace

bool WriteStraightPage(std::string_view utf8Page, std::string &out)
{
    if (!AllTakenAsTheyAre(utf8Page) || utf8Page.substr(0, 3) == "\xEF\xBB\xBF")
        return false;
    return Write(utf8Page, out, false);
}

bool WriteStraightCodePagePage(std::string_view cp932Page, std::string &out)
{
    // Every character converts back to its own bytes, and none is one the
    // parser would read otherwise: the page's bytes are what the UTF-8
    // reading would write back converted into the code page.
    if (!cp932::IsPlainMarkupText(cp932Page))
        return false;
    return Write(cp932Page, out, true);
}

} // namespace html
