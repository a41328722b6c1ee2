#pragma once
// The service's HTTP core: the server and what it answers with; it
// knows no page, the pages hand their handlers to it.
//
// A cell of a table the service gives to download. One a spreadsheet would
// run as a formula (starting with =, +, -, @, a tab or a carriage return)
// starts with a quote, so that it is read as text, but a plain number (a
// negative logDice, -0.49) stays a number; in CSV a cell that holds
// a separator, a quote or a line break is quoted, in TSV tabs and line
// breaks become spaces.

#include <string>

std::string TableCell(const std::string &text, char separator);
