#include "html/NestingCap.h"

#include "html/MarkupText.h"

#include <gumbo.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <map>
#include <vector>

namespace html {
namespace {

// The nesting follows the page's tags as the parser would, closely enough:
// it may count a level too many where the parser closes an element by
// itself, never too few for long, since each level it counts stands for a
// start tag that opened it.

bool IsVoid(std::string_view name)
{
    return OneOf(name, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img",
                        "input", "keygen", "link", "meta", "param", "source", "track", "wbr"});
}

// Elements whose content is text up to their own end tag.
bool IsRawText(std::string_view name)
{
    return OneOf(name, {"script", "style", "xmp", "iframe", "noembed", "noframes", "noscript", "textarea", "title"});
}

// Elements a list item's start tag does not look past for an open item
// to close (the parser's "special" elements, less address, div and p).
bool StopsItemSearch(std::string_view name)
{
    return OneOf(name, {"applet", "article",  "aside",    "blockquote", "body",    "button",   "caption",    "center",
                        "col",    "colgroup", "details",  "dir",        "dl",      "fieldset", "figcaption", "figure",
                        "footer", "form",     "frameset", "h1",         "h2",      "h3",       "h4",         "h5",
                        "h6",     "header",   "hgroup",   "html",       "listing", "main",     "marquee",    "menu",
                        "nav",    "object",   "ol",       "pre",        "section", "select",   "summary",    "table",
                        "tbody",  "td",       "template", "tfoot",      "th",      "thead",    "tr",         "ul"});
}

// Elements a paragraph-closing start tag does not look past for an open p.
bool StopsParagraphSearch(std::string_view name)
{
    return OneOf(name, {"applet", "button", "caption", "html", "marquee", "object", "table", "td", "template", "th"});
}

// Start tags that close an open paragraph first.
bool ClosesParagraph(std::string_view name)
{
    return OneOf(name, {"address", "article",   "aside", "blockquote", "center",   "dd",         "details", "dialog",
                        "dir",     "div",       "dl",    "dt",         "fieldset", "figcaption", "figure",  "footer",
                        "form",    "h1",        "h2",    "h3",         "h4",       "h5",         "h6",      "header",
                        "hgroup",  "hr",        "li",    "listing",    "main",     "menu",       "nav",     "ol",
                        "p",       "plaintext", "pre",   "section",    "summary",  "table",      "ul",      "xmp"});
}

// Tag names are compared in lower case; most fit a short string's own
// storage, so the stacks below allocate nothing per tag.
std::string LowerName(std::string_view name)
{
    std::string lower(name);
    for (char &c : lower)
        c = Lower(c);
    return lower;
}

// What the nesting needs to know of an element by its name, worked out once
// per name a page uses.
enum : unsigned {
    VoidElement = 1U << 0,
    RawTextElement = 1U << 1,
    StopsItem = 1U << 2,      // the search for an open list item
    StopsParagraph = 1U << 3, // the search for an open paragraph
    ClosesParagraphFirst = 1U << 4,
    ForeignElement = 1U << 5, // svg, math
    ClosesItsLike = 1U << 6,  // closes an innermost element of its own name
    CellElement = 1U << 7,    // td, th
    RowElement = 1U << 8,
    SectionElement = 1U << 9, // tbody, thead, tfoot
    OptionElement = 1U << 10,
    OptGroupElement = 1U << 11,
    ListItemElement = 1U << 12,
    DefinitionElement = 1U << 13, // dd, dt
    ParagraphElement = 1U << 14,
    FrameElement = 1U << 15, // html, head, body: made up where a page leaves them out
    PlainTextElement = 1U << 16,
};

unsigned Classify(std::string_view name)
{
    unsigned flags = 0;
    const auto set = [&flags](bool yes, unsigned flag) { flags |= yes ? flag : 0; };
    set(IsVoid(name), VoidElement);
    set(IsRawText(name), RawTextElement);
    set(StopsItemSearch(name), StopsItem);
    set(StopsParagraphSearch(name), StopsParagraph);
    set(ClosesParagraph(name), ClosesParagraphFirst);
    set(OneOf(name, {"svg", "math"}), ForeignElement);
    set(OneOf(name, {"option", "a", "button", "nobr", "td", "th", "tr"}), ClosesItsLike);
    set(OneOf(name, {"td", "th"}), CellElement);
    set(name == "tr", RowElement);
    set(OneOf(name, {"tbody", "thead", "tfoot"}), SectionElement);
    set(name == "option", OptionElement);
    set(name == "optgroup", OptGroupElement);
    set(name == "li", ListItemElement);
    set(OneOf(name, {"dd", "dt"}), DefinitionElement);
    set(name == "p", ParagraphElement);
    set(OneOf(name, {"html", "head", "body"}), FrameElement);
    set(name == "plaintext", PlainTextElement);
    return flags;
}

// Whether a start tag of the element opening closes the innermost open
// element, open, first: cells, rows, options and the elements that never
// nest in themselves.
bool ClosesCurrent(unsigned opening, bool sameName, unsigned open)
{
    if (sameName && (opening & ClosesItsLike) != 0)
        return true;
    if ((opening & (CellElement | RowElement)) != 0)
        return (open & CellElement) != 0;
    if ((opening & SectionElement) != 0)
        return (open & (CellElement | RowElement | SectionElement)) != 0;
    if ((opening & OptGroupElement) != 0)
        return (open & (OptionElement | OptGroupElement)) != 0;
    return false;
}

class TNesting {
public:
    explicit TNesting(std::string_view html) : html_(html) {}

    std::string_view Run(std::string &storage)
    {
        out_ = &storage;
        std::size_t pos = 0;
        while (pos < html_.size()) {
            const auto *lt = static_cast<const char *>(std::memchr(html_.data() + pos, '<', html_.size() - pos));
            if (!lt)
                break;
            pos = Markup(static_cast<std::size_t>(lt - html_.data()));
        }
        if (!rewriting_)
            return html_;
        out_->append(html_.substr(copied_));
        return *out_;
    }

private:
    static constexpr std::size_t npos = std::string_view::npos;

    // Handles the markup that starts with the '<' at lt; returns where the
    // text after it starts (the end of the page when it runs to the end).
    std::size_t Markup(std::size_t lt)
    {
        const std::size_t i = lt + 1;
        if (i >= html_.size())
            return html_.size();
        const char c = html_[i];
        if (c == '!')
            return Declaration(i);
        if (c == '?')
            return After('>', i);
        if (c == '/') {
            if (i + 1 < html_.size() && IsAsciiAlpha(html_[i + 1]))
                return Tag(lt, i + 1, true);
            return After('>', i);
        }
        if (IsAsciiAlpha(c))
            return Tag(lt, i, false);
        return i; // a '<' of the text itself
    }

    std::size_t After(char c, std::size_t from) const
    {
        const std::size_t at = html_.find(c, from);
        return at == npos ? html_.size() : at + 1;
    }

    // Comments, CDATA sections in foreign content, doctypes and other
    // declarations: passed over whole.
    std::size_t Declaration(std::size_t i)
    {
        if (html_.compare(i, 3, "!--") == 0) {
            if (html_.compare(i + 3, 1, ">") == 0)
                return i + 4;
            if (html_.compare(i + 3, 2, "->") == 0)
                return i + 5;
            const std::size_t dashes = html_.find("-->", i + 3);
            const std::size_t bang = html_.find("--!>", i + 3);
            const std::size_t end =
                std::min(dashes == npos ? html_.size() : dashes + 3, bang == npos ? html_.size() : bang + 4);
            return end;
        }
        if (foreign_ > 0 && html_.compare(i, 8, "![CDATA[") == 0) {
            const std::size_t end = html_.find("]]>", i + 8);
            return end == npos ? html_.size() : end + 3;
        }
        return After('>', i);
    }

    // A start or end tag whose name starts at nameAt; returns where the
    // text after it starts.
    std::size_t Tag(std::size_t lt, std::size_t nameAt, bool end)
    {
        std::size_t k = nameAt;
        while (k < html_.size() && !IsTagSpace(html_[k]) && html_[k] != '/' && html_[k] != '>')
            ++k;
        const std::size_t tagEnd = TagEnd(k);
        if (tagEnd == npos)
            return html_.size(); // a tag cut off by the end of the page is no tag
        const int tag = TagOf(LowerName(html_.substr(nameAt, k - nameAt)));
        if (end)
            EndTag(lt, tagEnd, tag);
        else
            return StartTag(lt, tagEnd, tag);
        return tagEnd;
    }

    // Just after the '>' that ends a tag whose attributes start at k; a
    // quoted attribute value may hold a '>' of its own.
    std::size_t TagEnd(std::size_t k) const
    {
        while (k < html_.size()) {
            const char c = html_[k];
            if (c == '>')
                return k + 1;
            ++k;
            if (c != '=')
                continue;
            while (k < html_.size() && IsTagSpace(html_[k]))
                ++k;
            if (k < html_.size() && (html_[k] == '"' || html_[k] == '\'')) {
                const std::size_t close = html_.find(html_[k], k + 1);
                if (close == npos)
                    return npos;
                k = close + 1;
            }
        }
        return npos;
    }

    std::size_t StartTag(std::size_t lt, std::size_t tagEnd, int tag)
    {
        const bool selfClosing = html_[tagEnd - 2] == '/';
        const unsigned flags = tags_[tag].flags;
        if ((flags & PlainTextElement) != 0)
            return html_.size(); // everything after it is text
        if ((flags & RawTextElement) != 0 && foreign_ == 0)
            return RawTextEnd(tagEnd, tags_[tag].name);
        if ((flags & (VoidElement | FrameElement)) != 0 || (foreign_ > 0 && selfClosing))
            return tagEnd;
        CloseImplied(tag);
        // An element at the limit that turns out to hold elements gives up
        // its tags to them.
        if (!open_.empty() && open_.back().shown == EShown::AtLimit)
            WithoutTags(open_.back());
        if (shown_ + 1 < MaxNesting) {
            Push(tag, EShown::Whole);
        } else {
            Push(tag, EShown::AtLimit);
            limitLt_ = lt;
            limitTagEnd_ = tagEnd;
        }
        return tagEnd;
    }

    void EndTag(std::size_t lt, std::size_t tagEnd, int tag)
    {
        if (tags_[tag].open == 0)
            return; // closes nothing the page opened: as it is
        std::size_t j = open_.size();
        while (open_[--j].tag != tag) {
        }
        // An element at the limit inside the one closed is closed in front
        // of the end tag, so that the parser never closes it by searching.
        const TOpen &top = open_.back();
        const bool closesAtLimit = j + 1 < open_.size() && top.shown == EShown::AtLimit;
        const std::string atLimit = closesAtLimit ? "</" + tags_[top.tag].name + ">" : std::string();
        if (open_[j].shown == EShown::Without)
            Replace(lt, tagEnd, atLimit);
        else if (closesAtLimit)
            Replace(lt, lt, atLimit);
        while (open_.size() > j)
            Pop();
    }

    // Just after the end tag that closes a raw text element, or the end of
    // the page.
    std::size_t RawTextEnd(std::size_t from, const std::string &name) const
    {
        for (std::size_t at = html_.find("</", from); at != npos; at = html_.find("</", at + 2)) {
            const std::size_t after = at + 2 + name.size();
            if (StartsWithIgnoringCase(html_, at + 2, name) &&
                (after == html_.size() || IsTagSpace(html_[after]) || html_[after] == '/' || html_[after] == '>')) {
                const std::size_t tagEnd = TagEnd(after);
                return tagEnd == npos ? html_.size() : tagEnd;
            }
        }
        return html_.size();
    }

    // The elements the parser closes by itself before it opens tag.
    void CloseImplied(int tag)
    {
        const unsigned flags = tags_[tag].flags;
        if ((flags & ListItemElement) != 0)
            CloseDownTo(ListItemElement, StopsItem);
        else if ((flags & DefinitionElement) != 0)
            CloseDownTo(DefinitionElement, StopsItem);
        if ((flags & ClosesParagraphFirst) != 0)
            CloseDownTo(ParagraphElement, StopsParagraph);
        while (!open_.empty() && ClosesCurrent(flags, open_.back().tag == tag, tags_[open_.back().tag].flags))
            Pop();
    }

    // Closes the innermost open element of the kind target, and all inside
    // it, unless an element that stops the search comes first.
    void CloseDownTo(unsigned target, unsigned stops)
    {
        if (openOf_[KindIndex(target)] == 0)
            return; // nothing to look for: spares a walk down a deep stack
        for (std::size_t j = open_.size(); j-- > 0;) {
            const unsigned flags = tags_[open_[j].tag].flags;
            if ((flags & target) != 0) {
                while (open_.size() > j)
                    Pop();
                return;
            }
            if ((flags & stops) != 0)
                return;
        }
    }

    // The kinds whose open elements are counted: list items, definitions,
    // paragraphs.
    static std::size_t KindIndex(unsigned kind)
    {
        return kind == ListItemElement ? 0 : kind == DefinitionElement ? 1 : 2;
    }

    static constexpr unsigned CountedKinds = ListItemElement | DefinitionElement | ParagraphElement;

    // The tag's number in tags_, which learns a name the first time it
    // comes.
    int TagOf(const std::string &lowerName)
    {
        const GumboTag known = gumbo_tagn_enum(lowerName.data(), static_cast<unsigned>(lowerName.size()));
        int *slot = nullptr;
        if (known != GUMBO_TAG_UNKNOWN) {
            slot = &known_[known];
        } else {
            const auto it = unknown_.try_emplace(lowerName, -1).first;
            slot = &it->second;
        }
        if (*slot < 0) {
            *slot = static_cast<int>(tags_.size());
            tags_.push_back({lowerName, Classify(lowerName), 0});
        }
        return *slot;
    }

    enum class EShown : unsigned char {
        Whole,   // with its tags, below the limit
        AtLimit, // with its tags at the limit, as long as it holds no element
        Without, // past the limit: its tags left out
    };

    struct TOpen {
        int tag;
        EShown shown;
    };

    bool IsForeign(const TOpen &open) const { return (tags_[open.tag].flags & ForeignElement) != 0; }

    void Count(int tag, int change)
    {
        TTag &t = tags_[tag];
        t.open += change;
        if ((t.flags & CountedKinds) != 0)
            openOf_[KindIndex(t.flags & CountedKinds)] += change;
    }

    void Push(int tag, EShown shown)
    {
        Count(tag, 1);
        open_.push_back({tag, shown});
        ++shown_;
        if (IsForeign(open_.back()))
            ++foreign_;
    }

    void Pop()
    {
        const TOpen &top = open_.back();
        Count(top.tag, -1);
        if (top.shown != EShown::Without) {
            --shown_;
            if (IsForeign(top))
                --foreign_;
        }
        open_.pop_back();
    }

    // The element at the limit holds an element: its start tag is left out
    // (nothing after it has been rewritten yet: an end tag that would be
    // closes the element first), and so will its end tag be.
    void WithoutTags(TOpen &open)
    {
        Replace(limitLt_, limitTagEnd_, {});
        open.shown = EShown::Without;
        --shown_;
        if (IsForeign(open))
            --foreign_;
    }

    // The bytes from lt up to tagEnd reach the parser as text instead.
    void Replace(std::size_t lt, std::size_t tagEnd, std::string_view text)
    {
        if (!rewriting_) {
            rewriting_ = true;
            out_->clear();
            out_->reserve(html_.size());
        }
        out_->append(html_.substr(copied_, lt - copied_));
        out_->append(text);
        copied_ = tagEnd;
    }

    std::string_view html_;
    std::string *out_ = nullptr;
    bool rewriting_ = false;
    std::size_t copied_ = 0;  // html_ is in out_ up to here
    std::vector<TOpen> open_; // the elements open, outermost first
    std::size_t shown_ = 0;   // of them, those whose tags reach the parser
    // The start tag of the element open at the limit, if any.
    std::size_t limitLt_ = 0;
    std::size_t limitTagEnd_ = 0;
    // Every element name the page has used, with how many of it are open:
    // most searches down the stack need not start.
    struct TTag {
        std::string name;
        unsigned flags;
        int open;
    };
    std::vector<TTag> tags_;
    std::vector<int> known_ = std::vector<int>(GUMBO_TAG_LAST, -1); // tags_ of the names the parser knows
    std::map<std::string, int, std::less<>> unknown_;               // and of others
    int openOf_[3] = {};                                            // list items, definitions, paragraphs
    int foreign_ = 0;                                               // open svg and math elements whose tags are shown
};

} // namespace

std::string_view CapNesting(std::string_view html, std::string &storage)
{
    return TNesting(html).Run(storage);
}

} // namespace html
