/*
 * Turns search results, a document's concordance and the notes on the sources into HTML text, one
 * string per page; it keeps no state and runs no search itself. RenderResultsPage picks between
 * NoHitsPage and ResultsPage and then sets CreditsLine in front of the closing body tag.
 * ResultsPage builds its body from SourceRows, OccurrenceLine, SortLinks and the list of
 * documents, each with its ConcordanceRows. Keywords and document fields pass through EscapeHtml
 * on their way into the markup, and the keyword through QueryValue on its way into a link.
 */
#include "service/pages/ResultsPage.h"

#include "service/http/HtmlEscape.h"

#include "system/PathText.h"

#include <algorithm>
#include <cstdio>

namespace {

// How far the previous link steps back. The labels of both page links say 10 in their text, so
// they have to change together with this.
constexpr long long PageLength = 10;

std::string Head(const std::string &title, const char *charset)
{
    return PageHead(title, charset, "");
}

} // namespace

// A null by leaves the hidden field out; given one, the next submit from this form sends the same
// way of counting along.
std::string SearchForm(const std::string &keyword, const char *by)
{
    std::string form =
        "<form action=\"/hws/search\" method=\"get\" accept-charset=\"UTF-8\"><input name=\"q\" value=\"" +
        EscapeHtml(keyword) + "\"> <button type=\"submit\">検索</button>";
    if (by)
        form += std::string("<input type=\"hidden\" name=\"by\" value=\"") + by + "\">";
    return form + "</form>\n";
}

namespace {

std::string ConcordanceRows(const std::vector<TConcordanceLine> &lines)
{
    std::string rows;
    for (const TConcordanceLine &line : lines)
        rows += "<tr><td class=\"before\"><span>" + EscapeHtml(line.before) + "</span></td><td class=\"match\"><mark>" +
                EscapeHtml(line.match) + "</mark></td><td class=\"after\">" + EscapeHtml(line.after) + "</td></tr>\n";
    // No lines give no table at all, so callers can append the result without asking first.
    return rows.empty() ? rows : "<table class=\"kwic\">\n" + rows + "</table>";
}

// The address is made to stand inside an href, so its ampersand is already written as an entity,
// and what callers append must be too. A start of 0 is left out: the first page has one address
// only.
std::string SearchLink(const std::string &keyword, long long start)
{
    return "/hws/search?q=" + QueryValue(keyword) + (start > 0 ? "&amp;start=" + std::to_string(start) : "");
}

std::string Seconds(double seconds)
{
    // Three decimals: 0.01234 becomes 0.012. snprintf cuts at the buffer's size rather than
    // writing past it.
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

std::string PerMillion(long long count, long long documents)
{
    // 5 of 2,000 documents make 5 * 1e6 / 2000 = 2500 per million. With no documents the share is
    // 0 instead of a division by zero.
    return OneDecimal(documents > 0 ? static_cast<double>(count) * 1e6 / static_cast<double>(documents) : 0.0);
}

// A figure that may not be known (-1).
std::string Known(long long value)
{
    return value < 0 ? std::string("—") : WithSeparators(value);
}

// Occurrences per million characters, where both are known.
std::string PerMillionCharacters(long long occurrences, long long characters)
{
    return occurrences < 0 || characters < 0 ? std::string("—") : PerMillion(occurrences, characters);
}

} // namespace

// Each source's part of the count, with its share per million of its own
// documents, and when counted, how many times the keyword occurs in it and
// per million of its characters.
std::string SourceRows(const TSearchResult &result, const std::map<std::string, std::string> &names)
{
    if (result.sources.empty())
        return {};
    std::string rows = "<table class=\"sources\">\n<tr><th>検索対象</th><th>一致する文書</th><th>文書</th>"
                       "<th>100 万文書あたり</th>";
    // The two extra headings here and the two extra cells in each row below hang on the same flag;
    // change one and the columns no longer line up.
    if (result.counted)
        rows += "<th>出現回数</th><th>100 万字あたり</th>";
    rows += "</tr>\n";
    for (const TSourceCount &source : result.sources) {
        // The full path goes in the title, which tells apart sources whose shown names are the
        // same. An unknown count (-1) shows a dash for the share too, since PerMillion would turn
        // it into a negative figure.
        rows += "<tr><td title=\"" + EscapeHtml(source.path) + "\">" + EscapeHtml(SourceName(source.path, names)) +
                "</td><td class=\"n\">" + Known(source.count) + "</td><td class=\"n\">" +
                WithSeparators(source.documents) + "</td><td class=\"n\">" +
                (source.count < 0 ? std::string("—") : PerMillion(source.count, source.documents)) + "</td>";
        if (result.counted)
            rows += "<td class=\"n\">" + Known(source.occurrences) + "</td><td class=\"n\">" +
                    PerMillionCharacters(source.occurrences, source.characters) + "</td>";
        rows += "</tr>\n";
    }
    return rows + "</table>\n";
}

// How many times the keyword occurs, when counted; else the way to ask.
std::string OccurrenceLine(const std::string &keyword, const TSearchResult &result)
{
    // The link repeats the search from the same start, so asking for the occurrences does not send
    // the reader back to the first page.
    if (!result.counted)
        return "<p class=\"corpus\"><a href=\"" + SearchLink(keyword, result.start) +
               "&amp;occurrences=1\">出現回数も数える</a></p>\n";
    // Asked before the figure is looked at: a keyword of several terms, or of none, gets this
    // reason and not the one about the index below.
    if (KeywordTerms(keyword).size() != 1)
        return "<p class=\"corpus\">出現回数は、語が一つのキーワードについて数えます。</p>\n";
    // A negative figure means the index holds none, which is different from 0, a keyword counted
    // and not found.
    if (result.occurrences < 0)
        return "<p "
               "class=\"corpus\">この索引は出現回数を記録していません（検索対象を削除して加え直すと数えられます）。</"
               "p>\n";
    std::string line = "<p class=\"corpus\">出現 " + WithSeparators(result.occurrences) + " 回";
    // Without a number of characters there is nothing to divide by, so the line ends after the
    // plain count.
    if (result.characters > 0)
        line += "、100 万字あたり " + PerMillion(result.occurrences, result.characters) + " 回（本文 " +
                WithSeparators(result.characters) + " 字）";
    return line + "</p>\n";
}

// Falls back step by step: a name from the notes, the last part of the path, then the path as it
// stands where it has no last part. So /data/novels gives novels, while /data/novels/ comes out
// whole because its file name is empty.
std::string SourceName(const std::string &path, const std::map<std::string, std::string> &names)
{
    const auto named = names.find(path);
    // An entry with an empty name counts as no entry, or the source would have a blank cell.
    if (named != names.end() && !named->second.empty())
        return named->second;
    // The folder's or file's own name, after whichever separator the
    // system has.
    const std::string last = PathText(PathOf(path).filename());
    // An index made before there were sources names none.
    return last.empty() ? (path.empty() ? std::string("索引") : path) : last;
}

// count is only printed. The page links and the share per million are worked out from
// result.count, so a count text of another form does not disturb them.
std::string ResultsPage(const std::string &keyword, const std::string &count, const TSearchResult &result,
                        const std::map<std::string, std::string> &names)
{
    const std::string k = EscapeHtml(keyword);
    const long long shown = static_cast<long long>(result.first.size());
    std::string list;
    for (const TFoundDocument &found : result.first)
        list += "<li><a href=\"/doc?id=" + std::to_string(found.id) + "&amp;q=" + QueryValue(keyword) + "\">" +
                EscapeHtml(found.title) + "</a><div class=\"source\">" + EscapeHtml(found.source) + "</div>" +
                ConcordanceRows(found.lines) + "</li>\n";
    std::string pages;
    // Carried on both page links, so that occurrences once asked for are still counted on the next
    // page.
    const std::string counted = result.counted ? "&amp;occurrences=1" : "";
    // Held at 0: from start 5 the step back gives max(0, -5) = 0, the first page, not a negative
    // start.
    if (result.start > 0)
        pages += "<a href=\"" + SearchLink(keyword, std::max(0LL, result.start - PageLength)) + counted +
                 "\">前の 10 件</a>";
    // Steps on by the number shown, not by PageLength. With 35 matches, start 20 and 10 shown, the
    // link goes to 30; there 5 are shown, 30 + 5 is not below 35, and the link is gone.
    if (result.start + shown < result.count)
        pages += "<a href=\"" + SearchLink(keyword, result.start + shown) + counted + "\">次の 10 件</a>";
    // start counts from 0 and the page from 1: start 20 with 10 shown reads 21 - 30. With nothing
    // shown the first figure is 0.
    std::string page = Head(k + " - 検索", "Shift_JIS") + SearchForm(keyword) + "<div id=\"header\"><b>" + k +
                       "</b> の検索結果</div>\n<p class=\"stats\">" + k + " に一致する<b>日本語</b>のページ 約 <b>" +
                       count + "</b> 件中 " + std::to_string(shown > 0 ? result.start + 1 : 0) + " - " +
                       std::to_string(result.start + shown) + " 件目 (<b>" + Seconds(result.seconds) + "</b> 秒)</p>\n";
    if (result.documents > 0)
        page += "<p class=\"corpus\">索引の文書 " + WithSeparators(result.documents) + " 件、100 万文書あたり " +
                PerMillion(result.count, result.documents) + " 件</p>\n";
    page += SourceRows(result, names);
    // The occurrence line, the exports, the neighbouring words and the sort links appear only
    // where the result names its sources.
    if (!result.sources.empty())
        page += OccurrenceLine(keyword, result) +
                "<p class=\"corpus\">一致箇所を保存（最初の 10,000 行）: <a href=\"/export?q=" + QueryValue(keyword) +
                "&amp;format=tsv\">TSV</a> <a href=\"/export?q=" + QueryValue(keyword) +
                "&amp;format=csv\">CSV</a></p>\n<p class=\"corpus\"><a href=\"/around?q=" + QueryValue(keyword) +
                "\">前後の語</a>（後に続く語、前に来る語、共起語）</p>\n<p class=\"corpus\">数え方: <b>文字列</b> "
                "<a href=\"/hws/search?q=" +
                QueryValue(keyword) + "&amp;by=lemma\">語彙素</a>（活用形や表記の違いもまとめて数える）</p>\n" +
                SortLinks(SearchLink(keyword, 0), "");
    // The list's own numbering goes on from page to page, in step with the figures at the head.
    page += "<ol start=\"" + std::to_string(result.start + 1) + "\">\n" + list + "</ol>\n";
    if (!pages.empty())
        page += "<p class=\"pages\">" + pages + "</p>\n";
    return page + "</body></html>\n";
}

std::string RenderResultsPage(const std::string &keyword, const TSearchResult &result, const TSourceNotes &notes)
{
    std::string page = result.count == 0 ? NoHitsPage(keyword)
                                         : ResultsPage(keyword, WithSeparators(result.count), result, notes.names);
    // Both pages must keep their closing body tag: without it rfind returns npos and insert
    // throws. Where there are no credits an empty text is inserted and the page stays the same.
    page.insert(page.rfind("</body>"), CreditsLine(notes));
    return page;
}

std::string CreditsLine(const TSourceNotes &notes)
{
    if (notes.credits.empty())
        return {};
    std::string line = "<p class=\"credits\">出典: ";
    for (std::size_t i = 0; i < notes.credits.size(); ++i)
        line += (i > 0 ? "、" : "") + EscapeHtml(notes.credits[i]);
    return line + "</p>\n";
}

std::string NoHitsPage(const std::string &keyword)
{
    return Head("検索", "Shift_JIS") + SearchForm(keyword) + "<p><b>" + EscapeHtml(keyword) +
           "</b> に一致する情報は見つかりませんでした。</p>\n</body></html>\n";
}

// An absent sorted leaves the sort links out, while an empty one shows them with the document's
// own order in bold, so the two must not be taken for each other.
std::string DocumentPage(const std::string &keyword, const TDocumentView &document,
                         const std::optional<std::string> &sorted)
{
    const TConcordance &found = document.concordance;
    std::string page = Head(EscapeHtml(document.title) + " - 文書", "UTF-8") + SearchForm(keyword) + "<h1>" +
                       EscapeHtml(document.title) + "</h1>\n<p class=\"source\">" + EscapeHtml(document.source) +
                       "</p>\n<p class=\"stats\"><b>" + EscapeHtml(keyword) + "</b> の出現 " +
                       WithSeparators(found.occurrences) + " 箇所";
    // Fewer lines than occurrences means the concordance was cut short, and the reader is told how
    // many of them are here.
    if (found.lines.size() < static_cast<std::size_t>(found.occurrences))
        page += "（最初の " + WithSeparators(static_cast<long long>(found.lines.size())) + " 箇所を表示）";
    if (document.partly)
        page += "（文書の先頭 " + std::to_string(TSearchIndex::ViewBytes / (1024 * 1024)) + " MB の範囲）";
    page += "</p>\n";
    if (sorted) {
        // The lines in the document's order, or sorted by a word of their
        // context.
        page += SortLinks("/doc?id=" + std::to_string(document.id) + "&amp;q=" + QueryValue(keyword), *sorted);
    }
    page += ConcordanceRows(found.lines) + "\n<p class=\"pages\"><a href=\"" + SearchLink(keyword, 0) +
            "\">検索結果に戻る</a></p>\n</body></html>\n";
    return page;
}

// link must already hold a query and be escaped for an href, because the sort is appended to it as
// a further parameter.
std::string SortLinks(const std::string &link, const std::string &current)
{
    std::string links = "<p class=\"pages\">並べ替え:";
    for (const char *sort : {"", "R1", "R2", "R3", "L1", "L2", "L3"}) {
        // The letter gives the side and sort + 1 skips past it to the digit, so R2 becomes 右2 and
        // L1 becomes 左1. The empty sort has no letter and gets a name of its own.
        const std::string name =
            *sort == '\0' ? std::string("出現順") : std::string(*sort == 'R' ? "右" : "左") + (sort + 1);
        links += " ";
        if (current == sort) {
            links += "<b>" + name + "</b>";
            continue;
        }
        links += "<a href=\"" + link;
        // The documents' order has no sort parameter: its link is the plain one.
        if (*sort) {
            links += "&amp;sort=";
            links += sort;
        }
        links += "\">" + name + "</a>";
    }
    return links + "</p>\n";
}

std::string NoKeywordPage()
{
    return Head("キーワードがありません", "UTF-8") + "<p>書き出すキーワードがありません。</p>\n</body></html>\n";
}

std::string NoDocumentPage()
{
    return Head("文書がありません", "UTF-8") + "<p>この番号の文書は索引にありません。</p>\n</body></html>\n";
}

std::string HomePage()
{
    return Head("HitTally 検索", "UTF-8") + "<h1>HitTally 検索</h1>\n" + SearchForm(std::string()) +
           "<p><a href=\"/compare\">キーワードを比べる</a></p>\n</body></html>\n";
}
