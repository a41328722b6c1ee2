/*
 * Splits a typed list into keywords and turns their counted comparison into an HTML page with
 * charts, a CSV or TSV table, or JSON. The three writers take their numbers from one function,
 * which maps a row, a group and a measure to a double and gives a negative value for unknown; each
 * writer then shows that as a dash, an empty cell or null. Group 0 is all sources together and
 * group g is sources[g - 1], and column numbers are built from group and measure. Sorting reorders
 * the rows in place and has to come first, since the writers keep the order they find.
 */
#include "service/pages/ComparePage.h"

#include "service/http/HtmlEscape.h"
#include "service/http/TableCell.h"

#include <nlohmann/json.hpp>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace {

// Rules of the comparison page beside the shared ones: the table's figures
// aligned, the sort buttons looking like the headers they are.
constexpr const char *CompareStyle = "<style>\n"
                                     "body{max-width:none}\n"
                                     "textarea{width:24em;height:8em;font-size:1em}\n"
                                     "table.compare{border-collapse:collapse;font-size:.9em;margin:1em 0}\n"
                                     "table.compare th,table.compare td{padding:.15em .6em;border-bottom:1px solid "
                                     "#ddd}\n"
                                     "table.compare td.n{text-align:right;font-variant-numeric:tabular-nums}\n"
                                     "table.compare td:first-child{white-space:nowrap}\n"
                                     "table.compare th{font-weight:normal;color:#555;white-space:nowrap}\n"
                                     "button.sort{border:0;background:none;color:#0645ad;cursor:pointer;"
                                     "font:inherit;padding:0}\n"
                                     ".note{color:#a33}\n"
                                     "a.around{font-size:.8em;margin-left:.4em}\n"
                                     "span.lemma{font-size:.8em;color:#555;margin-left:.4em}\n"
                                     "svg text{font-family:\"IPAPGothic\",\"Noto Sans CJK JP\",sans-serif}\n"
                                     "</style>\n";

// The order is shared with the switch in Figure and the keys in CompareJson. Even places are whole
// counts and odd places are shares per million: Shown, Plain and CompareJson choose their format
// by that parity, so a new measure has to fit it.
constexpr const char *MeasureNames[Measures] = {"文書", "100 万文書あたり", "出現回数", "100 万字あたり"};
// Taken modulo their number, so a ninth group gets the first colour again; legend and bars use the
// same index and stay in step.
constexpr const char *Colours[] = {"#4e79a7", "#f28e2b", "#59a14f", "#e15759",
                                   "#76b7b2", "#edc948", "#b07aa1", "#9c755f"};
// The charts show the first rows of the table.
constexpr std::size_t ChartRows = 100;

// A row's part in a source: nothing when the source had no index then.
const TSourceCount *PartIn(const TCompareRow &row, const std::string &path)
{
    // Matched by path, so the order of a row's sources need not be that of the columns. The
    // pointer leads into the row and lasts no longer than it does.
    for (const TSourceCount &source : row.result.sources)
        if (source.path == path)
            return &source;
    return nullptr;
}

// A figure of a row in a group of columns (0 all sources, then each
// source): -1 when it is not known.
double Figure(const TComparison &comparison, const TCompareRow &row, std::size_t group, int measure)
{
    // These sums serve group 0 as they are; a source's group replaces all four below.
    long long count = row.result.count;
    long long documents = row.result.documents;
    long long occurrences = row.result.occurrences;
    long long characters = row.result.characters;
    if (group > 0) {
        const TSourceCount *part = PartIn(row, comparison.sources[group - 1]);
        // A source without a part in the row counts 0 documents out of 0: the count shows as 0,
        // but the share is unknown. Its occurrences and characters are -1, so both measures built
        // on them are unknown too.
        count = part ? part->count : 0;
        documents = part ? part->documents : 0;
        occurrences = part ? part->occurrences : -1;
        characters = part ? part->characters : -1;
    }
    // Only the first two measures rest on the count; occurrences may still be known when it is
    // not. Giving plain -1 here, rather than a scaled negative, lets unknown rows tie in
    // SortComparison and keep their order.
    if (count < 0 && measure < 2)
        return -1;
    switch (measure) {
    case 0:
        return static_cast<double>(count);
    case 1:
        // 30 documents of 1,500,000 give 30 * 1e6 / 1,500,000 = 20. With no documents there is
        // nothing to divide by, so the share is unknown rather than 0.
        return documents > 0 ? static_cast<double>(count) * 1e6 / static_cast<double>(documents) : -1;
    case 2:
        // Negative occurrences pass through and so read as unknown.
        return static_cast<double>(occurrences);
    default:
        // 45 occurrences in 3,000,000 characters give 15. Both numbers have to be known, and the
        // characters above 0.
        return occurrences >= 0 && characters > 0
                   ? static_cast<double>(occurrences) * 1e6 / static_cast<double>(characters)
                   : -1;
    }
}

// A figure as the page shows it: counts with separators, shares with one
// decimal; "—" when not known.
std::string Shown(double value, int measure)
{
    if (value < 0)
        return "—";
    // Even measures began as whole numbers in Figure, so the cast back drops no fraction.
    if (measure % 2 == 0)
        return WithSeparators(static_cast<long long>(value));
    return OneDecimal(value);
}

// The same as a cell of a table to download: no separators, empty when
// not known.
std::string Plain(double value, int measure)
{
    if (value < 0)
        return {};
    // Room for the longest case: a long long takes up to 20 characters, and a share is at most
    // about 9.2e18 * 1e6, which is 25 digits, a point and one decimal.
    char text[48];
    if (measure % 2 == 0)
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    else
        std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// The sources not counted yet, by name, parted as a list in Japanese.
std::string NotCountedNames(const TComparison &comparison, const TSourceNotes &notes)
{
    // The mark goes before each name but the first, so one name stands alone and two read "A、B".
    // The names are not escaped here; the page does that, and the table passes them through
    // TableCell.
    std::string names;
    for (const std::string &source : comparison.notCounted)
        names += (names.empty() ? "" : "、") + SourceName(source, notes.names);
    return names;
}

// Follows the names directly, hence the space at its start. The page's note and the last line of
// the table share it.
constexpr const char *NotCountedText = " の語はまだ読み取られていないため、語彙素では数えていません（—）。";

// At least 1 even without sources, because the group of all sources is there in any case.
std::size_t Groups(const TComparison &comparison)
{
    return comparison.sources.size() + 1;
}

// Gives plain text: the page and the charts escape it themselves, while the table and the JSON
// need it unescaped.
std::string GroupName(const TComparison &comparison, std::size_t group, const TSourceNotes &notes)
{
    return group == 0 ? std::string("すべて") : SourceName(comparison.sources[group - 1], notes.names);
}

// An over-long line left out of a comparison is named by this many of
// its first characters.
constexpr std::int32_t LeftOutShown = 20;

// The first count characters of UTF-8 text.
std::string FirstCharacters(const std::string &text, std::int32_t count)
{
    // U8_FWD_1 steps over a whole character and stops at the end, so the cut never falls inside
    // one: two characters of "あいう" are its first 6 bytes.
    std::int32_t at = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t n = 0; n < count && at < length; ++n)
        U8_FWD_1(text.data(), at, length);
    return text.substr(0, static_cast<std::size_t>(at));
}

// About how wide a text is drawn at 12 pixels: ASCII half a square.
int TextWidth(const std::string &text)
{
    // "ab文" comes to 7 + 7 + 12 = 26. U8_NEXT gives a negative value for a broken sequence, which
    // is counted as wide.
    int width = 0;
    for (std::int32_t at = 0, length = static_cast<std::int32_t>(text.size()); at < length;) {
        UChar32 c = 0;
        U8_NEXT(text.data(), at, length, c);
        width += c >= 0 && c < 0x80 ? 7 : 12;
    }
    return width;
}

// A text cut to at most characters code points, "…" after when cut.
std::string Cut(const std::string &text, int characters)
{
    // The loop ends either at the end of the text or at the limit. Only in the second case are
    // bytes left over, so a text of exactly that many characters stays whole, without "…".
    std::int32_t at = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    for (int n = 0; at < length && n < characters; ++n)
        U8_FWD_1(text.data(), at, length);
    return at < length ? text.substr(0, static_cast<std::size_t>(at)) + "…" : text;
}

// One chart: for each row, a bar for each group, as long as its figure
// against the largest; a legend of the groups above.
std::string Chart(const TComparison &comparison, int measure, const TSourceNotes &notes)
{
    constexpr int Label = 190; // the keywords' column
    constexpr int Bars = 420;  // the longest bar
    constexpr int Value = 110; // the figures after the bars
    constexpr int Bar = 12;    // a bar's height
    constexpr int Legend = 24; // the legend's height
    const std::size_t groups = Groups(comparison);
    const std::size_t rows = std::min(comparison.rows.size(), ChartRows);
    // Each bar takes its height and a gap of 2, and each row 8 more: three groups make 3 * 14 + 8
    // = 50 pixels.
    const int rowHeight = static_cast<int>(groups) * (Bar + 2) + 8;
    const int width = Label + Bars + Value;
    const int height = Legend + static_cast<int>(rows) * rowHeight;
    // Starting at 0 keeps the -1 of unknown figures from becoming the largest. One maximum over
    // all rows and groups puts every bar of the chart on the same scale, which is why this pass
    // has to finish before drawing starts.
    double largest = 0;
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t g = 0; g < groups; ++g)
            largest = std::max(largest, Figure(comparison, comparison.rows[r], g, measure));
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
                      std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " +
                      std::to_string(height) + "\" role=\"img\" aria-label=\"" + MeasureNames[measure] + "\">\n";
    int x = Label;
    for (std::size_t g = 0; g < groups; ++g) {
        // Cut before it is escaped below; the other way round the cut could fall inside an entity
        // such as &amp;.
        const std::string name = Cut(GroupName(comparison, g, notes), 16);
        svg += "<rect x=\"" + std::to_string(x) + "\" y=\"4\" width=\"12\" height=\"12\" fill=\"" +
               Colours[g % std::size(Colours)] + "\"/><text x=\"" + std::to_string(x + 16) +
               "\" y=\"14\" font-size=\"12\">" + EscapeHtml(name) + "</text>\n";
        // The swatch takes 12, the gap to its text 4 and the space to the next entry 12, so 28
        // besides the text.
        x += 28 + TextWidth(name);
    }
    for (std::size_t r = 0; r < rows; ++r) {
        const TCompareRow &row = comparison.rows[r];
        const int top = Legend + static_cast<int>(r) * rowHeight;
        // Anchored at its end, so keywords of different lengths all finish 8 pixels left of the
        // bars. The 4 added to half the row's height brings the baseline down so that the text
        // looks centred.
        svg += "<text x=\"" + std::to_string(Label - 8) + "\" y=\"" + std::to_string(top + rowHeight / 2 + 4) +
               "\" font-size=\"13\" text-anchor=\"end\">" + EscapeHtml(Cut(row.keyword, 14)) + "</text>\n";
        for (std::size_t g = 0; g < groups; ++g) {
            const double value = Figure(comparison, row, g, measure);
            const int y = top + 4 + static_cast<int>(g) * (Bar + 2);
            // With a largest of 120, a figure of 30 gets 30 / 120 * 420 = 105 pixels. The tests
            // keep a chart of zeros from dividing by zero and give unknown figures no bar.
            int length = largest > 0 && value > 0 ? static_cast<int>(std::lround(value / largest * Bars)) : 0;
            // A figure of 1 against 10,000 would round to 0 pixels and look like none; one pixel
            // tells it from zero.
            if (value > 0 && length == 0)
                length = 1;
            if (length > 0)
                svg += "<rect x=\"" + std::to_string(Label) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
                       std::to_string(length) + "\" height=\"" + std::to_string(Bar) + "\" fill=\"" +
                       Colours[g % std::size(Colours)] + "\"/>";
            // Written even where there is no bar, so that zero and unknown can be told apart: the
            // first reads "0" or a share of zero, the second a dash.
            svg += "<text x=\"" + std::to_string(Label + length + 4) + "\" y=\"" + std::to_string(y + Bar - 2) +
                   "\" font-size=\"10\" fill=\"#555\">" + Shown(value, measure) + "</text>\n";
        }
    }
    return svg + "</svg>\n";
}

} // namespace

// Each line passes four tests in turn: blank, too long, repeated, past the limit. The order
// decides what the note says: a repeat is dropped silently, and 1003 different keywords give 1000
// to compare and 3 named as left out.
std::vector<std::string> ComparedKeywords(const std::string &list, std::string &note)
{
    std::vector<std::string> keywords;
    std::set<std::string> seen;
    std::vector<std::string> over;    // past the limit, in the list's order
    std::vector<std::string> tooLong; // their first characters
    for (std::size_t from = 0; from < list.size();) {
        std::size_t end = list.find('\n', from);
        if (end == std::string::npos)
            end = list.size();
        std::string line = list.substr(from, end - from);
        // The last line may lack a newline; end is then the size, and from goes one past it, which
        // ends the loop.
        from = end + 1;
        // Browsers send the lines of a textarea with CR LF. Left on, the CR would become part of
        // the keyword and make it differ from the same one without.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Used only to find blank lines: spaces around a keyword are kept, so " a" and "a" count
        // as two.
        if (line.find_first_not_of(" \t") == std::string::npos)
            continue;
        // Measured in bytes, not characters: 1000 bytes pass, which is 333 characters of three
        // bytes each. Such a line never enters seen, so an over-long line given twice is named
        // twice.
        if (line.size() > MaxComparedKeywordBytes) {
            tooLong.push_back(FirstCharacters(line, LeftOutShown) + "…");
            continue;
        }
        // Stands before the limit so that a repeat of a keyword already kept is not reported as
        // left out once the list is full.
        if (!seen.insert(line).second)
            continue;
        // Goes on reading instead of stopping, because the note names every keyword past the
        // limit. The line can be moved, as seen holds its own copy.
        if (keywords.size() == MaxComparedKeywords) {
            over.push_back(std::move(line));
            continue;
        }
        keywords.push_back(std::move(line));
    }
    // Each keyword left out is named, so that it can be compared apart.
    const auto named = [](const std::vector<std::string> &left) {
        // Two keywords give 「a」「b」. An empty list would give a lone closing bracket, so both uses
        // below test for that first.
        std::string names;
        for (const std::string &keyword : left)
            names += (names.empty() ? "「" : "」「") + keyword;
        return names + "」";
    };
    // Whatever the caller had in note is dropped, so an empty note afterwards means that nothing
    // went over the limits.
    note.clear();
    if (!over.empty())
        note += "比べるのは最初の " + WithSeparators(MaxComparedKeywords) + " 語までです。除いた " +
                WithSeparators(static_cast<long long>(over.size())) + " 語: " + named(over) + "。";
    if (!tooLong.empty())
        note += WithSeparators(MaxComparedKeywordBytes) + " バイトを超える " +
                WithSeparators(static_cast<long long>(tooLong.size())) + " 行を除きました: " + named(tooLong) + "。";
    return keywords;
}

int CompareColumns(const TComparison &comparison)
{
    // Two sources make three groups and 1 + 3 * 4 = 13 columns, numbered 0 to 12.
    return 1 + static_cast<int>(Groups(comparison)) * Measures;
}

void SortComparison(TComparison &comparison, int column, bool reversed)
{
    // A column outside the table leaves the rows as they are, so a number taken from a request
    // needs no check beforehand.
    if (column <= 0 || column >= CompareColumns(comparison)) {
        if (column == 0)
            std::stable_sort(comparison.rows.begin(), comparison.rows.end(),
                             [reversed](const TCompareRow &a, const TCompareRow &b) {
                                 // Strings compare byte by byte, which for UTF-8 is the order of
                                 // code points, not of readings. Reversing swaps the operands
                                 // instead of negating the result, so equal keywords still compare
                                 // as equal.
                                 return reversed ? b.keyword < a.keyword : a.keyword < b.keyword;
                             });
        return;
    }
    // The reverse of the numbering in the header: column 7 gives (7 - 1) / 4 = 1 and 6 % 4 = 2,
    // the occurrences in the first source.
    const auto group = static_cast<std::size_t>((column - 1) / Measures);
    const int measure = (column - 1) % Measures;
    // Each figure is worked out once, not at every comparison, since Figure searches the row's
    // sources by path. The index beside it says which row it belongs to.
    std::vector<std::pair<double, std::size_t>> keys;
    keys.reserve(comparison.rows.size());
    for (std::size_t r = 0; r < comparison.rows.size(); ++r)
        keys.emplace_back(Figure(comparison, comparison.rows[r], group, measure), r);
    std::stable_sort(keys.begin(), keys.end(), [reversed](const auto &a, const auto &b) {
        // Comes before the direction is looked at; otherwise reversing would bring the -1 of
        // unknown figures to the top.
        if ((a.first < 0) != (b.first < 0))
            return b.first < 0; // unknown last either way
        return reversed ? a.first < b.first : a.first > b.first;
    });
    std::vector<TCompareRow> sorted;
    sorted.reserve(keys.size());
    // Each index occurs exactly once in keys, so no row is read again after it has been moved
    // from.
    for (const auto &[value, r] : keys)
        sorted.push_back(std::move(comparison.rows[r]));
    comparison.rows = std::move(sorted);
}

// Does not sort: column and reversed only mark a header and set what the buttons send, so they
// have to match the order SortComparison has already given the rows.
std::string ComparePage(const std::string &list, const TComparison &comparison, int column, bool reversed,
                        const std::string &note, const TSourceNotes &notes)
{
    const std::size_t groups = Groups(comparison);
    // Column and direction in one signed number: column 5 reversed is -5. As a hidden field it
    // goes with each submit, so a download button, which sends no sort of its own, still passes
    // the order on.
    const std::string sorted = std::to_string(reversed ? -column : column);
    std::string page = PageHead("キーワードの比較", "UTF-8", CompareStyle) +
                       "<h1>キーワードの比較</h1>\n<form action=\"/compare\" method=\"post\" "
                       "accept-charset=\"UTF-8\">\n<p>キーワードを 1 行に 1 つ:</p>\n<textarea name=\"k\">" +
                       EscapeHtml(list) +
                       "</textarea>\n<p>数え方: <label><input type=\"radio\" name=\"by\" value=\"string\"" +
                       (comparison.byLemma ? "" : " checked") +
                       "> 文字列</label> <label><input type=\"radio\" name=\"by\" value=\"lemma\"" +
                       (comparison.byLemma ? " checked" : "") +
                       "> 語彙素（活用形や表記の違いもまとめて）</label></p>\n<p><button "
                       "type=\"submit\">比べる</button></p>\n" +
                       "<input type=\"hidden\" name=\"sorted\" value=\"" + sorted + "\">\n";
    if (!note.empty())
        page += "<p class=\"note\">" + EscapeHtml(note) + "</p>\n";
    // The form has stayed open up to here, because the table's sort and download buttons have to
    // submit the list along with them. Without rows it is closed at once.
    if (comparison.rows.empty())
        return page + "</form>\n</body></html>\n";

    // The headers: each sorts by its column, the sorted one the other way
    // round when pressed again.
    const auto header = [&](int c, const std::string &text) {
        // With column 5 sorted largest first, its button sends -5; once reversed it sends 5 again.
        // Other headers send their plain number. The text goes in unescaped, so only fixed strings
        // may be passed.
        const bool current = c == column;
        const std::string value = std::to_string(current && !reversed ? -c : c);
        return "<button class=\"sort\" name=\"sort\" value=\"" + value + "\">" + text +
               (current ? (reversed ? " ▲" : " ▼") : "") + "</button>";
    };
    page += "<table class=\"compare\">\n<tr><th rowspan=\"2\">" + header(0, "キーワード") + "</th>";
    for (std::size_t g = 0; g < groups; ++g) {
        // The heading shows the source's name, and the tooltip its full path. The group of all
        // sources has no path.
        const std::string title = g == 0 ? std::string() : " title=\"" + EscapeHtml(comparison.sources[g - 1]) + "\"";
        page += "<th colspan=\"" + std::to_string(Measures) + "\"" + title + ">" +
                EscapeHtml(GroupName(comparison, g, notes)) + "</th>";
    }
    page += "</tr>\n<tr>";
    for (std::size_t g = 0; g < groups; ++g)
        for (int m = 0; m < Measures; ++m)
            page += "<th>" + header(1 + static_cast<int>(g) * Measures + m, MeasureNames[m]) + "</th>";
    page += "</tr>\n";
    // Groups outside and measures inside, as in the headers above; the two loops have to agree or
    // figures end up under the wrong heading.
    for (const TCompareRow &row : comparison.rows) {
        page += "<tr><td>" + EscapeHtml(row.keyword);
        // An empty lemma means this keyword was counted as a string, and the row says so, since
        // its figures were reached differently from its neighbours'.
        if (comparison.byLemma)
            page += " <span class=\"lemma\">" +
                    (row.lemma.empty() ? std::string("（文字列で数えた）") : EscapeHtml(row.lemma)) + "</span>";
        page += " <a class=\"around\" href=\"/around?q=" + QueryValue(row.keyword) + "\">前後の語</a></td>";
        for (std::size_t g = 0; g < groups; ++g)
            for (int m = 0; m < Measures; ++m)
                page += "<td class=\"n\">" + Shown(Figure(comparison, row, g, m), m) + "</td>";
        page += "</tr>\n";
    }
    page += "</table>\n<p><button type=\"submit\" name=\"format\" value=\"csv\">CSV で保存</button> "
            "<button type=\"submit\" name=\"format\" value=\"tsv\">TSV で保存</button></p>\n</form>\n";
    // Explains the dashes under occurrences, and is shown only when some keyword has more than one
    // term.
    if (std::any_of(comparison.rows.begin(), comparison.rows.end(),
                    [](const TCompareRow &row) { return KeywordTerms(row.keyword).size() > 1; }))
        page += "<p class=\"corpus\">出現回数は、語が一つのキーワードについて数えます。</p>\n";
    if (!comparison.notCounted.empty())
        page += "<p class=\"note\">" + EscapeHtml(NotCountedNames(comparison, notes)) + NotCountedText +
                WordsFollowText + "</p>\n";
    if (comparison.rows.size() > ChartRows)
        page += "<p class=\"corpus\">グラフは表の最初の " + std::to_string(ChartRows) + " 語です。</p>\n";
    // One chart for each measure, because each is scaled to its own largest figure. They follow
    // the sorted rows, so sorting also decides which rows are drawn.
    for (int m = 0; m < Measures; ++m)
        page += "<h2>" + std::string(MeasureNames[m]) + "</h2>\n" + Chart(comparison, m, notes);
    return page + "</body></html>\n";
}

std::string CompareTable(const TComparison &comparison, char separator, const TSourceNotes &notes)
{
    const std::size_t groups = Groups(comparison);
    std::string table = separator == ',' ? "\xEF\xBB\xBF" : "";
    table += TableCell("キーワード", separator);
    // Counted by lemma, the lemmas follow each keyword (an empty cell for
    // one counted as a string).
    if (comparison.byLemma)
        table += separator + TableCell("語彙素", separator);
    // One header row instead of the page's two, so the group's name is repeated in each cell. The
    // order is that of the figures below.
    for (std::size_t g = 0; g < groups; ++g)
        for (const char *measure : MeasureNames)
            table += separator + TableCell(GroupName(comparison, g, notes) + " " + measure, separator);
    table += "\r\n";
    for (const TCompareRow &row : comparison.rows) {
        table += TableCell(row.keyword, separator);
        if (comparison.byLemma)
            table += separator + TableCell(row.lemma, separator);
        for (std::size_t g = 0; g < groups; ++g)
            for (int m = 0; m < Measures; ++m)
                table += separator + Plain(Figure(comparison, row, g, m), m);
        table += "\r\n";
    }
    // A single cell after the rows, without the other columns; a reader that expects equal rows
    // has to allow for it.
    if (!comparison.notCounted.empty())
        table += TableCell(NotCountedNames(comparison, notes) + NotCountedText, separator) + "\r\n";
    return table;
}

std::string CompareJson(const TComparison &comparison, const std::string &note, const TSourceNotes &notes)
{
    // In the order of the measures, as m indexes both. Scripts read these names, so changing one
    // breaks them.
    constexpr const char *Keys[Measures] = {"documents", "per_million_documents", "occurrences",
                                            "per_million_characters"};
    const auto figures = [&](const TCompareRow &row, std::size_t group) {
        // Used for both levels: group 0 fills the keyword's own object, and the others fill the
        // entries of its sources.
        nlohmann::json json = nlohmann::json::object();
        for (int m = 0; m < Measures; ++m) {
            const double value = Figure(comparison, row, group, m);
            if (value < 0)
                json[Keys[m]] = nullptr;
            else if (m % 2 == 0)
                json[Keys[m]] = static_cast<long long>(value);
            else
                json[Keys[m]] = value;
        }
        return json;
    };
    nlohmann::json keywords = nlohmann::json::array();
    for (const TCompareRow &row : comparison.rows) {
        nlohmann::json json = figures(row, 0);
        json["keyword"] = row.keyword;
        // Null for a keyword counted as a string; when nothing is counted by lemma the key is
        // absent altogether.
        if (comparison.byLemma)
            json["lemma"] = row.lemma.empty() ? nlohmann::json(nullptr) : nlohmann::json(row.lemma);
        json["sources"] = nlohmann::json::array();
        // Starts at 1, since group 0 is already in the keyword's object.
        for (std::size_t g = 1; g < Groups(comparison); ++g) {
            nlohmann::json source = figures(row, g);
            source["path"] = comparison.sources[g - 1];
            source["name"] = GroupName(comparison, g, notes);
            json["sources"].push_back(std::move(source));
        }
        keywords.push_back(std::move(json));
    }
    nlohmann::json answer = {{"keywords", std::move(keywords)}};
    if (comparison.byLemma) {
        answer["by"] = "lemma";
        answer["not_counted"] = comparison.notCounted;
    }
    if (!note.empty())
        answer["note"] = note;
    // By default dump throws on text that is not valid UTF-8; with replace, the broken bytes
    // become U+FFFD and the answer is still sent. The -1 keeps it on one line, and false leaves
    // Japanese text unescaped.
    return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
