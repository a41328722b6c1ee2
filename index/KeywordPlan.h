#pragma once
// How a keyword is counted from the text index without a search: which
// tokens must stand where. Pure: the keyword's terms come in normalised,
// each character with its kind, and the plan names tokens by their text;
// the index looks them up.
//
// The index splits normalised text into runs of ASCII letters and of
// digits, one token each, and runs of any other characters (kana, kanji,
// symbols, blanks and the like) into the bigram at each character with the
// last character alone; each token takes one position. A term's place in a
// text is then told by the tokens the term itself splits into, at the same
// distances, but for its end: the text may go on after a closing run of
// bigram characters, so the term's lone last character drops (its bigram
// holds it), or when the run is just that character, any token starting
// with it will do. Letters and digits outside ASCII (a word to the index,
// not to a count) and a blank the normaliser leaves in a term go through a
// search. An index made before cannot tell "ls -l" from "ls-l", and keeps
// runs of symbols as words: there only a term of one run of letters, of
// digits or of kana and kanji is walked.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// A character of a normalised term, as the normaliser types it.
enum class TCharKind { Letter, Digit, Symbol, Blank, Other };

struct TNormalChar {
    std::string text; // its UTF-8
    char32_t code = 0;
    TCharKind kind = TCharKind::Other;
};

// One place a token must take: offset positions after its term's first
// token, the token itself or, with prefix, any token starting with it.
struct TTokenSlot {
    std::size_t term = 0;
    unsigned int offset = 0;
    std::string token;
    bool prefix = false;
    // The run of bigram characters the slot belongs to (its slots may be
    // thinned to a chain that holds every character in place), or -1.
    int run = -1;
};

struct TKeywordPlan {
    std::vector<TTokenSlot> places;
    // How many positions each term takes in a text: a place it occurs
    // again that far on or further does not overlap it.
    std::vector<unsigned int> positions;
    std::optional<char32_t> character; // a keyword of one bigram character
    std::string search;                // why a search has to count it, or empty: the places do
};

// The longest term walked.
inline constexpr std::size_t MaxPlannedTermCharacters = 128;

// The plan of a keyword's normalised terms; everyCharacter: the index is
// made as now (blanks and symbols bigram characters), not as before.
TKeywordPlan PlanKeyword(const std::vector<std::vector<TNormalChar>> &terms, bool everyCharacter);
