#pragma once
// The search run: every keyword of the list looked up in turn, its hit
// count written beside it in the results grid (TFHitTally::BRunClick).

#include <QString>

#include <vector>

// The lines of the keyword list as the text box counts them: a final empty
// line after the last line break is no line; CR LF, LF and CR all break.
std::vector<QString> KeywordLines(const QString &text);
