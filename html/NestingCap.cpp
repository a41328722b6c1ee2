#include "html/NestingCap.h"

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

bool IsAsciiAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsTagSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool OneOf(std::string_view name, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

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

// Whether a start tag named name closes the innermost open element, named
// open, first: cells, rows, options and the elements that never nest in
// themselves.
bool ClosesCurrent(std::string_view name, std::string_view open)
{
    if (name == open && OneOf(name, {"option", "a", "button", "nobr", "td", "th", "tr"}))
        return true;
    if (OneOf(name, {"td", "th"}))
        return OneOf(open, {"td", "th"});
    if (name == "tr")
        return OneOf(open, {"td", "th"});
    if (OneOf(name, {"tbody", "thead", "tfoot"}))
        return OneOf(open, {"td", "th", "tr", "tbody", "thead", "tfoot"});
    if (name == "optgroup")
        return OneOf(open, {"option", "optgroup"});
    return false;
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

bool StartsWithIgnoringCase(std::string_view text, std::size_t at, std::string_view lowerPrefix)
{
    if (text.size() - at < lowerPrefix.size())
        return false;
    for (std::size_t i = 0; i < lowerPrefix.size(); ++i)
        if (Lower(text[at + i]) != lowerPrefix[i])
            return false;
    return true;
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
        const std::string name = LowerName(html_.substr(nameAt, k - nameAt));
        const std::size_t tagEnd = TagEnd(k);
        if (tagEnd == npos)
            return html_.size(); // a tag cut off by the end of the page is no tag
        if (end)
            EndTag(lt, tagEnd, name);
        else
            return StartTag(lt, tagEnd, name);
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

    std::size_t StartTag(std::size_t lt, std::size_t tagEnd, const std::string &name)
    {
        const bool selfClosing = html_[tagEnd - 2] == '/';
        if (name == "plaintext")
            return html_.size(); // everything after it is text
        if (IsRawText(name) && foreign_ == 0)
            return RawTextEnd(tagEnd, name);
        if (IsVoid(name) || name == "html" || name == "head" || name == "body" || (foreign_ > 0 && selfClosing))
            return tagEnd;
        CloseImplied(name);
        // An element at the limit that turns out to hold elements gives up
        // its tags to them.
        if (!open_.empty() && open_.back().shown == EShown::AtLimit)
            WithoutTags(open_.back());
        if (shown_ + 1 < MaxNesting) {
            Push(name, EShown::Whole);
        } else {
            Push(name, EShown::AtLimit);
            limitLt_ = lt;
            limitTagEnd_ = tagEnd;
        }
        return tagEnd;
    }

    void EndTag(std::size_t lt, std::size_t tagEnd, const std::string &name)
    {
        const auto named = openCount_.find(name);
        if (named == openCount_.end() || named->second == 0)
            return; // closes nothing the page opened: as it is
        std::size_t j = open_.size();
        while (open_[--j].name != &*named) {
        }
        // An element at the limit inside the one closed is closed in front
        // of the end tag, so that the parser never closes it by searching.
        const TOpen &top = open_.back();
        const bool closesAtLimit = j + 1 < open_.size() && top.shown == EShown::AtLimit;
        const std::string atLimit = closesAtLimit ? "</" + top.name->first + ">" : std::string();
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

    // The elements the parser closes by itself before it opens name.
    void CloseImplied(const std::string &name)
    {
        if (name == "li")
            CloseDownTo({"li"}, StopsItemSearch);
        else if (name == "dd" || name == "dt")
            CloseDownTo({"dd", "dt"}, StopsItemSearch);
        if (ClosesParagraph(name))
            CloseDownTo({"p"}, StopsParagraphSearch);
        while (!open_.empty() && ClosesCurrent(name, open_.back().name->first))
            Pop();
    }

    // Closes the innermost open element named one of targets, and all
    // inside it, unless an element that stops the search comes first.
    void CloseDownTo(std::initializer_list<std::string_view> targets, bool (*stops)(std::string_view))
    {
        if (std::none_of(targets.begin(), targets.end(), [this](std::string_view t) { return IsOpen(t); }))
            return; // nothing to look for: spares a walk down a deep stack
        for (std::size_t j = open_.size(); j-- > 0;) {
            const std::string &name = open_[j].name->first;
            if (std::find(targets.begin(), targets.end(), name) != targets.end()) {
                while (open_.size() > j)
                    Pop();
                return;
            }
            if (stops(name))
                return;
        }
    }

    bool IsOpen(std::string_view name) const
    {
        const auto it = openCount_.find(name);
        return it != openCount_.end() && it->second > 0;
    }

    enum class EShown : unsigned char {
        Whole,   // with its tags, below the limit
        AtLimit, // with its tags at the limit, as long as it holds no element
        Without, // past the limit: its tags left out
    };

    struct TOpen {
        std::pair<const std::string, int> *name; // and how many of that name are open
        EShown shown;
    };

    static bool IsForeign(const TOpen &open) { return open.name->first == "svg" || open.name->first == "math"; }

    void Push(const std::string &name, EShown shown)
    {
        auto &named = *openCount_.try_emplace(name, 0).first;
        ++named.second;
        open_.push_back({&named, shown});
        ++shown_;
        if (IsForeign(open_.back()))
            ++foreign_;
    }

    void Pop()
    {
        const TOpen &top = open_.back();
        --top.name->second;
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
    // How many of each element are open: most searches down the stack
    // need not start. A node keeps its place, so open_ points into it.
    std::map<std::string, int, std::less<>> openCount_;
    int foreign_ = 0; // open svg and math elements whose tags are shown
};

} // namespace

std::string_view CapNesting(std::string_view html, std::string &storage)
{
    return TNesting(html).Run(storage);
}

} // namespace html
