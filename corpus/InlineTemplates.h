#pragma once
// Which templates of a wiki's running text show words to a reader, and
// which of their arguments: rules read from a table kept as data
// (inline-templates.tsv beside this file, compiled in), so that a template
// found showing words in real articles is one more row.

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// An argument as the template was given it: its name ("1", "2", … for the
// positional ones, counted as the wiki counts them) and its text as a
// reader sees it.
struct TTemplateArgument {
    std::string name;
    std::string_view text;
};

// What one template shows, built from a row's "shows" column.
class TShownText {
public:
    struct TPiece {
        enum class TKind { Literal, FirstGiven, AllPositional, Group, Targets } kind;
        std::string literal;            // Literal
        std::vector<std::string> names; // FirstGiven: the names to try, in order
        std::vector<TPiece> pieces;     // Group: shown only when every argument in it is given
    };

    explicit TShownText(std::vector<TPiece> pieces) : pieces_(std::move(pieces)) {}

    // The text for these arguments (a later argument of the same name wins,
    // as on the wiki), appended to out.
    void Render(const std::vector<TTemplateArgument> &arguments, std::string &out) const;

private:
    std::vector<TPiece> pieces_;
};

// What a row that lists targets (a hatnote's articles) may add of its own
// besides what its name and braces took: the words around the list.
inline constexpr std::size_t TargetListWords = 24;

class TInlineTemplates {
public:
    // The table the reader uses.
    static const TInlineTemplates &Builtin();

    // A table in the data file's form; throws std::invalid_argument naming
    // the row that is not.
    static TInlineTemplates Parse(std::string_view table);

    // What the template of this name (as written between the braces)
    // shows, or nullptr when it shows nothing.
    const TShownText *Find(std::string_view writtenName) const;

private:
    std::unordered_map<std::string, std::shared_ptr<const TShownText>> exact_;
    std::vector<std::pair<std::string, std::shared_ptr<const TShownText>>> prefixes_;
};

// A template's name as the wiki files it: spaces and underscores alike,
// runs of them one, none at either end, no "Template:" namespace before it,
// the first letter in upper case. Empty when the name cannot be a page's
// (a parser function, a magic word, markup in it).
std::string CanonicalTemplateName(std::string_view written);
