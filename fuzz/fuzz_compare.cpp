// A list of keywords compared, and the tables made of it. The list comes
// as a request's body would (urlencoded, multipart, JSON, in a charset
// named or not) and is read as UTF-8 whatever it holds. Whatever the
// list holds, the page's markup is the same as for plain keywords (no text
// of the list becomes markup, in the table or in the charts), the CSV reads
// back as one row a keyword with every cell in place, the TSV has as many
// cells in every line, and no cell of either starts as a spreadsheet's
// formula would.
#include "FuzzCheck.h"
#include "service/http/TableCell.h"
#include "service/pages/ComparePage.h"
#include "service/pages/CompareRequest.h"
#include "text/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The cells of CSV as a spreadsheet reads them: quoted cells may hold
// separators, quotes doubled and line breaks; rows end in CR LF.
std::vector<std::vector<std::string>> ReadCsv(const std::string &text)
{
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        std::string &cell = rows.back().back();
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                cell += '"', ++i;
            else if (c == '"')
                quoted = false;
            else
                cell += c;
        } else if (c == '"' && cell.empty()) {
            quoted = true;
        } else if (c == ',') {
            rows.back().emplace_back();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            rows.emplace_back(1);
            ++i;
        } else {
            cell += c;
        }
    }
    rows.pop_back(); // after the last CR LF
    return rows;
}

// A negative number written as one (-12, -0.49) is a number to a
// spreadsheet, never a formula.
bool NegativeNumber(const std::string &cell)
{
    const std::size_t point = cell.find('.');
    const auto digits = [&cell](std::size_t from, std::size_t to) {
        return to > from &&
               std::all_of(cell.begin() + static_cast<std::ptrdiff_t>(from),
                           cell.begin() + static_cast<std::ptrdiff_t>(to), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (cell.size() < 2 || cell.front() != '-')
        return false;
    if (point == std::string::npos)
        return digits(1, cell.size());
    return digits(1, point) && digits(point + 1, cell.size());
}

bool LooksLikeFormula(const std::string &cell)
{
    return !cell.empty() && std::string_view("=+-@\t\r").find(cell.front()) != std::string_view::npos &&
           !NegativeNumber(cell);
}

TComparison Compared(const std::vector<std::string> &keywords, const uint8_t *figures, std::size_t size)
{
    TComparison comparison{{"/a/<b>", "/c/d&e"}, {}};
    for (std::size_t k = 0; k < keywords.size(); ++k) {
        const auto figure = [&](std::size_t i) -> long long {
            const uint8_t byte = size > 0 ? figures[(k * 5 + i) % size] : 0;
            return byte == 255 ? -1 : byte * 1000LL;
        };
        TCompareRow row{keywords[k], {}, {}};
        row.result.count = figure(0) < 0 ? 0 : figure(0);
        row.result.documents = row.result.count + 7;
        row.result.occurrences = figure(1);
        row.result.characters = figure(2);
        row.result.sources = {{"/a/<b>", row.result.count, row.result.documents, figure(3), figure(4)}};
        comparison.rows.push_back(std::move(row));
    }
    return comparison;
}

} // namespace

// Input: the list, then after a NUL the bytes the figures are drawn from.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto *end = static_cast<const uint8_t *>(std::memchr(data, 0, size));
    const std::size_t listSize = end ? static_cast<std::size_t>(end - data) : size;
    const std::string body(reinterpret_cast<const char *>(data), listSize);
    const uint8_t *figures = end ? end + 1 : data + size;
    const std::size_t figureSize = size - static_cast<std::size_t>(figures - data);

    constexpr const char *Types[] = {"application/x-www-form-urlencoded",
                                     "application/x-www-form-urlencoded; charset=Shift_JIS", "multipart/form-data",
                                     "application/json", "application/x-www-form-urlencoded; charset=no-such"};
    const std::size_t type = figureSize > 2 ? figures[2] % std::size(Types) : 0;
    std::vector<TFormPart> parts;
    if (type == 2)
        parts = {{"_charset_", "", "euc-jp"}, {"k", "text/plain; charset=\"utf-8\"", body}};
    const TCompareAsked asked = ReadCompareRequest({{"k", body}}, Types[type], type == 2 ? "" : body, parts);
    for (const auto &field : asked.fields)
        FUZZ_CHECK(IsValidUtf8(field.second));
    const auto k = asked.fields.find("k");
    const std::string list = k == asked.fields.end() ? std::string() : k->second;
    FUZZ_CHECK(IsValidUtf8(list));

    std::string note;
    const std::vector<std::string> keywords = ComparedKeywords(list, note);
    FUZZ_CHECK(keywords.size() <= MaxComparedKeywords);
    for (const std::string &keyword : keywords) {
        FUZZ_CHECK(!keyword.empty() && keyword.size() <= MaxComparedKeywordBytes);
        FUZZ_CHECK(keyword.find('\n') == std::string::npos);
    }
    TComparison comparison = Compared(keywords, figures, figureSize);
    const int column = figureSize > 0 ? figures[0] % (CompareColumns(comparison) + 1) - 1 : -1;
    SortComparison(comparison, column, figureSize > 1 && figures[1] % 2 == 1);
    FUZZ_CHECK(comparison.rows.size() == keywords.size());

    // The same page for plain keywords has the same markup.
    std::vector<std::string> plain;
    for (std::size_t k = 0; k < comparison.rows.size(); ++k)
        plain.push_back("k" + std::to_string(k));
    TComparison plainComparison = comparison;
    for (std::size_t k = 0; k < plain.size(); ++k)
        plainComparison.rows[k].keyword = plain[k];
    // (but for the line a keyword of several terms adds)
    const auto tags = [](const std::string &page) { return std::count(page.begin(), page.end(), '<'); };
    const bool several = std::any_of(keywords.begin(), keywords.end(),
                                     [](const std::string &keyword) { return KeywordTerms(keyword).size() > 1; });
    FUZZ_CHECK(tags(ComparePage(list, comparison, column, false, note, {})) ==
               tags(ComparePage("", plainComparison, column, false, note, {})) + (several ? 2 : 0));

    const std::string csv = CompareTable(comparison, ',', {});
    FUZZ_CHECK(csv.rfind("\xEF\xBB\xBF", 0) == 0);
    const std::vector<std::vector<std::string>> rows = ReadCsv(csv.substr(3));
    FUZZ_CHECK(rows.size() == comparison.rows.size() + 1);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        FUZZ_CHECK(static_cast<int>(rows[r].size()) == CompareColumns(comparison));
        for (const std::string &cell : rows[r])
            FUZZ_CHECK(!LooksLikeFormula(cell));
        if (r > 0) {
            const std::string &keyword = comparison.rows[r - 1].keyword;
            FUZZ_CHECK(rows[r][0] == keyword || rows[r][0] == "'" + keyword);
        }
    }
    const std::string tsv = CompareTable(comparison, '\t', {});
    std::size_t lines = 0;
    for (std::size_t from = 0; from < tsv.size(); ++lines) {
        const std::size_t stop = tsv.find("\r\n", from);
        FUZZ_CHECK(stop != std::string::npos);
        const std::string line = tsv.substr(from, stop - from);
        FUZZ_CHECK(line.find('\n') == std::string::npos && line.find('\r') == std::string::npos);
        FUZZ_CHECK(static_cast<int>(std::count(line.begin(), line.end(), '\t')) == CompareColumns(comparison) - 1);
        for (std::size_t at = 0; at <= line.size();) {
            const std::size_t tab = std::min(line.find('\t', at), line.size());
            FUZZ_CHECK(!LooksLikeFormula(line.substr(at, tab - at)));
            at = tab + 1;
        }
        from = stop + 2;
    }
    FUZZ_CHECK(lines == comparison.rows.size() + 1);
    FUZZ_CHECK(!CompareJson(comparison, note, {}).empty());
    return 0;
}
