/*
 * Turns a table of template names and "shows" patterns into piece trees, and renders those trees
 * with the arguments a template was given. Parse reads the table row by row, with TRowParser
 * checking each pattern and throwing on a bad one, so rendering deals only with well-formed trees.
 * Names from the table and names looked up both go through CanonicalTemplateName, which is what
 * makes them comparable. Find picks the tree and Render appends its text, leaving out whatever was
 * not given.
 */
#include "corpus/InlineTemplates.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <set>
#include <unordered_map>

namespace {

// The table as it stands in the data file, compiled in by the build.
constexpr std::string_view BuiltinTable =
#include "inline-templates.inc"
    ;

// The underscore counts as blank because names are compared with spaces and underscores alike;
// argument text goes through TrimmedSpaces instead.
bool IsBlank(char c)
{
    return c == ' ' || c == '_' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Bytes from 0x80 up are let through, so names in UTF-8 such as Japanese ones pass without being
// decoded.
bool IsArgumentNameChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Recursive-descent parser for one row's pattern. The position, the used names and the literal
// count run on through nested groups, so an object serves for one Parse, and LiteralBytes and
// ListsTargets mean something only after it.
class TRowParser {
public:
    TRowParser(std::string_view shows, std::size_t row) : shows_(shows), row_(row) {}

    std::vector<TShownText::TPiece> Parse()
    {
        // At the top level Pieces stops at a ']' without consuming it, so a position short of the
        // end means a stray bracket.
        std::vector<TShownText::TPiece> pieces = Pieces(false);
        if (at_ < shows_.size())
            Fail("a ']' with no '[' before it");
        return pieces;
    }

    std::size_t LiteralBytes() const { return literalBytes_; }
    bool ListsTargets() const { return targets_; }

private:
    using TPiece = TShownText::TPiece;

    [[noreturn]] void Fail(const std::string &why) const
    {
        throw std::invalid_argument("row " + std::to_string(row_) + ": " + why);
    }

    // Records a name for the whole row, groups included: "$1[x$1]" is refused. An empty name, as
    // from "${}" or "${a||b}", is refused here too.
    void Use(const std::string &name)
    {
        if (name.empty())
            Fail("an argument with no name");
        if (!used_.insert(name).second)
            Fail("argument " + name + " used twice");
    }

    // Reads pieces up to the end, or up to the matching ']' when inside a group. "a[b$1]" becomes
    // the literal "a" and a group holding the literal "b" and argument 1.
    std::vector<TPiece> Pieces(bool inGroup)
    {
        std::vector<TPiece> pieces;
        std::string literal;
        // Literal text is gathered until another kind of piece begins, so flush must come before
        // each such piece to keep the order. The clear is needed because a moved-from string has
        // no guaranteed content.
        const auto flush = [&] {
            if (!literal.empty()) {
                literalBytes_ += literal.size();
                pieces.push_back({TPiece::TKind::Literal, std::move(literal), {}, {}});
                literal.clear();
            }
        };
        while (at_ < shows_.size()) {
            const char c = shows_[at_];
            if (c == ']') {
                if (!inGroup)
                    break;
                flush();
                ++at_;
                return pieces;
            }
            if (c == '[') {
                flush();
                ++at_;
                std::vector<TPiece> group = Pieces(true);
                pieces.push_back({TPiece::TKind::Group, {}, {}, std::move(group)});
                continue;
            }
            if (c != '$') {
                literal += c;
                ++at_;
                continue;
            }
            flush();
            ++at_;
            if (at_ >= shows_.size())
                Fail("a '$' at the end");
            if (shows_[at_] == '*') {
                Use("*");
                pieces.push_back({TPiece::TKind::AllPositional, {}, {}, {}});
                ++at_;
            } else if (shows_.substr(at_).starts_with("「」")) {
                // Shares the name "*" with the "$*" form, so a row can use one of the two, once.
                Use("*");
                pieces.push_back({TPiece::TKind::Targets, {}, {}, {}});
                targets_ = true;
                at_ += std::string_view("「」").size();
            } else if (shows_[at_] >= '1' && shows_[at_] <= '9') {
                // Takes a single digit: "$12" is argument 1 followed by the literal "2". Argument
                // 12 has to be written "${12}".
                std::string name(1, shows_[at_++]);
                Use(name);
                pieces.push_back({TPiece::TKind::FirstGiven, {}, {name}, {}});
            } else if (shows_[at_] == '{') {
                const std::size_t close = shows_.find('}', at_);
                if (close == std::string_view::npos)
                    Fail("a '${' with no '}'");
                std::vector<std::string> names;
                std::string_view list = shows_.substr(at_ + 1, close - at_ - 1);
                // Splits at the bars, keeping the order as the order of preference: "${2|label}"
                // tries "2", then "label". With no bar left, find gives npos and substr takes the
                // rest as the last name.
                for (;;) {
                    const std::size_t bar = list.find('|');
                    std::string name(Trimmed(list.substr(0, bar)));
                    if (!std::all_of(name.begin(), name.end(), IsArgumentNameChar))
                        Fail("argument name '" + name + "'");
                    Use(name);
                    names.push_back(std::move(name));
                    if (bar == std::string_view::npos)
                        break;
                    list.remove_prefix(bar + 1);
                }
                pieces.push_back({TPiece::TKind::FirstGiven, {}, std::move(names), {}});
                at_ = close + 1;
            } else {
                Fail("a '$' before neither a digit, '*', '「」' nor '{'");
            }
        }
        if (inGroup)
            Fail("a '[' with no ']'");
        flush();
        return pieces;
    }

    // A view into the table text, needed only while parsing; the pieces copy what they keep.
    std::string_view shows_;
    std::size_t row_;
    std::size_t at_ = 0;
    std::size_t literalBytes_ = 0;
    bool targets_ = false;
    std::set<std::string> used_;
};

bool IsPositional(const std::string &name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Searches from the back so that the last argument of a name wins. The pointer is into the
// caller's vector and lasts only as long as its elements stay in place.
const TTemplateArgument *Given(const std::vector<TTemplateArgument> &arguments, const std::string &name)
{
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it)
        if (it->name == name)
            return &*it;
    return nullptr;
}

// The positional arguments in the order of their numbers, a number given
// twice with its last value, once.
std::vector<std::pair<unsigned long, std::string_view>> Positional(const std::vector<TTemplateArgument> &arguments)
{
    std::vector<std::pair<unsigned long, std::string_view>> positional;
    // At most eight digits are accepted, so stoul cannot overflow even where unsigned long has 32
    // bits; longer numbers are left out.
    for (const TTemplateArgument &argument : arguments)
        if (IsPositional(argument.name) && argument.name.size() < 9)
            positional.emplace_back(std::stoul(argument.name), argument.text);
    // The sort must be stable: equal numbers then stay in the order given, and the loop below
    // keeps the last of each run. From 2=b, 1=a, 2=c it makes a, b, c and keeps a and c.
    std::stable_sort(positional.begin(), positional.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<std::pair<unsigned long, std::string_view>> once;
    for (std::size_t i = 0; i < positional.size(); ++i)
        if (i + 1 == positional.size() || positional[i + 1].first != positional[i].first)
            once.push_back(positional[i]);
    return once;
}

std::string_view TrimmedSpaces(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\n' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// A hatnote's targets as a reader sees them: each positional argument
// that is not empty, shown by its label (l1, l2…) where one is given. The
// labels are gathered in one pass, so that a template of many arguments
// takes time in proportion to them.
std::vector<std::string_view> Targets(const std::vector<TTemplateArgument> &arguments)
{
    std::unordered_map<unsigned long, std::string_view> labels; // the last given of each number
    for (const TTemplateArgument &argument : arguments) {
        const std::string &name = argument.name;
        // Accepts "l1" but not "l", "l0" or "l01", and at most eight digits, for the same limit as
        // in Positional.
        if (name.size() > 1 && name.size() < 10 && name[0] == 'l' && name[1] != '0' && IsPositional(name.substr(1)))
            labels[std::stoul(name.substr(1))] = argument.text;
    }
    std::vector<std::string_view> targets;
    for (const auto &[number, text] : Positional(arguments)) {
        if (TrimmedSpaces(text).empty())
            continue;
        const auto label = labels.find(number);
        // A label of nothing but white space counts as not given, and the target itself is shown.
        targets.push_back(label != labels.end() && !TrimmedSpaces(label->second).empty() ? TrimmedSpaces(label->second)
                                                                                         : TrimmedSpaces(text));
    }
    return targets;
}

// Whether every argument a group's pieces name is given and not empty.
bool AllGiven(const std::vector<TShownText::TPiece> &pieces, const std::vector<TTemplateArgument> &arguments)
{
    // A nested group has to be complete too: in "[a$1[b$2]]" a missing 2 hides the whole outer
    // group. Literal and AllPositional pieces do not hold a group back.
    for (const TShownText::TPiece &piece : pieces) {
        if (piece.kind == TShownText::TPiece::TKind::Group && !AllGiven(piece.pieces, arguments))
            return false;
        if (piece.kind == TShownText::TPiece::TKind::Targets && Targets(arguments).empty())
            return false;
        if (piece.kind == TShownText::TPiece::TKind::FirstGiven &&
            std::none_of(piece.names.begin(), piece.names.end(), [&arguments](const std::string &name) {
                const TTemplateArgument *argument = Given(arguments, name);
                return argument && !argument->text.empty();
            }))
            return false;
    }
    return true;
}

// Appends the pieces in order, and those without an argument add nothing. For "$1[ ($2)]", 1=A
// alone gives "A", and with 2=B it gives "A (B)".
void RenderPieces(const std::vector<TShownText::TPiece> &pieces, const std::vector<TTemplateArgument> &arguments,
                  std::string &out)
{
    for (const TShownText::TPiece &piece : pieces) {
        switch (piece.kind) {
        case TShownText::TPiece::TKind::Literal:
            out += piece.literal;
            break;
        case TShownText::TPiece::TKind::FirstGiven:
            // An argument given as empty counts as missing, so the next name is tried; one holding
            // only spaces counts as given.
            for (const std::string &name : piece.names)
                if (const TTemplateArgument *argument = Given(arguments, name); argument && !argument->text.empty()) {
                    out += argument->text;
                    break;
                }
            break;
        case TShownText::TPiece::TKind::AllPositional:
            for (const auto &[number, text] : Positional(arguments))
                out += text;
            break;
        case TShownText::TPiece::TKind::Targets: {
            // 「A」, 「A」および「B」, 「A」、「B」、および「C」, as the
            // wiki lists them.
            const std::vector<std::string_view> targets = Targets(arguments);
            for (std::size_t i = 0; i < targets.size(); ++i) {
                if (i > 0)
                    out += targets.size() == 2 ? "および" : i + 1 == targets.size() ? "、および" : "、";
                out += "「";
                out += targets[i];
                out += "」";
            }
            break;
        }
        case TShownText::TPiece::TKind::Group:
            if (AllGiven(piece.pieces, arguments))
                RenderPieces(piece.pieces, arguments, out);
            break;
        }
    }
}

// Upper-cases the first code point, not the first byte, so that a multi-byte letter stays whole.
// The name must not be empty, since U8_NEXT reads a byte at once. Malformed UTF-8 at the start
// leaves the name as it is.
void AppendUpperFirst(std::string_view name, std::string &out)
{
    std::size_t i = 0;
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t *>(name.data()), i, name.size(), c);
    if (c < 0) {
        out += name;
        return;
    }
    const UChar32 upper = u_toupper(c);
    // Four bytes hold any code point in UTF-8.
    char buffer[4];
    int32_t length = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<uint8_t *>(buffer), length, 4, upper, error);
    if (error) {
        out += name;
        return;
    }
    out.append(buffer, static_cast<std::size_t>(length));
    out += name.substr(i);
}

} // namespace

void TShownText::Render(const std::vector<TTemplateArgument> &arguments, std::string &out) const
{
    RenderPieces(pieces_, arguments, out);
}

std::string CanonicalTemplateName(std::string_view written)
{
    std::string spaced;
    spaced.reserve(written.size());
    for (const char c : Trimmed(written)) {
        if (IsBlank(c)) {
            // Reading back() is valid because Trimmed has removed leading blanks, so a character
            // is already stored when the first blank comes.
            if (spaced.back() != ' ')
                spaced += ' ';
        } else if (c == '{' || c == '}' || c == '[' || c == ']' || c == '|' || c == '<' || c == '>' || c == '#') {
            return {};
        } else {
            spaced += c;
        }
    }
    std::string_view name = spaced;
    // One namespace prefix at most is removed, and the blanks after it: "template: foo__bar" has
    // become "template: foo bar" by now, then "foo bar", and ends as "Foo bar".
    for (const std::string_view prefix : {"template:", "テンプレート:", "Template:"})
        if (name.substr(0, prefix.size()) == prefix) {
            name = Trimmed(name.substr(prefix.size()));
            break;
        }
    // A bare "Template:" leaves nothing. This return also keeps the empty name from
    // AppendUpperFirst.
    if (name.empty())
        return {};
    std::string canonical;
    canonical.reserve(name.size() + 3);
    AppendUpperFirst(name, canonical);
    return canonical;
}

TInlineTemplates TInlineTemplates::Parse(std::string_view table)
{
    TInlineTemplates templates;
    std::size_t row = 0;
    while (!table.empty()) {
        // Comments and blank rows are counted too, so the number in an error is the line in the
        // data file.
        ++row;
        const std::size_t end = table.find('\n');
        std::string_view line = table.substr(0, end);
        table.remove_prefix(end == std::string_view::npos ? table.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (Trimmed(line).empty() || line.front() == '#')
            continue;
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos)
            throw std::invalid_argument("row " + std::to_string(row) + ": no tab between name and what it shows");
        std::string_view written = line.substr(0, tab);
        // A '*' at the end of the name makes the row stand for the names that begin with what
        // precedes it.
        const bool prefix = !written.empty() && written.back() == '*';
        if (prefix)
            written.remove_suffix(1);
        std::string name = CanonicalTemplateName(written);
        if (name.empty())
            throw std::invalid_argument("row " + std::to_string(row) + ": no template name");
        TRowParser parser(line.substr(tab + 1), row);
        // Parse must run before the check below, as it does the counting. The limit is in bytes: a
        // name of 6 allows 10 bytes of literals, or 34 when the row lists targets, and a Japanese
        // character usually takes three.
        auto shown = std::make_shared<const TShownText>(parser.Parse());
        // Braces and the name are gone from what is shown: the row may add
        // no more than that, whatever it is given.
        if (parser.LiteralBytes() > name.size() + 4 + (parser.ListsTargets() ? TargetListWords : 0))
            throw std::invalid_argument("row " + std::to_string(row) + ": shows more text of its own than its name");
        // Prefix rows keep the table's order and Find takes the first that fits, so a longer
        // prefix must stand before a shorter one it begins with.
        if (prefix)
            templates.prefixes_.emplace_back(std::move(name), std::move(shown));
        else if (!templates.exact_.emplace(std::move(name), std::move(shown)).second)
            throw std::invalid_argument("row " + std::to_string(row) + ": the template has a row already");
    }
    return templates;
}

const TInlineTemplates &TInlineTemplates::Builtin()
{
    // Parsed once, on the first call; a bad row in the built-in table makes that call throw.
    static const TInlineTemplates builtin = Parse(BuiltinTable);
    return builtin;
}

// An exact row wins over a prefix row. The pointer belongs to the table, so the caller must not
// delete it or keep it longer than the table.
const TShownText *TInlineTemplates::Find(std::string_view writtenName) const
{
    const std::string name = CanonicalTemplateName(writtenName);
    if (name.empty())
        return nullptr;
    if (const auto it = exact_.find(name); it != exact_.end())
        return it->second.get();
    // The name must be longer than the prefix: a row "Abc*" takes "Abcd" but not "Abc" itself.
    for (const auto &[prefix, shown] : prefixes_)
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0)
            return shown.get();
    return nullptr;
}
