#pragma once
// Articles in the shape of Japanese Wikipedia's, made deterministically
// from a seed and a list of sentences: about 4 KB of wikitext each, with
// an infobox, links, references, tables whose cells carry attributes, file
// links whose captions run over several lines, and the inline templates
// that show words (names through links to untranslated articles, foreign
// words, readings, pronunciations, flags) in about the proportions the
// real dump has them; some pages redirects or talk pages. The benchmarks
// read dumps of them; the tests hold the reader's text of them against
// another parser's.

#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace fixture {

class TWikiArticles {
public:
    TWikiArticles(unsigned seed, const std::vector<std::string> &sentences) : random_(seed), sentences_(sentences) {}

    std::string Sentence()
    {
        std::string s = sentences_[random_() % sentences_.size()];
        const int links = static_cast<int>(random_() % 3);
        for (int w = 0; w < links; ++w) {
            s += Word();
            s += Particles[random_() % std::size(Particles)];
            if (random_() % 2 == 0)
                s += "[[" + Word() + "]]";
            else
                s += "[[" + Word() + "|" + Word() + "]]";
        }
        // Inline templates: per sentence (some 25 an article), about as
        // often as in the first pages of the real dump.
        const unsigned inline_ = random_() % 1000;
        if (inline_ < 10)
            s += "{{仮リンク|" + Word() + "人物|en|" + Latin() + (random_() % 4 == 0 ? "|label=" + Word() : "") + "}}";
        else if (inline_ < 20)
            s += random_() % 2 ? "{{lang|en|" + Latin() + "}}" : "{{Lang-la|" + Latin() + "}}";
        else if (inline_ < 25)
            s += "「{{IPA-en|ˈjʊərəp|}}」";
        else if (inline_ < 28)
            s += "{{flag|" + Word() + "}}";
        else if (inline_ < 30)
            s += "{{ruby|" + Word() + "|よみ}}";
        else if (inline_ < 32)
            s += "{{語中改行|" + Word() + "|" + Word() + "}}";
        if (random_() % 5 == 0)
            s += "<ref>{{cite web|url=https://example.org/" + std::to_string(random_() % 100000) + "|title=" + Word() +
                 "|accessdate=2024-01-01}}</ref>";
        return s;
    }

    std::string Wikitext()
    {
        std::string text = "{{Infobox 項目\n|名称 = " + Word() +
                           "\n|画像 = [[ファイル:Example.jpg|200px|説明]]\n|設立 = {{start date|1950|1|1}}\n}}\n";
        while (text.size() < 3600 + random_() % 1000) {
            if (random_() % 6 == 0)
                text += "\n== " + Word() + " ==\n";
            text += "'''" + Word() + "'''" + Sentence();
            if (random_() % 9 == 0)
                text += "\n{| class=\"wikitable\"\n|-\n! style=\"background-color:{{県色|" + Word() +
                        "}};width:8em\"|年 !! style=\"width:8em\"|出来事\n|-\n| 1990年 || align=\"right\" | " +
                        Sentence() + "\n|}\n";
            if (random_() % 50 == 0)
                text += "\n[[File:Map" + std::to_string(random_() % 1000) + ".svg|thumb|250px|" + Word() +
                        "の地図\n<div>\n{{Legend|#f00|" + Word() + "}}\n</div>]]\n";
            if (random_() % 4 == 0)
                text += "\n";
        }
        text += "\n{{DEFAULTSORT:こうもく}}\n[[Category:" + Word() + "]]\n";
        return text;
    }

    // A page of a MediaWiki dump: every 17th a redirect, every 23rd a talk
    // page.
    std::string Page(long long id)
    {
        const bool redirect = id % 17 == 0;
        const int ns = id % 23 == 0 ? 1 : 0;
        std::string text = redirect ? "#REDIRECT [[項目" + std::to_string(id - 1) + "]]" : Wikitext();
        std::string escaped;
        escaped.reserve(text.size() + text.size() / 8);
        for (const char c : text) {
            if (c == '<')
                escaped += "&lt;";
            else if (c == '>')
                escaped += "&gt;";
            else if (c == '&')
                escaped += "&amp;";
            else if (c == '"')
                escaped += "&quot;";
            else
                escaped += c;
        }
        return "  <page>\n    <title>" + std::string(ns ? "ノート:" : "") + "項目" + std::to_string(id) +
               "</title>\n    <ns>" + std::to_string(ns) + "</ns>\n    <id>" + std::to_string(id) + "</id>\n" +
               (redirect ? "    <redirect title=\"項目" + std::to_string(id - 1) + "\" />\n" : "") +
               "    <revision>\n      <id>" + std::to_string(id + 1000000) +
               "</id>\n      <model>wikitext</model>\n      <format>text/x-wiki</format>\n      <text bytes=\"" +
               std::to_string(text.size()) + "\" xml:space=\"preserve\">" + escaped +
               "</text>\n    </revision>\n  </page>\n";
    }

private:
    // Words to write articles with: kanji compounds, kana, particles.
    static constexpr const char *Words[] = {
        "日本",   "東京",         "歴史",       "文化", "政治",   "経済",         "研究",     "大学",
        "科学",   "技術",         "社会",       "世界", "時代",   "地域",         "年",       "月",
        "人物",   "作品",         "音楽",       "映画", "鉄道",   "駅",           "路線",     "会社",
        "設立",   "発表",         "開発",       "情報", "計算機", "ソフトウェア", "システム", "サービス",
        "データ", "ネットワーク", "プログラム", "する", "した",   "される",       "である",   "であった",
        "こと",   "もの",         "ため",       "よう", "など",   "として",       "について", "により"};
    static constexpr const char *Particles[] = {"の", "は", "が", "を", "に", "で", "と", "へ", "から", "まで", "も"};
    static constexpr const char *LatinWords[] = {"Europe", "Tokyo", "Society", "History", "Railway", "Music"};

    std::string Word() { return Words[random_() % std::size(Words)]; }
    std::string Latin() { return LatinWords[random_() % std::size(LatinWords)]; }

    std::mt19937 random_;
    const std::vector<std::string> &sentences_;
};

} // namespace fixture
