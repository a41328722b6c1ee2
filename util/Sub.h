#pragma once
// Small services of the program's own: its short version text and the
// folder where exports go.

#include <QString>

#include <string>
#include <string_view>

// The first four single-digit fields of the FileVersion, as "1.234"; empty
// when the block, its translation or its FileVersion is missing.
std::string GetVersionText();
std::string GetVersionText(std::string_view resource);

// The user's desktop folder, without a trailing separator.
QString GetDesktopFolder();
