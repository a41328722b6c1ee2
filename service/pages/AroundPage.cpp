/*
 * Reads the query of a keyword's surroundings into a checked TAroundQuery and turns the counted
 * TAroundResult into a page, JSON or a table to download. The counting happens between the two, in
 * the caller: ReadAroundQuery comes first, its error has to be looked at, and the result is then
 * handed to one of the writers. A page can go out in pieces: the head opens the document, progress
 * lines may follow, and the body hides those lines and closes it. The functions keep no state of
 * their own; links and form fields carry the whole query, so a new sorting or a longer list is a
 * new request and a new count.
 */
#include "service/pages/AroundPage.h"

#include "corpus/KeywordTerms.h"
#include "service/http/HtmlEscape.h"
#include "service/http/TableCell.h"
#include "service/pages/DictionaryNote.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The class names here are the ones the markup below writes (around, n, lists, note), so a rename
// has to be made in both places. AroundPageHead hands the block to PageHead.
constexpr const char *AroundStyle = "<style>\n"
                                    "body{max-width:none}\n"
                                    "table.around{border-collapse:collapse;font-size:.9em;margin:.5em 0 1em}\n"
                                    "table.around th,table.around td{padding:.1em .6em;border-bottom:1px solid #ddd}\n"
                                    "table.around th{font-weight:normal;color:#555;white-space:nowrap}\n"
                                    "table.around td.n{text-align:right;font-variant-numeric:tabular-nums}\n"
                                    ".lists{display:flex;flex-wrap:wrap;gap:0 2.5em;align-items:flex-start}\n"
                                    ".note{color:#a33}\n"
                                    "fieldset{border:0;padding:0;margin:.3em 0}\n"
                                    "input[type=number]{width:4em}\n"
                                    "</style>\n";

// A number of a query, whole and within [low, high]; nothing when it is
// not one.
std::optional<long long> WholeNumber(const std::string &text, long long low, long long high)
{
    // The digit check refuses signs, spaces and an empty value, and the length check keeps stoll
    // from overflowing: twelve digits are at most 999999999999, which fits a long long. Leading
    // zeros pass, so "007" reads as 7.
    if (text.empty() || text.size() > 12 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const long long value = std::stoll(text);
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

// A score with two decimals, -0.489 as "-0.49". An infinite or undefined score gives an empty
// text, so its cell stays blank in the page and in the table.
std::string Decimal(double value)
{
    if (!std::isfinite(value))
        return {};
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// The reference points into result, which must outlive it. Any name but "preceding" gives the
// following list, so a caller deals with "collocates" before it comes here.
const std::vector<TAroundSequence> &Sequences(const TAroundResult &result, const std::string &list)
{
    return list == "preceding" ? result.preceding : result.following;
}

// The unit applies to the length of a sequence, while the window of the collocates is told in
// words even when the unit is characters. A length of 3 in words gives "後に続く 3 語".
std::string ListTitle(const std::string &list, const TAroundQuery &query)
{
    const std::string unit = query.asked.characters ? " 文字" : " 語";
    const std::string length = std::to_string(query.asked.length) + unit;
    if (list == "preceding")
        return "前に来る " + length;
    if (list == "collocates")
        return "共起語（前後 " + std::to_string(query.asked.window) + " 語以内、" +
               std::to_string(query.asked.minimum) + " 回以上）";
    return "後に続く " + length;
}

// One heading for each source, in the order of result.sources. The rows print their counts by
// source in their own stored order, so the two orders must agree or the numbers stand under the
// wrong source. The measure goes in unescaped and has to be markup-ready text.
std::string SourceColumns(const TAroundResult &result, const TSourceNotes &notes, const char *measure)
{
    std::string columns;
    for (const std::string &source : result.sources)
        columns += "<th title=\"" + EscapeHtml(source) + "\">" + EscapeHtml(SourceName(source, notes.names)) + measure +
                   "</th>";
    return columns;
}

// The link is already escaped for an href (&amp;), so it must not go through EscapeHtml again, and
// what is passed as change has to be written the same way. The limit, list and format are left
// out: a caller that wants them kept adds them. The sort goes in as it is because ReadAroundQuery
// lets through three plain words.
std::string AroundLink(const TAroundQuery &query, const std::string &change)
{
    std::string link =
        "/around?q=" + QueryValue(query.asked.keyword) + "&amp;unit=" + (query.asked.characters ? "chars" : "words") +
        "&amp;n=" + std::to_string(query.asked.length) + "&amp;window=" + std::to_string(query.asked.window) +
        "&amp;min=" + std::to_string(query.asked.minimum) + "&amp;sort=" + query.sort;
    link += change;
    return link;
}

std::string Downloads(const TAroundQuery &query, const std::string &list)
{
    // The links carry the page's limit, so a file holds as many rows as the page was asked to
    // show. The list matters to CSV and TSV; AroundJson writes all three lists whichever is named.
    std::string links = "<p class=\"corpus\">保存:";
    for (const char *format : {"csv", "tsv", "json"}) {
        std::string change = "&amp;limit=";
        change += std::to_string(query.limit);
        change += "&amp;list=";
        change += list;
        change += "&amp;format=";
        change += format;
        std::string name = format;
        // Taking 32 away makes an ASCII small letter a capital ('c' is 99, 'C' is 67). It holds
        // for the three names above, but would spoil a digit or a capital in a new one.
        std::transform(name.begin(), name.end(), name.begin(), [](char c) { return static_cast<char>(c - 32); });
        links += " <a href=\"" + AroundLink(query, change) + "\">" + name + "</a>";
    }
    return links + "</p>\n";
}

// The rows given here are all that were found, not those kept in the result, which would never
// exceed the limit.
std::string More(const TAroundQuery &query, std::size_t rows)
{
    if (rows <= static_cast<std::size_t>(query.limit) || query.limit >= TAroundQuery::MaxLimit)
        return {};
    // Each step shows ten times as many rows, up to the maximum: a limit of 100 offers 1000, and
    // 20000 offers 100000 rather than 200000. At the maximum the check above leaves the link out.
    const long long more = std::min(TAroundQuery::MaxLimit, query.limit * 10);
    return "<p class=\"corpus\">全 " + WithSeparators(static_cast<long long>(rows)) + " 行のうち最初の " +
           WithSeparators(query.limit) + " 行です。<a href=\"" +
           AroundLink(query, "&amp;limit=" + std::to_string(more)) + "\">" + WithSeparators(more) +
           " 行まで表示</a></p>\n";
}

// Every box has the name k, so the picked rows arrive at /compare as repeated k fields. The box
// works only inside the form that AroundPageBody puts round the tables.
std::string Pick(const std::string &keyword)
{
    return "<td><input type=\"checkbox\" name=\"k\" value=\"" + EscapeHtml(keyword) + "\"></td>";
}

// The text is what is read and the keyword is what is searched; they are separate because a
// sequence's row holds both. Each is encoded for its place, the keyword for a URL and the text for
// markup.
std::string SearchCell(const std::string &text, const std::string &keyword)
{
    return "<td><a href=\"/hws/search?q=" + QueryValue(keyword) + "\">" + EscapeHtml(text) + "</a></td>";
}

// One list of sequences as a block of its own. An empty list ends early with a short message,
// without a table or download links.
std::string SequenceTable(const TAroundQuery &query, const TAroundResult &result, const std::string &list,
                          const TSourceNotes &notes)
{
    const std::vector<TAroundSequence> &rows = Sequences(result, list);
    std::string table = "<div><h2>" + ListTitle(list, query) + "</h2>\n";
    if (rows.empty())
        return table + "<p class=\"corpus\">ありません。</p></div>\n";
    table += "<table class=\"around\">\n<tr><th></th><th>" + std::string(list == "preceding" ? "前" : "後") +
             "</th><th>すべて</th>" + SourceColumns(result, notes, "") + "</tr>\n";
    const std::size_t shown = std::min(rows.size(), static_cast<std::size_t>(query.limit));
    for (std::size_t r = 0; r < shown; ++r) {
        const TAroundSequence &row = rows[r];
        table += "<tr>" + Pick(row.keyword) + SearchCell(row.text, row.keyword) + "<td class=\"n\">" +
                 WithSeparators(row.count) + "</td>";
        for (const long long count : row.bySource)
            table += "<td class=\"n\">" + WithSeparators(count) + "</td>";
        table += "</tr>\n";
    }
    // More gets the total of rows found for this list, which can be larger than the number of rows
    // held in the result.
    return table + "</table>\n" + More(query, list == "preceding" ? result.precedingRows : result.followingRows) +
           Downloads(query, list) + "</div>\n";
}

std::string CollocateTable(const TAroundQuery &query, const TAroundResult &result, const TSourceNotes &notes)
{
    std::string table = "<div><h2>" + ListTitle("collocates", query) + "</h2>\n";
    if (result.collocates.empty())
        return table + "<p class=\"corpus\">ありません。</p></div>\n";
    // The column in use is plain text with a mark; the others link to the same query with another
    // sort. The sort is asked of the server again because the order is part of what the counting
    // is asked, together with the number of rows to keep. The limit is not in the link, so the new
    // page starts from the default of 100 rows.
    const auto sortLink = [&](const char *sort, const char *name) {
        if (query.sort == sort)
            return std::string(name) + " ▼";
        TAroundQuery other = query;
        other.sort = sort;
        return "<a href=\"" + AroundLink(other, "") + "\">" + name + "</a>";
    };
    table += "<table class=\"around\">\n<tr><th></th><th>語</th><th>" + sortLink("count", "共起回数") +
             "</th><th>全体での回数</th><th>" + sortLink("logdice", "logDice") + "</th><th>" + sortLink("mi", "MI") +
             "</th>" + SourceColumns(result, notes, " 共起回数") + "</tr>\n";
    const std::size_t shown = std::min(result.collocates.size(), static_cast<std::size_t>(query.limit));
    for (std::size_t r = 0; r < shown; ++r) {
        const TCollocate &word = result.collocates[r];
        // The word serves as both text and keyword here. The cells must follow the order of the
        // headings above: together, corpus, logDice, MI, then one count for each source.
        table += "<tr>" + Pick(word.word) + SearchCell(word.word, word.word) + "<td class=\"n\">" +
                 WithSeparators(word.together) + "</td><td class=\"n\">" + WithSeparators(word.corpus) +
                 "</td><td class=\"n\">" + Decimal(word.logDice) + "</td><td class=\"n\">" + Decimal(word.mi) + "</td>";
        for (const long long count : word.togetherBySource)
            table += "<td class=\"n\">" + WithSeparators(count) + "</td>";
        table += "</tr>\n";
    }
    return table + "</table>\n" + More(query, result.collocateRows) + Downloads(query, "collocates") + "</div>\n";
}

// The form shows the values as they were read, defaults included, so sending it unchanged asks the
// same question again.
std::string QueryForm(const TAroundQuery &query)
{
    const TAroundAsked &a = query.asked;
    std::string form = "<form action=\"/around\" method=\"get\" accept-charset=\"UTF-8\">\n<fieldset>"
                       "<input name=\"q\" value=\"" +
                       EscapeHtml(a.keyword) + "\"> <button type=\"submit\">数える</button></fieldset>\n<fieldset>";
    form += "<label><input type=\"radio\" name=\"unit\" value=\"words\"" + std::string(a.characters ? "" : " checked") +
            "> 語</label> <label><input type=\"radio\" name=\"unit\" value=\"chars\"" +
            std::string(a.characters ? " checked" : "") + "> 文字</label>";
    // The upper bound follows the unit this page was asked with. ReadAroundQuery checks the length
    // again, against the unit that is really sent.
    form += " <label>長さ <input type=\"number\" name=\"n\" min=\"1\" max=\"" +
            std::to_string(a.characters ? TAroundAsked::MaxCharacters : TAroundAsked::MaxWords) + "\" value=\"" +
            std::to_string(a.length) + "\"></label>";
    form += " <label>共起の範囲 <input type=\"number\" name=\"window\" min=\"1\" max=\"" +
            std::to_string(TAroundAsked::MaxWindow) + "\" value=\"" + std::to_string(a.window) + "\"> 語</label>";
    form += " <label>最低 <input type=\"number\" name=\"min\" min=\"1\" value=\"" + std::to_string(a.minimum) +
            "\"> 回</label>";
    form += " <label>行数 <input type=\"number\" name=\"limit\" min=\"1\" max=\"" +
            std::to_string(TAroundQuery::MaxLimit) + "\" value=\"" + std::to_string(query.limit) + "\"></label>";
    // The sort has no visible field, so without this hidden one a new count would fall back to
    // sorting by count.
    form += "<input type=\"hidden\" name=\"sort\" value=\"" + EscapeHtml(query.sort) + "\"></fieldset>\n</form>\n";
    return form;
}

// What the lists cannot show, in words.
std::string Notes(const TAroundResult &result, const TAroundState &state, const TSourceNotes &notes)
{
    // The notes are independent of each other, and several can appear together.
    std::string said;
    if (state.severalTerms)
        said += "<p class=\"note\">前後の語は、語が一つのキーワードについて数えます。</p>\n";
    if (!result.withoutWords.empty()) {
        std::string names;
        for (const std::string &source : result.withoutWords)
            names += (names.empty() ? "" : "、") + SourceName(source, notes.names);
        // The names are joined raw and escaped once here; escaping them in the loop as well would
        // show entities to the reader. What follows depends on the dictionary: with it the reader
        // is told that the words will follow, without it how to get it.
        said += "<p class=\"note\">" + EscapeHtml(names) + " の語はまだ読み取られていないため、数えていません。";
        said += state.dictionary ? std::string(WordsFollowText) : HowToGetDictionary("語を読み取るには", notes, true);
        said += "</p>\n";
    }
    // When the counting stopped early, these totals tell how far it came, so the lists below
    // describe that part of the text.
    if (!result.whole)
        said += "<p class=\"note\">時間がかかりすぎるため、出現 " + WithSeparators(result.occurrences) + " 回（文書 " +
                WithSeparators(result.documents) + " 件）まで数えたところで打ち切りました。</p>\n";
    return said;
}

// The last line of a table to download whose lists leave sources out, as
// the page's note says: their words are not cut yet.
std::string NotCountedLine(const TAroundResult &result, char separator, const TSourceNotes &notes)
{
    // Empty when no source was left out, so the callers can append the result without a check.
    // Otherwise the sentence is a single cell, passed through TableCell like the others because
    // source names may hold a separator.
    if (result.withoutWords.empty())
        return {};
    std::string names;
    for (const std::string &source : result.withoutWords)
        names += (names.empty() ? "" : "、") + SourceName(source, notes.names);
    return TableCell(names + " の語はまだ読み取られていないため、数えていません。", separator) + "\r\n";
}

// Gives the array as text, which AroundJson parses back into its own object. The numbers in
// "sources" have no names beside them: they are matched by position with the "sources" array of
// the whole answer.
std::string SequenceJson(const std::vector<TAroundSequence> &rows, long long limit)
{
    nlohmann::json list = nlohmann::json::array();
    for (std::size_t r = 0; r < rows.size() && r < static_cast<std::size_t>(limit); ++r)
        list.push_back({{"text", rows[r].text},
                        {"keyword", rows[r].keyword},
                        {"count", rows[r].count},
                        {"sources", rows[r].bySource}});
    return list.dump();
}

} // namespace

// Reading stops at the first value that does not read: error is set and the fields after it keep
// their defaults. A query with an error is therefore incomplete and must not be counted or drawn.
TAroundQuery ReadAroundQuery(const std::multimap<std::string, std::string> &query)
{
    TAroundQuery asked;
    // Tells a missing parameter from an empty one. A missing n keeps its default, while "n=" is an
    // empty text that WholeNumber refuses.
    const auto value = [&query](const char *name) {
        const auto it = query.find(name);
        return it == query.end() ? std::optional<std::string>() : std::optional<std::string>(it->second);
    };
    asked.asked.keyword = value("q").value_or("");
    const std::string unit = value("unit").value_or("words");
    if (unit != "words" && unit != "chars") {
        asked.error = "unit は words（語）か chars（文字）です。";
        return asked;
    }
    asked.asked.characters = unit == "chars";
    // The unit has to be known before the numbers are read, since the longest length depends on
    // it: n=4 is accepted with unit=chars and refused with unit=words.
    const int most = asked.asked.characters ? TAroundAsked::MaxCharacters : TAroundAsked::MaxWords;
    struct TNumber {
        const char *name;
        long long low;
        long long high;
        const char *what;
    };
    // The messages spell out the bounds in words, so a change to one of the constants needs the
    // same change in its message.
    const TNumber numbers[] = {
        {"n", 1, most, asked.asked.characters ? "n（文字数）は 1 から 4 です。" : "n（語数）は 1 から 3 です。"},
        {"window", 1, TAroundAsked::MaxWindow, "window（共起の範囲）は 1 から 10 語です。"},
        {"min", 1, 1000000000000LL, "min（最低回数）は 1 以上の整数です。"},
        {"limit", 1, TAroundQuery::MaxLimit, "limit（行数）は 1 から 100000 です。"}};
    for (const TNumber &number : numbers) {
        const std::optional<std::string> text = value(number.name);
        if (!text)
            continue;
        const std::optional<long long> read = WholeNumber(*text, number.low, number.high);
        if (!read) {
            asked.error = number.what;
            return asked;
        }
        const std::string name = number.name;
        // The casts to int lose nothing, because the bounds checked above come from int-sized
        // limits. The last branch takes whatever name is left as the limit, so a new number in the
        // array needs a branch before it.
        if (name == "n")
            asked.asked.length = static_cast<int>(*read);
        else if (name == "window")
            asked.asked.window = static_cast<int>(*read);
        else if (name == "min")
            asked.asked.minimum = *read;
        else
            asked.limit = *read;
    }
    // Set after the loop so that it follows the limit that was read, or the default when none was
    // sent. It tells the counting how many rows to keep, so the writers find as many as they are
    // to show.
    asked.asked.rows = static_cast<std::size_t>(asked.limit);
    asked.sort = value("sort").value_or("count");
    if (asked.sort != "count" && asked.sort != "logdice" && asked.sort != "mi") {
        asked.error = "sort は count、logdice、mi のどれかです。";
        return asked;
    }
    // The text in sort is kept for links and the form, and the order is what the counting uses.
    // Both are set from the same value and have to stay in step.
    asked.asked.order = asked.sort == "logdice" ? TAroundAsked::TOrder::LogDice
                        : asked.sort == "mi"    ? TAroundAsked::TOrder::MI
                                                : TAroundAsked::TOrder::Count;
    // An empty format is valid and means the page, unlike an empty sort, which is refused above.
    asked.format = value("format").value_or("");
    if (!asked.format.empty() && asked.format != "csv" && asked.format != "tsv" && asked.format != "json") {
        asked.error = "format は csv、tsv、json のどれかです。";
        return asked;
    }
    asked.list = value("list").value_or("following");
    if (asked.list != "following" && asked.list != "preceding" && asked.list != "collocates")
        asked.error = "list は following、preceding、collocates のどれかです。";
    return asked;
}

// The page in one piece, for a caller that already has the result. It is the same head and body
// that are otherwise sent apart, without progress lines between them.
std::string AroundPage(const TAroundQuery &query, const TAroundResult &result, const TAroundState &state,
                       const TSourceNotes &notes)
{
    return AroundPageHead(query) + AroundPageBody(query, result, state, notes);
}

// The keyword is escaped once for both the title and the heading. The document is left open here:
// AroundPageBody must follow, even when nothing was counted, to close it.
std::string AroundPageHead(const TAroundQuery &query)
{
    const std::string k = EscapeHtml(query.asked.keyword);
    return PageHead(k + " の前後の語", "UTF-8", AroundStyle) + QueryForm(query) + "<h1>" + k + " の前後の語</h1>\n";
}

// A complete paragraph, so it can be sent at any time between the head and the body. The lines
// pile up until the body's style hides them through the class name "counting".
std::string AroundProgressLine(long long read, long long documents)
{
    return "<p class=\"counting\">数えています… 文書 " + WithSeparators(read) + " / " + WithSeparators(documents) +
           " 件</p>\n";
}

std::string AroundPageBody(const TAroundQuery &query, const TAroundResult &result, const TAroundState &state,
                           const TSourceNotes &notes)
{
    // The lines that told the progress are done with.
    std::string page = "<style>.counting{display:none}</style>\n";
    page += Notes(result, state, notes);
    // Without a counted source, or with a keyword of several terms, there is nothing to list. The
    // notes are already in the page and give the reason they know of, and the document is still
    // closed.
    if (state.severalTerms || result.sources.empty())
        return page + "</body></html>\n";
    page += "<p class=\"stats\">出現 <b>" + WithSeparators(result.occurrences) + "</b> 回（文書 " +
            WithSeparators(result.documents) + " 件）、語の総数 " + WithSeparators(result.words) + "。" +
            "<a href=\"/hws/search?q=" + QueryValue(query.asked.keyword) + "\">検索結果へ</a></p>\n";
    // One form holds all three tables, so rows picked from different lists are compared together.
    // The download and sort links inside it are plain links and do not send the form.
    page += "<form action=\"/compare\" method=\"get\" accept-charset=\"UTF-8\">\n<div class=\"lists\">\n" +
            SequenceTable(query, result, "following", notes) + SequenceTable(query, result, "preceding", notes) +
            "</div>\n" + CollocateTable(query, result, notes) +
            "<p><button type=\"submit\">選んだ行を比べる</button></p>\n</form>\n";
    // The formulas shown to the reader have to match the scores the counting puts in the result.
    // By them, a keyword and a word found 16 times each and 8 times together in 1024 words get a
    // logDice of 14 + log2(16/32) = 13 and an MI of log2(8·1024/256) = 5.
    page += "<p class=\"corpus\">logDice = 14 + log<sub>2</sub>(2·f(xy) / (f(x) + f(y)))、MI = "
            "log<sub>2</sub>(f(xy)·N / (f(x)·f(y)))。f(x) はキーワードの出現回数、f(y) は語の全体での回数、"
            "f(xy) は共起回数、N は語の総数です。</p>\n";
    return page + "</body></html>\n";
}

// Holds the same data as the page, with the notes given as fields (whole, several_terms,
// dictionary, without_words) instead of sentences. An answer without any counting has the same
// shape, with empty lists.
std::string AroundJson(const TAroundQuery &query, const TAroundResult &result, const TAroundState &state,
                       const TSourceNotes &notes)
{
    nlohmann::json json;
    json["keyword"] = query.asked.keyword;
    json["unit"] = query.asked.characters ? "chars" : "words";
    json["length"] = query.asked.length;
    json["window"] = query.asked.window;
    json["minimum"] = query.asked.minimum;
    json["sources"] = nlohmann::json::array();
    // The counts by source are read by the index of the source, so both vectors must be at least
    // as long as result.sources.
    for (std::size_t s = 0; s < result.sources.size(); ++s)
        json["sources"].push_back({{"path", result.sources[s]},
                                   {"name", SourceName(result.sources[s], notes.names)},
                                   {"occurrences", result.occurrencesBySource[s]},
                                   {"words", result.wordsBySource[s]}});
    json["occurrences"] = result.occurrences;
    json["documents"] = result.documents;
    json["words"] = result.words;
    json["whole"] = result.whole;
    json["several_terms"] = state.severalTerms;
    json["dictionary"] = state.dictionary;
    json["without_words"] = result.withoutWords;
    // These are the totals found, while the lists below stop at the limit. A script that sees a
    // total larger than its list knows that the list was cut.
    json["rows"] = {
        {"following", result.followingRows}, {"preceding", result.precedingRows}, {"collocates", result.collocateRows}};
    json["following"] = nlohmann::json::parse(SequenceJson(result.following, query.limit));
    json["preceding"] = nlohmann::json::parse(SequenceJson(result.preceding, query.limit));
    json["collocates"] = nlohmann::json::array();
    for (std::size_t r = 0; r < result.collocates.size() && r < static_cast<std::size_t>(query.limit); ++r) {
        const TCollocate &word = result.collocates[r];
        // The scores go out unrounded, unlike in the page and the table. The JSON library writes
        // an infinite or undefined one as null.
        json["collocates"].push_back({{"word", word.word},
                                      {"together", word.together},
                                      {"corpus", word.corpus},
                                      {"logdice", word.logDice},
                                      {"mi", word.mi},
                                      {"sources_together", word.togetherBySource},
                                      {"sources_corpus", word.corpusBySource}});
    }
    // By default dump throws on a string that is not valid UTF-8, so the keyword and the texts of
    // the rows have to be valid.
    return json.dump();
}

std::string AroundTable(const TAroundQuery &query, const TAroundResult &result, char separator,
                        const TSourceNotes &notes)
{
    // The byte order mark lets a spreadsheet recognise a CSV as UTF-8, without which Japanese may
    // be misread. It has to be the very first thing in the file, so it is put in before any line.
    std::string table = separator == ',' ? "\xEF\xBB\xBF" : "";
    // Headings and rows both go through here, so a source name with a comma is quoted just as a
    // word is. Lines end in CR LF in TSV too.
    const auto line = [&table, separator](const std::vector<std::string> &cells) {
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (c > 0)
                table += separator;
            table += TableCell(cells[c], separator);
        }
        table += "\r\n";
    };
    std::vector<std::string> names;
    for (const std::string &source : result.sources)
        names.push_back(SourceName(source, notes.names));
    // This has to be settled before Sequences is called, which would take "collocates" for the
    // following list.
    if (query.list == "collocates") {
        std::vector<std::string> head = {"語", "共起回数", "全体での回数", "logDice", "MI"};
        for (const std::string &name : names)
            head.push_back(name + " 共起回数");
        line(head);
        for (std::size_t r = 0; r < result.collocates.size() && r < static_cast<std::size_t>(query.limit); ++r) {
            const TCollocate &word = result.collocates[r];
            // Counts are written as bare digits, not with WithSeparators as in the page, so that
            // they can be read as numbers. The order must match the headings above.
            std::vector<std::string> cells = {word.word, std::to_string(word.together), std::to_string(word.corpus),
                                              Decimal(word.logDice), Decimal(word.mi)};
            for (const long long count : word.togetherBySource)
                cells.push_back(std::to_string(count));
            line(cells);
        }
        return table + NotCountedLine(result, separator, notes);
    }
    // Sequences have a column for the keyword beside the text, so that a row can be searched again
    // from the file. The collocates need none, as the word is its own keyword.
    std::vector<std::string> head = {query.list == "preceding" ? "前" : "後", "キーワード", "すべて"};
    head.insert(head.end(), names.begin(), names.end());
    line(head);
    const std::vector<TAroundSequence> &rows = Sequences(result, query.list);
    for (std::size_t r = 0; r < rows.size() && r < static_cast<std::size_t>(query.limit); ++r) {
        std::vector<std::string> cells = {rows[r].text, rows[r].keyword, std::to_string(rows[r].count)};
        for (const long long count : rows[r].bySource)
            cells.push_back(std::to_string(count));
        line(cells);
    }
    // The note on sources left out comes after the rows and has one cell instead of a full line,
    // so a program that reads the table should expect a shorter last line.
    return table + NotCountedLine(result, separator, notes);
}
