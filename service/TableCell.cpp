/*
 * Makes one table cell from a text, disarming formulas first and then fitting it to the separator.
 */
#include "service/TableCell.h"

#include <algorithm>
#include <string_view>

std::string TableCell(const std::string &text, char separator)
{
    std::string cell = text;
    // Comes before tabs are replaced, which would hide a leading one: in TSV, tab and x become '
    // x.
    if (!cell.empty() && std::string_view("=+-@\t\r").find(cell.front()) != std::string_view::npos)
        cell.insert(0, 1, '\'');
    if (separator == '\t') {
        std::replace_if(
            cell.begin(), cell.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
        return cell;
    }
    if (cell.find_first_of(",\"\r\n") == std::string::npos)
        return cell;
    std::string quoted = "\"";
    // Inner quotes are doubled: a"b becomes "a""b".
    for (const char c : cell) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + '"';
}
