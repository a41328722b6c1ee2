#pragma once
// Literary works as Aozora Bunko publishes them: a header (title, author),
// the legend of the notation between two dashed lines, the work written with
// its notation in the text (readings in 《》, ｜ where a reading's base
// begins, notes in ［＃］, a character outside the character set as ※ and a
// note that names it), and a colophon from 底本： on.

#include <optional>
#include <string>
#include <string_view>

struct TAozoraWork {
    std::string title; // the header's lines: title (and subtitle), author
    std::string text;  // what a reader of the book sees: no readings, notes, legend or colophon
    // Notes for a character that name a position or code point where there
    // is no character: dropped.
    long long unknownCharacters = 0;
};

// The work, when the text (UTF-8) is one: known by the notation's legend
// near its start, or by its colophon (a line starting with 底本： and the
// library's name after it). Nothing for any other text.
std::optional<TAozoraWork> ReadAozoraWork(std::string_view text);

// The lines with the notation taken out: readings and their ｜ marks, notes
// (a note for a character replaced by it where it names a JIS X 0213
// plane-row-cell or a Unicode code point), ／＼ as the long repeat mark
// 〳〵 (／″＼ as 〴〵). Notation that is not closed on its line stays as
// text. Never longer than the lines; time linear in their length.
std::string AozoraNotationToText(std::string_view lines, long long &unknownCharacters);
