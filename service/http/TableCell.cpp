/*
 * Prepares one text as a cell of a tab-separated or quoted table. A text that a spreadsheet could
 * take for a formula first gets a leading apostrophe; then the separator decides whether breaks
 * become spaces or the cell is quoted.
 */
#include "service/http/TableCell.h"

#include <algorithm>
#include <string_view>

namespace {

// Digits with a decimal point or none, after a minus or none: what a
// spreadsheet reads as a number and never as a formula.
bool PlainNumber(std::string_view text)
{
    if (!text.empty() && text.front() == '-')
        text.remove_prefix(1);
    // Removes the leading digits and tells whether there were any, so "-12.5" passes while "5."
    // and ".5" do not.
    const auto digits = [&text] {
        std::size_t n = 0;
        while (n < text.size() && text[n] >= '0' && text[n] <= '9')
            ++n;
        text.remove_prefix(n);
        return n > 0;
    };
    if (!digits())
        return false;
    if (!text.empty() && text.front() == '.') {
        text.remove_prefix(1);
        if (!digits())
            return false;
    }
    return text.empty();
}

} // namespace

std::string TableCell(const std::string &text, char separator)
{
    std::string cell = text;
    // "-5" stays a number, but "-5+3" becomes "'-5+3".
    if (!cell.empty() && std::string_view("=+-@\t\r").find(cell.front()) != std::string_view::npos &&
        !PlainNumber(cell))
        cell.insert(0, 1, '\'');
    if (separator == '\t') {
        // Each break becomes one space, so a cell cannot split its row.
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
