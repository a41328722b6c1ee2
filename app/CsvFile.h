#pragma once
// The export file: one line per data row, two fields with a comma between
// them, CR LF after each line, the code page 932 bytes as they are.

#include "text/GridData.h"

#include <functional>
#include <string>
#include <string_view>

// A field that holds a comma or a double quote is put in double quotes
// with each quote doubled, so that every line reads back as two fields;
// any other field is written exactly as it is.
std::string CsvField(std::string_view text);

// Writes rows 1 .. RowCount-1 of columns 0 and 1 to path, calling
// beforeEachRow ahead of each row (the window pumps its events there). The file replaces an earlier one only when it
// is complete; a failure throws a TIOError and leaves the earlier file.
void WriteCsvFile(const std::string &path, const TGridData &grid, const std::function<void()> &beforeEachRow);
