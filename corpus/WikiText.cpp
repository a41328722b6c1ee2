#include "corpus/WikiText.h"

#include "corpus/InlineTemplates.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

namespace {

// Links nest only in a file's caption, which is dropped with the file:
// deeper openings are taken as text, so that closing a link costs at most
// this many moves of what it holds.
constexpr std::size_t MaxLinkDepth = 8;

// Templates that show words nest rarely (a reading inside a foreign word):
// deeper ones are dropped, so that closing one costs at most this many
// copies of what it shows.
constexpr std::size_t MaxShownTemplateDepth = 8;

// A template's name, a link's target and an argument's name are short: a
// longer run is no name, and looking for one's end stops there.
constexpr std::size_t MaxNameBytes = 512;

// Markup is two to four characters long: compared in place, which costs
// less than a call to compare memory for each.
bool StartsWith(std::string_view text, std::size_t at, std::string_view prefix)
{
    if (at > text.size() || text.size() - at < prefix.size())
        return false;
    for (std::size_t k = 0; k < prefix.size(); ++k)
        if (text[at + k] != prefix[k])
            return false;
    return true;
}

bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix)
{
    if (text.size() - at < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != prefix[i])
            return false;
    return true;
}

// The next "</name" (any case) from the position on.
std::size_t FindEndTag(std::string_view text, std::string_view name, std::size_t from)
{
    for (std::size_t at = text.find("</", from); at != std::string_view::npos; at = text.find("</", at + 2))
        if (StartsWithNoCase(text, at + 2, name))
            return at;
    return std::string_view::npos;
}

// Elements whose content a reader does not see as the article's text.
constexpr std::string_view HiddenElements[] = {
    "ref",        "math",         "timeline", "score",  "templatedata",  "graph",           "mapframe",
    "chem",       "ce",           "imagemap", "hiero",  "inputbox",      "syntaxhighlight", "source",
    "references", "categorytree", "style",    "script", "templatestyles"};

// Namespaces whose links show nothing in the text (a file, an image, a
// category): English and Japanese names.
constexpr std::string_view HiddenNamespaces[] = {"file",     "image", "media",    "category",
                                                 "ファイル", "画像",  "メディア", "カテゴリ"};

bool IsUrlStart(std::string_view text, std::size_t at)
{
    for (const std::string_view scheme :
         {"http://", "https://", "ftp://", "ftps://", "//", "mailto:", "news:", "irc://"})
        if (StartsWithNoCase(text, at, scheme))
            return true;
    return false;
}

// The prefix before ':' of a link target, when it names a namespace whose
// links show nothing, or another language's edition (ab:, zh-yue:).
bool IsHiddenLink(std::string_view target)
{
    while (!target.empty() && (target.front() == ' ' || target.front() == '_'))
        target.remove_prefix(1);
    if (!target.empty() && target.front() == ':')
        return false; // [[:Category:…]] is a visible link
    const std::size_t colon = target.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string prefix(target.substr(0, colon));
    while (!prefix.empty() && (prefix.back() == ' ' || prefix.back() == '_'))
        prefix.pop_back();
    std::transform(prefix.begin(), prefix.end(), prefix.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const std::string_view hidden : HiddenNamespaces)
        if (prefix == hidden)
            return true;
    // A language code: two or three letters, perhaps with parts after hyphens.
    if (prefix.size() < 2 || prefix.size() > 12 || !std::isalpha(static_cast<unsigned char>(prefix[0])))
        return false;
    const std::size_t first = prefix.find('-');
    const std::size_t letters = first == std::string::npos ? prefix.size() : first;
    return letters >= 2 && letters <= 3 &&
           std::all_of(prefix.begin(), prefix.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; });
}

void AppendUtf8(std::string &out, UChar32 c)
{
    char buffer[4];
    int32_t length = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<uint8_t *>(buffer), length, 4, c, error);
    if (!error)
        out.append(buffer, static_cast<std::size_t>(length));
}

// A character reference at text[at] ('&'): its length, with its character
// appended to out; 0 when it is none.
std::size_t Reference(std::string_view text, std::size_t at, std::string &out)
{
    const std::size_t semicolon = text.substr(0, at + 12).find(';', at + 1);
    if (semicolon == std::string_view::npos)
        return 0;
    const std::string_view name = text.substr(at + 1, semicolon - at - 1);
    if (name.size() >= 2 && name[0] == '#') {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty())
            return 0;
        long value = 0;
        for (const char c : digits) {
            const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : hex && std::isxdigit(static_cast<unsigned char>(c))
                              ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                              : -1;
            if (d < 0)
                return 0;
            value = value * (hex ? 16 : 10) + d;
            if (value > 0x10FFFF)
                return 0;
        }
        if (value == 0 || (value >= 0xD800 && value <= 0xDFFF))
            return 0;
        AppendUtf8(out, static_cast<UChar32>(value));
        return semicolon - at + 1;
    }
    static constexpr std::pair<std::string_view, UChar32> Named[] = {
        {"amp", '&'},       {"lt", '<'},        {"gt", '>'},        {"quot", '"'},      {"apos", '\''},
        {"nbsp", ' '},      {"ensp", ' '},      {"emsp", ' '},      {"thinsp", ' '},    {"ndash", 0x2013},
        {"mdash", 0x2014},  {"hellip", 0x2026}, {"times", 0x00D7},  {"divide", 0x00F7}, {"minus", 0x2212},
        {"middot", 0x00B7}, {"laquo", 0x00AB},  {"raquo", 0x00BB},  {"copy", 0x00A9},   {"reg", 0x00AE},
        {"deg", 0x00B0},    {"yen", 0x00A5},    {"plusmn", 0x00B1}, {"lsquo", 0x2018},  {"rsquo", 0x2019},
        {"ldquo", 0x201C},  {"rdquo", 0x201D},  {"larr", 0x2190},   {"rarr", 0x2192},   {"zwj", 0x200D},
        {"zwnj", 0x200C},   {"shy", 0x00AD},    {"sup2", 0x00B2},   {"sup3", 0x00B3},   {"frac12", 0x00BD}};
    for (const auto &[n, c] : Named)
        if (name == n) {
            AppendUtf8(out, c);
            return semicolon - at + 1;
        }
    return 0;
}

// A tag at text[at] ('<'): its name (lower case, without '/') and where it
// ends (one past '>'); false when what follows is no tag.
bool Tag(std::string_view text, std::size_t at, std::string &name, bool &closing, bool &selfClosing, std::size_t &end)
{
    std::size_t i = at + 1;
    closing = i < text.size() && text[i] == '/';
    if (closing)
        ++i;
    const std::size_t nameStart = i;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '-'))
        ++i;
    if (i == nameStart)
        return false;
    if (i < text.size() && !(text[i] == '>' || text[i] == '/' || std::isspace(static_cast<unsigned char>(text[i]))))
        return false;
    // Attributes end at the first '>' (a line break or another '<' first
    // means this was text).
    const std::size_t close = text.find_first_of("<>\n", i);
    if (close == std::string_view::npos || text[close] != '>')
        return false;
    name.assign(text.substr(nameStart, i - nameStart));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    selfClosing = close > at && text[close - 1] == '/';
    end = close + 1;
    return true;
}

bool IsHiddenElement(const std::string &name)
{
    return std::any_of(std::begin(HiddenElements), std::end(HiddenElements),
                       [&name](std::string_view hidden) { return name == hidden; });
}

// A behaviour switch such as __NOTOC__ or __目次非表示__ at text[at]: its
// length, or 0.
std::size_t BehaviourSwitch(std::string_view text, std::size_t at)
{
    if (!StartsWith(text, at, "__"))
        return 0;
    const std::size_t end = text.substr(0, at + 64).find("__", at + 2);
    if (end == std::string_view::npos || end == at + 2)
        return 0;
    const std::string_view word = text.substr(at + 2, end - at - 2);
    const bool plain = std::none_of(word.begin(), word.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b == ' ' || b == '\n' || b == '_' || (b < 0x80 && !std::isalnum(b));
    });
    return plain ? end + 2 - at : 0;
}

bool IsOneOf(char c, std::string_view set)
{
    return set.find(c) != std::string_view::npos;
}

std::string_view TrimmedBlanks(std::string_view text)
{
    while (!text.empty() && IsOneOf(text.front(), " \t\r\n"))
        text.remove_prefix(1);
    while (!text.empty() && IsOneOf(text.back(), " \t\r\n"))
        text.remove_suffix(1);
    return text;
}

// A line of a gallery is a file's name, then its options and its caption,
// each after a '|' (not one inside a link or a template): the caption, the
// last part that is no option, or nothing.
std::string_view GalleryCaption(std::string_view line)
{
    std::string_view caption;
    long depth = 0;
    std::size_t partStart = std::string_view::npos;
    const auto take = [&](std::size_t end) {
        if (partStart == std::string_view::npos)
            return;
        const std::string_view part = TrimmedBlanks(line.substr(partStart, end - partStart));
        static constexpr std::string_view Options[] = {"alt=", "link=", "page=", "lang=", "class=", "thumbtime="};
        const bool option = std::any_of(std::begin(Options), std::end(Options),
                                        [&part](std::string_view o) { return StartsWithNoCase(part, 0, o); });
        const bool size = part.size() > 2 && part.substr(part.size() - 2) == "px" &&
                          std::all_of(part.begin(), part.end() - 2,
                                      [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == 'x'; });
        if (!part.empty() && !option && !size)
            caption = part;
    };
    for (std::size_t j = 0; j < line.size(); ++j) {
        if (StartsWith(line, j, "[[") || StartsWith(line, j, "{{")) {
            ++depth;
            ++j;
        } else if (depth > 0 && (StartsWith(line, j, "]]") || StartsWith(line, j, "}}"))) {
            --depth;
            ++j;
        } else if (depth == 0 && line[j] == '|') {
            take(j);
            partStart = j + 1;
        }
    }
    take(line.size());
    return caption;
}

struct TLink {
    bool external;
    std::size_t start; // in the output
    std::size_t split; // where the label starts in the output (after '|' or ' '), or npos
};

// A template that shows words, while its arguments are read: they go to
// the output as any text does, and when the template closes, what it shows
// of them takes their place.
struct TShownTemplate {
    struct TArgument {
        std::string name;
        bool named;
        std::size_t start; // in the output
        std::size_t end;   // in the output, npos while it is read
    };
    const TShownText *shown;
    std::size_t start; // in the output
    std::size_t links; // links open when it opened: a '|' is its own only while no more are
    long long tables;  // tables open when it opened: likewise
    long long positional = 0;
    std::vector<TArgument> arguments;
};

class TStripper {
public:
    explicit TStripper(std::string_view text) : in_(text) { out_.reserve(text.size()); }

    std::string Run()
    {
        while (i_ < in_.size()) {
            if (templates_ > 0)
                InTemplate();
            else
                Step();
        }
        EndLine();
        // A template never closed shows nothing, whether it would show
        // words or not.
        if (!shown_.empty())
            out_.resize(std::min(out_.size(), shown_.front().start));
        return std::move(out_);
    }

private:
    // Inside a template nothing shows: only the braces are counted.
    void InTemplate()
    {
        const std::size_t next = in_.find_first_of("{}<", i_);
        if (next == std::string_view::npos) {
            i_ = in_.size();
            return;
        }
        i_ = next;
        if (in_[i_] == '{') {
            ++templates_;
            ++i_;
        } else if (in_[i_] == '}') {
            --templates_;
            ++i_;
        } else if (StartsWith(in_, i_, "<!--")) {
            SkipComment();
        } else {
            ++i_;
        }
    }

    void SkipComment()
    {
        const std::size_t end = in_.find("-->", i_ + 4);
        i_ = end == std::string_view::npos ? in_.size() : end + 3;
    }

    // Links and tables opened since the innermost template that shows
    // words opened are those the markup at hand belongs to.
    std::size_t OuterLinks() const { return shown_.empty() ? 0 : shown_.back().links; }
    long long OuterTables() const { return shown_.empty() ? 0 : shown_.back().tables; }
    bool InnerLinkOpen() const { return links_.size() > OuterLinks(); }

    void Step()
    {
        if (lineStart_) {
            lineStart_ = false;
            if (LineMarkup())
                return;
        }
        if (cellStart_) {
            cellStart_ = false;
            SkipCellAttributes();
        }
        if (i_ >= in_.size())
            return; // the line's markup or a cell's attributes were the text's last characters
        const char c = in_[i_];
        switch (c) {
        case '<':
            if (StartsWith(in_, i_, "<!--"))
                return SkipComment();
            return TagAt();
        case '{':
            if (StartsWith(in_, i_, "{{")) {
                if (!StartsWith(in_, i_, "{{{") && OpenShownTemplate())
                    return;
                // Braces are counted one by one: {{{parameter}}} and
                // {{template}} close alike.
                while (i_ < in_.size() && in_[i_] == '{') {
                    ++templates_;
                    ++i_;
                }
                return;
            }
            break;
        case '}':
            if (!shown_.empty() && StartsWith(in_, i_, "}}")) {
                CloseShownTemplate();
                i_ += 2;
                return;
            }
            break;
        case '[':
            if (StartsWith(in_, i_, "[[")) {
                if (const std::size_t end = HiddenLinkEnd(i_); end != std::string_view::npos) {
                    i_ = end;
                    return;
                }
                if (links_.size() < MaxLinkDepth)
                    links_.push_back({false, out_.size(), std::string::npos});
                i_ += 2;
                return;
            }
            if (IsUrlStart(in_, i_ + 1) && links_.size() < MaxLinkDepth) {
                links_.push_back({true, out_.size(), std::string::npos});
                ++i_;
                return;
            }
            break;
        case ']':
            if (InnerLinkOpen() && !links_.back().external && StartsWith(in_, i_, "]]")) {
                CloseLink();
                i_ += 2;
                return;
            }
            if (InnerLinkOpen() && links_.back().external) {
                CloseExternalLink();
                ++i_;
                return;
            }
            break;
        case '|':
            if (!shown_.empty() && !InnerLinkOpen() && tables_ <= OuterTables()) {
                NextArgument();
                return;
            }
            if (InnerLinkOpen() && !links_.back().external && links_.back().split == std::string::npos) {
                out_ += '|';
                links_.back().split = out_.size();
                ++i_;
                return;
            }
            if (tables_ > OuterTables() && !InnerLinkOpen() && StartsWith(in_, i_, "||")) {
                NextCell();
                return;
            }
            break;
        case '!':
            if (tables_ > OuterTables() && !InnerLinkOpen() && StartsWith(in_, i_, "!!")) {
                NextCell();
                return;
            }
            break;
        case ' ':
            if (InnerLinkOpen() && links_.back().external && links_.back().split == std::string::npos) {
                out_ += ' ';
                links_.back().split = out_.size();
                ++i_;
                return;
            }
            break;
        case ':':
            // "; term : definition": the colon sets the two apart, unseen.
            if (definitionTerm_ && !InnerLinkOpen() && shown_.empty()) {
                definitionTerm_ = false;
                while (!out_.empty() && out_.back() == ' ')
                    out_.pop_back();
                out_ += ' ';
                ++i_;
                while (i_ < in_.size() && in_[i_] == ' ')
                    ++i_;
                return;
            }
            break;
        case '\'':
            if (StartsWith(in_, i_, "''")) {
                while (i_ < in_.size() && in_[i_] == '\'')
                    ++i_;
                return;
            }
            break;
        case '&':
            if (const std::size_t n = Reference(in_, i_, out_)) {
                i_ += n;
                return;
            }
            break;
        case '_':
            if (const std::size_t n = BehaviourSwitch(in_, i_)) {
                i_ += n;
                return;
            }
            break;
        case '\n':
            EndLine();
            out_ += '\n';
            ++i_;
            lineStart_ = true;
            return;
        default:
            break;
        }
        // The character is text, and so is every one after it up to the
        // next that may be markup: they are copied at once.
        std::size_t j = i_ + 1;
        while (j < in_.size() && !MayBeMarkup(in_[j]))
            ++j;
        out_.append(in_.data() + i_, j - i_);
        i_ = j;
    }

    static bool MayBeMarkup(char c)
    {
        static constexpr auto Table = [] {
            std::array<bool, 256> table{};
            for (const char m : std::string_view("<{}[]|! '&_\n:"))
                table[static_cast<unsigned char>(m)] = true;
            return table;
        }();
        return Table[static_cast<unsigned char>(c)];
    }

    // "{{name" at i_, when the name is one of a template that shows words:
    // opened, and i_ at the '|' or "}}" after the name.
    bool OpenShownTemplate()
    {
        if (shown_.size() >= MaxShownTemplateDepth)
            return false;
        const std::size_t from = i_ + 2;
        const std::size_t limit = std::min(in_.size(), from + MaxNameBytes);
        std::size_t j = from;
        while (j < limit && !IsOneOf(in_[j], "|{}[]<"))
            ++j;
        if (j >= limit || (in_[j] != '|' && !StartsWith(in_, j, "}}")))
            return false;
        const TShownText *shown = TInlineTemplates::Builtin().Find(in_.substr(from, j - from));
        if (shown == nullptr)
            return false;
        shown_.push_back({shown, out_.size(), links_.size(), tables_, 0, {}});
        i_ = j;
        return true;
    }

    static void EndArgument(TShownTemplate &shown, std::size_t at)
    {
        if (!shown.arguments.empty() && shown.arguments.back().end == std::string::npos)
            shown.arguments.back().end = at;
    }

    // A '|' of the innermost template that shows words: its next argument,
    // named when a name and '=' come first.
    void NextArgument()
    {
        TShownTemplate &shown = shown_.back();
        EndArgument(shown, out_.size());
        ++i_;
        const std::size_t limit = std::min(in_.size(), i_ + MaxNameBytes);
        std::size_t j = i_;
        while (j < limit && !IsOneOf(in_[j], "=|{}[]<"))
            ++j;
        if (j < limit && in_[j] == '=') {
            shown.arguments.push_back(
                {std::string(TrimmedBlanks(in_.substr(i_, j - i_))), true, out_.size(), std::string::npos});
            i_ = j + 1;
        } else {
            shown.arguments.push_back({std::to_string(++shown.positional), false, out_.size(), std::string::npos});
        }
    }

    // "}}" of the innermost template that shows words: what it shows of its
    // arguments takes their place. Links and tables opened in it and left
    // open end with it.
    void CloseShownTemplate()
    {
        TShownTemplate shown = std::move(shown_.back());
        shown_.pop_back();
        EndArgument(shown, out_.size());
        if (links_.size() > shown.links)
            links_.resize(shown.links);
        tables_ = std::min(tables_, shown.tables);
        std::vector<TTemplateArgument> arguments;
        arguments.reserve(shown.arguments.size());
        const std::string_view out = out_;
        for (const TShownTemplate::TArgument &argument : shown.arguments) {
            // A heading's end may have taken back what an argument wrote.
            const std::size_t start = std::min(argument.start, out.size());
            const std::size_t end = std::max(start, std::min(argument.end, out.size()));
            std::string_view text = out.substr(start, end - start);
            if (argument.named)
                text = TrimmedBlanks(text);
            arguments.push_back({argument.name, text});
        }
        std::string text;
        shown.shown->Render(arguments, text);
        out_.resize(std::min(shown.start, out_.size()));
        out_ += text;
    }

    // "[[" at `at` opening a link that shows nothing (a file with its
    // caption, a category, another language's edition): one past its
    // matching "]]", however many lines and links its caption holds; npos
    // when it is no such link or is never closed.
    std::size_t HiddenLinkEnd(std::size_t at)
    {
        const std::size_t from = at + 2;
        const std::size_t limit = std::min(in_.size(), from + MaxNameBytes);
        std::size_t j = from;
        while (j < limit && !IsOneOf(in_[j], "|[]{}<\n"))
            ++j;
        if (j >= limit || (in_[j] != '|' && in_[j] != ']') || !IsHiddenLink(in_.substr(from, j - from)))
            return std::string_view::npos;
        if (!linkEnds_) {
            // Every "[[" from here on is matched with its "]]" once, in one
            // pass, so that finding each end costs nothing more.
            linkEnds_.emplace();
            std::vector<std::size_t> open;
            for (std::size_t k = at; k + 1 < in_.size();) {
                const char c = in_[k];
                if (c != '<' && c != '[' && c != ']') {
                    ++k;
                    continue;
                }
                if (StartsWith(in_, k, "<!--")) {
                    const std::size_t end = in_.find("-->", k + 4);
                    k = end == std::string_view::npos ? in_.size() : end + 3;
                } else if (StartsWith(in_, k, "[[")) {
                    open.push_back(k);
                    k += 2;
                } else if (StartsWith(in_, k, "]]") && !open.empty()) {
                    (*linkEnds_)[open.back()] = k + 2;
                    open.pop_back();
                    k += 2;
                } else {
                    ++k;
                }
            }
        }
        const auto found = linkEnds_->find(at);
        return found == linkEnds_->end() ? std::string_view::npos : found->second;
    }

    // Markup that only counts at the start of a line: tables, headings,
    // list marks, rules. True when it used up what it looked at.
    bool LineMarkup()
    {
        const bool inTable = tables_ > OuterTables();
        std::size_t j = i_;
        while (j < in_.size() && (in_[j] == ' ' || in_[j] == '\t') && inTable)
            ++j;
        if (StartsWith(in_, j, "{|")) {
            ++tables_;
            SkipLine();
            return true;
        }
        if (inTable) {
            if (StartsWith(in_, j, "|}")) {
                --tables_;
                SkipLine();
                return true;
            }
            if (StartsWith(in_, j, "|-")) {
                SkipLine();
                return true;
            }
            if (StartsWith(in_, j, "|+")) {
                i_ = j + 2;
                cellStart_ = true;
                return true;
            }
            if (j < in_.size() && (in_[j] == '|' || in_[j] == '!')) {
                i_ = j + 1;
                cellStart_ = true;
                return true;
            }
        }
        if (in_[i_] == '=') {
            while (i_ < in_.size() && in_[i_] == '=')
                ++i_;
            while (i_ < in_.size() && in_[i_] == ' ')
                ++i_;
            heading_ = true;
            return true;
        }
        if (StartsWith(in_, i_, "----")) {
            while (i_ < in_.size() && in_[i_] == '-')
                ++i_;
            return true;
        }
        if (in_[i_] == '*' || in_[i_] == '#' || in_[i_] == ':' || in_[i_] == ';') {
            while (i_ < in_.size() && (in_[i_] == '*' || in_[i_] == '#' || in_[i_] == ':' || in_[i_] == ';'))
                ++i_;
            definitionTerm_ = in_[i_ - 1] == ';';
            while (i_ < in_.size() && in_[i_] == ' ')
                ++i_;
            return true;
        }
        return false;
    }

    void SkipLine()
    {
        const std::size_t end = in_.find('\n', i_);
        i_ = end == std::string_view::npos ? in_.size() : end;
    }

    // Cells of a row are set apart by one space.
    void NextCell()
    {
        while (!out_.empty() && out_.back() == ' ')
            out_.pop_back();
        out_ += ' ';
        i_ += 2;
        cellStart_ = true;
    }

    // A table cell may start with its attributes up to a single '|'
    // (style="…" | text): they do not show, whatever templates they hold.
    // A link or the next cell first means the cell has none. Attributes are
    // short: looking for their end stops after a few hundred bytes, so that
    // cells by the thousand on one line cost no more than their length.
    void SkipCellAttributes()
    {
        const std::size_t limit = std::min(in_.size(), i_ + MaxNameBytes);
        long depth = 0;
        for (std::size_t j = i_; j < limit; ++j) {
            const char c = in_[j];
            if (c == '\n')
                break;
            if (StartsWith(in_, j, "{{")) {
                ++depth;
                ++j;
            } else if (depth > 0) {
                if (StartsWith(in_, j, "}}")) {
                    --depth;
                    ++j;
                }
            } else if (StartsWith(in_, j, "[[") || StartsWith(in_, j, "||") || StartsWith(in_, j, "!!")) {
                break;
            } else if (c == '|') {
                i_ = j + 1;
                break;
            }
        }
        while (i_ < in_.size() && in_[i_] == ' ')
            ++i_;
    }

    void TagAt()
    {
        std::string name;
        bool closing = false;
        bool selfClosing = false;
        std::size_t end = 0;
        if (!Tag(in_, i_, name, closing, selfClosing, end)) {
            out_ += '<';
            ++i_;
            return;
        }
        i_ = end;
        if (name == "br" || name == "p" || name == "div" || name == "li")
            out_ += ' ';
        const bool literal = name == "nowiki" || name == "pre";
        if (closing || selfClosing || !(IsHiddenElement(name) || literal || name == "gallery"))
            return;
        // Its content is taken up to its end tag; without one, only the tag
        // goes. An end tag looked for in vain is not looked for again: many
        // unclosed tags would otherwise take time growing with the square
        // of the text.
        std::size_t &missingFrom = missingEndTags_[name];
        if (missingFrom != 0 && i_ >= missingFrom)
            return;
        const std::size_t close = FindEndTag(in_, name, i_);
        if (close == std::string_view::npos) {
            missingFrom = i_;
            return;
        }
        const std::string_view content = in_.substr(i_, close - i_);
        if (literal)
            Literal(content);
        else if (name == "gallery")
            Gallery(content);
        const std::size_t after = in_.find('>', close);
        i_ = after == std::string_view::npos ? in_.size() : after + 1;
    }

    // Text shown as it is written, markup and all; only character
    // references stand for their characters.
    void Literal(std::string_view content)
    {
        for (std::size_t j = 0; j < content.size();) {
            if (content[j] == '&')
                if (const std::size_t n = Reference(content, j, out_)) {
                    j += n;
                    continue;
                }
            out_ += content[j++];
        }
    }

    // A gallery shows its pictures' captions, one after another, in a
    // block of its own: words before and after it stay apart.
    void Gallery(std::string_view content)
    {
        if (!out_.empty() && out_.back() != ' ' && out_.back() != '\n')
            out_ += ' ';
        while (!content.empty()) {
            const std::size_t end = content.find('\n');
            const std::string_view caption = GalleryCaption(content.substr(0, end));
            content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
            if (caption.empty())
                continue;
            if (!out_.empty() && out_.back() != ' ' && out_.back() != '\n')
                out_ += ' ';
            out_ += TStripper(caption).Run();
        }
        out_ += ' ';
    }

    void CloseLink()
    {
        const TLink link = links_.back();
        links_.pop_back();
        const std::size_t targetEnd = link.split == std::string::npos ? out_.size() : link.split - 1;
        const std::string_view target(out_.data() + link.start, targetEnd - link.start);
        if (IsHiddenLink(target)) {
            out_.resize(link.start);
        } else if (link.split != std::string::npos && link.split < out_.size()) {
            out_.erase(link.start, link.split - link.start); // the label
        } else {
            if (link.split != std::string::npos)
                out_.pop_back(); // [[target|]]: the target
            if (link.start < out_.size() && out_[link.start] == ':')
                out_.erase(link.start, 1);
        }
    }

    void CloseExternalLink()
    {
        const TLink link = links_.back();
        links_.pop_back();
        if (link.split == std::string::npos)
            out_.resize(link.start); // a bare numbered link shows no text
        else
            out_.erase(link.start, link.split - link.start);
    }

    // A line ends: a heading loses its closing marks; links do not run on.
    void EndLine()
    {
        if (heading_) {
            while (!out_.empty() && (out_.back() == '=' || out_.back() == ' ' || out_.back() == '\t'))
                out_.pop_back();
            heading_ = false;
        }
        links_.clear();
        for (TShownTemplate &shown : shown_)
            shown.links = 0;
        cellStart_ = false;
        definitionTerm_ = false;
    }

    std::string_view in_;
    std::string out_;
    std::size_t i_ = 0;
    long long templates_ = 0;
    long long tables_ = 0;
    std::vector<TLink> links_;
    std::vector<TShownTemplate> shown_;
    std::optional<std::unordered_map<std::size_t, std::size_t>> linkEnds_;
    std::map<std::string, std::size_t> missingEndTags_;
    bool lineStart_ = true;
    bool cellStart_ = false;
    bool heading_ = false;
    bool definitionTerm_ = false;
};

} // namespace

std::string WikiTextToText(std::string_view wikitext)
{
    return TStripper(wikitext).Run();
}
