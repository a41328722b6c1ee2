/*
 * Turns a lemma counter's answer into the numbers and the HTML of a page. LemmaResult comes first
 * and lays the counts over a frame, with -1 for what is not known; LemmaResultsPage then takes
 * that result together with the same answer. Any state but Counted leaves the frame's numbers as
 * they are and has the page say why the keyword was counted as a string.
 */
#include "service/pages/LemmaPage.h"

#include "service/http/HtmlEscape.h"
#include "service/pages/DictionaryNote.h"

#include <algorithm>
#include <cstdio>

namespace {

// Forms listed on the page; a common verb has hundreds.
constexpr std::size_t ShownForms = 200;

// 0.0312 gives 0.031; snprintf cuts a text too long for the buffer rather than writing past it.
std::string Seconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

} // namespace

TSearchResult LemmaResult(const TSearchResult &frame, const TLemmaCounter::TAnswer &answer)
{
    if (answer.state != TLemmaCounter::TState::Counted)
        return frame;
    const TLemmaCount &count = answer.count;
    TSearchResult result = frame;
    // The frame's documents are dropped: the page lists none and links to the string results for
    // them.
    result.first.clear();
    result.start = 0;
    result.count = count.documents;
    // Marks the occurrences as counted, so that the page shows their line and not the link that
    // asks for them.
    result.counted = true;
    result.occurrences = count.occurrences;
    for (TSourceCount &source : result.sources) {
        const auto part = count.bySource.find(source.path);
        // A source the count does not name has 0 documents. Its occurrences are 0 only where the
        // total is known; with a total below zero they are -1, so that an unknown number is not
        // shown as none.
        source.count = part == count.bySource.end() ? 0 : part->second.documents;
        source.occurrences = part == count.bySource.end() ? (count.occurrences < 0 ? -1 : 0) : part->second.occurrences;
        // A source whose words are still being cut has no count by lemma
        // yet: not known, never none.
        if (std::find(count.withoutLemmas.begin(), count.withoutLemmas.end(), source.path) !=
            count.withoutLemmas.end()) {
            source.count = -1;
            source.occurrences = -1;
        }
    }
    // Nor, then, has the sum over every source.
    if (!count.withoutLemmas.empty()) {
        result.count = -1;
        result.occurrences = -1;
    }
    return result;
}

std::string LemmaText(const TLemmaCounter::TAnswer &answer)
{
    std::string text;
    for (const TLemmaTerm &term : answer.terms) {
        if (!text.empty())
            text += ' ';
        for (std::size_t i = 0; i < term.lemmas.size(); ++i)
            text += (i > 0 ? "＋" : "") + term.lemmas[i];
    }
    // The state decides, not the terms: an answer that is no count gives empty text even if it
    // carries terms.
    return answer.state == TLemmaCounter::TState::Counted ? text : std::string();
}

std::string CountedAsStringBecause(const TLemmaCounter::TAnswer &answer, const TSourceNotes &notes)
{
    switch (answer.state) {
    case TLemmaCounter::TState::NotWords:
        return "かなや漢字を含まない語（記号、ラテン文字、数字）は語彙素に分けられないため、文字列で数えました。";
    case TLemmaCounter::TState::NoDictionary:
        // Asked for as plain text, because the page escapes the whole sentence later and a tag in
        // it would show as letters.
        return HowToGetDictionary("語彙素で数えるには", notes, false) + "文字列で数えました。";
    case TLemmaCounter::TState::Counted:
        break;
    }
    return {};
}

std::string LemmaResultsPage(const std::string &keyword, const TSearchResult &result,
                             const TLemmaCounter::TAnswer &answer, const TSourceNotes &notes)
{
    const std::string k = EscapeHtml(keyword);
    // Ends in the keyword's value so that more parameters can be put after it, as the link that
    // counts occurrences does.
    const std::string asString = "/hws/search?q=" + QueryValue(keyword);
    std::string page = PageHead(k + " - 語彙素で数えた結果", "UTF-8", "") + SearchForm(keyword, "lemma") +
                       "<p class=\"corpus\">数え方: <a href=\"" + asString + "\">文字列</a> <b>語彙素</b></p>\n" +
                       "<div id=\"header\"><b>" + k + "</b> の検索結果（語彙素）</div>\n";
    const std::string because = CountedAsStringBecause(answer, notes);
    if (!because.empty())
        page += "<p class=\"note\">" + EscapeHtml(because) + "</p>\n";
    else
        page += "<p class=\"corpus\">数えた語彙素: <b>" + EscapeHtml(LemmaText(answer)) +
                "</b>（語が続けて並ぶ所を数えます）</p>\n";
    page += "<p class=\"stats\">" + k + " に一致する<b>日本語</b>のページ 約 <b>" +
            (result.count < 0 ? std::string("—") : WithSeparators(result.count)) + "</b> 件 (<b>" +
            Seconds(result.seconds) + "</b> 秒)</p>\n";
    // Keeps a division by zero and an unknown count of -1 out of the rate. For 250 of 2000000
    // documents it is 250 * 1e6 / 2e6 = 125 per million.
    if (result.documents > 0 && result.count >= 0)
        page += "<p class=\"corpus\">索引の文書 " + WithSeparators(result.documents) + " 件、100 万文書あたり " +
                OneDecimal(static_cast<double>(result.count) * 1e6 / static_cast<double>(result.documents)) +
                " 件</p>\n";
    // A keyword counted as a string has its occurrences counted when asked,
    // as on the string's page, and the link asks again by lemma.
    page += SourceRows(result, notes.names) +
            (result.count < 0 ? std::string()
             : result.counted ? OccurrenceLine(keyword, result)
                              : "<p class=\"corpus\"><a href=\"" + asString +
                                    "&amp;by=lemma&amp;occurrences=1\">出現回数も数える</a></p>\n");
    if (!answer.count.withoutLemmas.empty()) {
        page += "<p class=\"note\">語の読み取りがまだ済んでいない検索対象は数えていません:";
        for (const std::string &source : answer.count.withoutLemmas) {
            page += ' ';
            page += EscapeHtml(SourceName(source, notes.names));
        }
        page += std::string("。") + WordsFollowText + "</p>\n";
    }
    const std::vector<TLemmaForm> &forms = answer.count.forms;
    if (!forms.empty()) {
        page += "<h2>見つかった形</h2>\n<table class=\"sources\">\n<tr><th>形</th><th>出現回数</th></tr>\n";
        // The forms go out in the order the answer gives, each linked to its own string search. Of
        // 250 forms, 200 are listed and the line below the table says 50 more.
        for (std::size_t i = 0; i < forms.size() && i < ShownForms; ++i)
            page += "<tr><td><a href=\"/hws/search?q=" + QueryValue(forms[i].form) + "\">" + EscapeHtml(forms[i].form) +
                    "</a></td><td class=\"n\">" + WithSeparators(forms[i].count) + "</td></tr>\n";
        page += "</table>\n";
        if (forms.size() > ShownForms)
            page += "<p class=\"corpus\">ほかに " + WithSeparators(static_cast<long long>(forms.size() - ShownForms)) +
                    " 形</p>\n";
    }
    page += "<p class=\"corpus\"><a href=\"" + asString +
            "\">文字列で数えた結果と文書の一覧</a> <a href=\"/around?q=" + QueryValue(keyword) +
            "\">前後の語</a></p>\n";
    page += CreditsLine(notes);
    return page + "</body></html>\n";
}
