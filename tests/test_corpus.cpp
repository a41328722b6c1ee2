// Reading a corpus: wikitext as a reader sees it, Wikipedia's dumps in the
// forms they are published in (MediaWiki XML plain and compressed, one
// bzip2 stream or many, CirrusSearch, Kiwix ZIM) counted alike, containers,
// and files that are broken, cut short or hostile.
#include "Archives.h"
#include "CorpusFiles.h"
#include "LinuxReferences.h"
#include "ReferenceSearch.h"
#include "WikiArticles.h"
#include "corpus/DocumentReaders.h"
#include "corpus/InlineTemplates.h"
#include "corpus/WikiText.h"
#include "index/IndexUpdate.h"
#include "service/http/HtmlEscape.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>
#include <zim/writer/creator.h>
#include <zim/writer/item.h>

#include <array>
#include <map>

namespace {

// One page of the test wiki, from which the different dump forms are built. A page counts as an
// article when ns is 0 and redirect is false; the other pages are there so that a reader has
// something to leave out.
struct TPage {
    std::string title;
    int ns;
    bool redirect;
    // UTF-8 markup as an editor would type it. It is escaped only when a dump is written, so the
    // same string also goes straight to WikiTextToText to make the expected text.
    std::string wikitext;
};

// Pages of a small wiki: four articles, a redirect and a talk page, with
// the markup articles are written in.
const std::vector<TPage> &Pages()
{
    // Order matters to the tests that pick pages by position. The second page, 猫, is the target of
    // the ZIM's redirection and the page read after the oversized one. The third is the redirect
    // whose stream gets broken, and the fifth, 桜, is where the XML is cut. Two articles stand
    // before both of those points, so moving a page changes the counts expected there.
    static const std::vector<TPage> pages = {
        {"東京タワー", 0, false,
         "{{Infobox 建築物\n|名称 = 東京タワー\n|画像 = [[ファイル:Tokyo Tower.jpg|200px|東京タワー]]\n}}\n"
         "'''東京タワー'''（とうきょうタワー）は、[[東京都]][[港区 (東京都)|港区]]にある[[電波塔]]である"
         "<ref>{{cite web|title=公式案内}}</ref>。\n== 歴史 ==\n1958年に完成した。<!-- 編集者向けの注記 -->"
         "高さは333[[メートル|m]]。\n{| class=\"wikitable\"\n|-\n! 年 !! 出来事\n|-\n| 1958年 || 完成\n|-\n"
         "| style=\"color:red\" | 2018年 || 改装\n|}\n* [[日本電波塔]]\n"
         "[https://www.tokyotower.co.jp/ 公式サイト] [https://example.com/]\n{{DEFAULTSORT:とうきょうたわあ}}\n"
         "[[Category:東京都の建築物]]\n[[en:Tokyo Tower]]\n__NOTOC__\n&amp;&nbsp;&#x6771;京 &lt;b&gt;"},
        {"猫", 0, false,
         "'''猫'''（ねこ）は、[[哺乳類]]の一種。''かわいい''。<gallery>File:Cat.jpg|猫の写真集</gallery>\n"
         "=== 鳴き声 ===\n猫は「ニャー」と鳴く。{{要出典|date=2020年1月}}<ref name=\"a\" />"},
        {"リダイレクト元", 0, true, "#転送 [[猫]] 転送専用語"},
        {"ノート:猫", 1, false, "議論専用語について。"},
        {"桜", 0, false,
         "[[バラ科]]の[[植物]]。{{Lang|en|cherry blossom}} 春に咲く。\n"
         "[[File:Sakura.jpg|thumb|[[桜]]の花の写真]]\n<references />"},
        {"ヨーロッパ", 0, false,
         "'''ヨーロッパ'''はイギリス英語では「{{IPA-en|ˈjʊərəp|}}」、アメリカ英語では「{{IPA|ˈjɔːrəp}}」である。"
         "{{仮リンク|ヨハン・ミュラー|de|Johann Müller}}と{{仮リンク|ジョン・スミス|en|John Smith|label=スミス}}が"
         "{{lang|la|Europa}}を論じた。{{ruby|欧羅巴|ヨーロッパ}}とも書く。{{flag|フランス}}、"
         "{{Visible_anchor|欧州}}、{{語中改行|大西洋|沿岸}}。\n"
         "[[File:Europe map.svg|thumb|upright=1.2|250px|ヨーロッパの地図\n<div>\n{{Legend|#0f0|欧州連合}}\n"
         "[[地中海]]</div>]]\n"
         "{| class=\"wikitable\"\n! style=\"background-color:{{県色|欧}};width:8em\"|1980年 "
         "!! style=\"width:8em\"|1990年\n|-\n| colspan=\"2\" style=\"color:red\" | 人口増加\n|}\n"
         "<gallery>\nFile:Paris.jpg|alt=街|パリの街並み\n</gallery><math>\\sum x</math>"
         "<syntaxhighlight lang=\"c\">int quux;</syntaxhighlight>"},
        {"コンピュータ", 0, false,
         "'''コンピュータ'''（コンピューター）は計算機。{{Main|計算機科学}}\n; 定義 : 電子計算機のこと。\n"
         "[[:Category:計算機]]を参照。{{DEFAULTSORT:こんぴゅうた}}"},
    };
    return pages;
}

// Picks the pages a reader should turn into documents: five of the seven, without the redirect and
// the talk page. The pointers lead into the static list behind Pages(), so they stay good for the
// whole run.
std::vector<const TPage *> Articles()
{
    std::vector<const TPage *> articles;
    for (const TPage &page : Pages())
        if (page.ns == 0 && !page.redirect)
            articles.push_back(&page);
    return articles;
}

// Wikitext is full of angle brackets and ampersands, which must reach the dump as character data.
// A <ref> left bare would become an element of the dump itself, and a reference such as &amp;
// would be resolved one step too early.
std::string XmlEscaped(const std::string &text)
{
    return EscapeHtml(text);
}

// Opens the root element, which only DumpTail closes, so text between the two is one XML document.
// It declares namespace 1 under the name ノート, the prefix the talk page's title carries.
constexpr const char *DumpHead =
    "<mediawiki xmlns=\"http://www.mediawiki.org/xml/export-0.11/\" version=\"0.11\" xml:lang=\"ja\">\n"
    "  <siteinfo>\n    <sitename>Wikipedia</sitename>\n    <namespaces>\n"
    "      <namespace key=\"0\" case=\"first-letter\" />\n      <namespace key=\"1\" "
    "case=\"first-letter\">ノート</namespace>\n"
    "    </namespaces>\n  </siteinfo>\n";
constexpr const char *DumpTail = "</mediawiki>\n";

// Writes one page element, with the revision's id set apart from the page's own: page 3 gets
// revision 1003. A reader that takes the wrong id element would therefore show.
std::string PageXml(const TPage &page, int id)
{
    std::string xml = "  <page>\n    <title>" + XmlEscaped(page.title) + "</title>\n    <ns>" +
                      std::to_string(page.ns) + "</ns>\n    <id>" + std::to_string(id) + "</id>\n";
    // The target is written out here rather than taken from the page, which suits the one redirect
    // in Pages(). A second redirect to another page would need its own target.
    if (page.redirect)
        xml += "    <redirect title=\"猫\" />\n";
    // The bytes attribute holds the length of the wikitext before escaping, so it is smaller than
    // the element's content whenever the text has characters to escape.
    xml += "    <revision>\n      <id>" + std::to_string(1000 + id) +
           "</id>\n      <model>wikitext</model>\n      <format>text/x-wiki</format>\n"
           "      <text bytes=\"" +
           std::to_string(page.wikitext.size()) + "\" xml:space=\"preserve\">" + XmlEscaped(page.wikitext) +
           "</text>\n    </revision>\n  </page>\n";
    return xml;
}

// The uncompressed dump that the bzip2, xz, zstd and zip forms wrap unchanged. Page ids run from 1
// to 7 in the order of Pages().
std::string DumpXml()
{
    std::string xml = DumpHead;
    for (std::size_t i = 0; i < Pages().size(); ++i)
        xml += PageXml(Pages()[i], static_cast<int>(i + 1));
    return xml + DumpTail;
}

// As the multistream dump is published: the head in a stream of its own,
// then a stream per few pages, then the tail; and its index of
// "offset:page id:title" lines.
std::pair<std::string, std::string> MultistreamDump(std::size_t pagesPerStream)
{
    // The head is compressed by itself, so the first stream holds an opening tag that is closed
    // only in the last one. No single stream is a whole XML document; only their contents joined
    // together are.
    std::string dump = fixture::Bzip2(DumpHead);
    std::string index;
    // With two pages to a stream, the seven pages fill four streams of 2, 2, 2 and 1, which makes
    // six with head and tail. pagesPerStream must be at least 1, since the loop would not advance
    // on 0.
    for (std::size_t first = 0; first < Pages().size(); first += pagesPerStream) {
        // Taken before the stream is appended, so it is the byte in the compressed file where that
        // stream starts. Pages of the same stream share this offset in the index.
        const std::size_t offset = dump.size();
        std::string pages;
        for (std::size_t i = first; i < std::min(first + pagesPerStream, Pages().size()); ++i) {
            pages += PageXml(Pages()[i], static_cast<int>(i + 1));
            index += std::to_string(offset) + ":" + std::to_string(i + 1) + ":" + Pages()[i].title + "\n";
        }
        dump += fixture::Bzip2(pages);
    }
    dump += fixture::Bzip2(DumpTail);
    return {dump, fixture::Bzip2(index)};
}

// Two JSON lines to a page: an action line with the id, then the page itself. The text is already
// stripped of markup, so this form tests the reading of the fields rather than of wikitext. The
// talk page stays in with its namespace of 1, which leaves it to the reader to drop it.
std::string CirrusDump()
{
    std::string lines;
    int id = 0;
    for (const TPage &page : Pages()) {
        if (page.redirect)
            continue; // a content dump holds no redirects
        // The id advances only for pages that are written, so it parts from the XML's ids after
        // the redirect: the talk page is 3 here and 4 there. Counts must not depend on ids
        // agreeing between forms.
        lines += nlohmann::json{{"index", {{"_type", "_doc"}, {"_id", std::to_string(++id)}}}}.dump() + "\n";
        lines += nlohmann::json{{"namespace", page.ns}, {"title", page.title}, {"text", WikiTextToText(page.wikitext)}}
                     .dump() +
                 "\n";
    }
    return lines;
}

// Keywords: in the articles' text, in markup only, in pages that are no
// articles.
const char *const Keywords[] = {
    "東京タワー", "とうきょうタワー", "港区", "東京都", "電波塔", "完成", "改装", "1958年", "出来事", "公式サイト",
    "メートル", "猫", "ニャー", "かわいい", "鳴き声", "桜", "春に咲く", "コンピューター", "定義", "計算機", "東京", "&",
    "Infobox", "DEFAULTSORT", "Category", "wikitable", "style", "ref", "cite", "200px", "thumb", "tokyotower", "NOTOC",
    "転送専用語", "議論専用語", "要出典", "cherry", "猫の写真集", "公式案内", "注記", "Tokyo", "花の写真", "example",
    "gallery", "Lang", "Main", "ファイル", "Sakura",
    // Words inline templates show, and markup around them that shows none.
    "ヨハン・ミュラー", "スミス", "ジョン・スミス", "Europa", "欧羅巴", "ヨーロッパ）", "フランス", "欧州",
    "大西洋沿岸", "ˈjɔːrəp", "パリの街並み", "人口増加", "thumb", "px", "upright", "style", "width", "colspan",
    "Europe map", "svg", "Legend", "欧州連合", "地中海", "県色", "background", "Paris", "alt", "sum", "quux", "Johann"};

// Shapes real articles are written in, for the reader and the other
// parser to agree on.
const char *const DifferentialShapes[] = {
    "{{仮リンク|山田花子|en|Hanako Yamada}}、{{仮リンク|A|en|B|label=表示名}}、{{lang|en|Europe}}、{{Lang-fr|Paris}}、"
    "{{ruby|漢字|かんじ}}、{{読み仮名|東京|とうきょう}}、{{読み仮名|京}}、{{flag|日本}}、{{語中改行|東京|タワー}}、"
    "{{nowrap|一 二}}、{{IPA-en|ˈjʊərəp|}}、{{en|English}}、{{要出典範囲|出典のない文|date=2020年1月}}。",
    "{{Lang|en|a}} {{ lang |en|b}} {{Template:lang|en|c}} {{Visible_anchor|d}} {{visible  anchor|e}} {{LANG|en|x}}",
    "{{lang|2=後|1=en}}{{lang|en|[[東京|都]]の{{ruby|字|じ}}{{cite|x}}''斜''}}{{仮リンク|label = 名 |1=x}}",
    "前[[File:Map.svg|thumb|250px|地図\n<div>凡例</div>\n{{Legend|#f00|赤}}\n[[東京]]の地図]]後\n"
    "[[画像:A.png|upright=1.2|[[B]]]]終[[Category:X|Y]]",
    "{| class=\"wikitable\"\n! style=\"background-color:{{色|x}};width:8em\"|1980年 !! style=\"width:8em\"|1990年\n"
    "|-\n| colspan=\"2\" | 値 || align=right | 二 || {{lang|en|three}}\n|}\n後",
    "前<gallery mode=\"packed\">\nFile:Cat.jpg|[[猫]]の写真\nファイル:Dog.jpg|alt=犬|200px|犬の写真\nImage:X.png\n"
    "</gallery>後",
    "<math>x^2</math><syntaxhighlight lang=\"c\">int a;</syntaxhighlight><score>c</score><timeline>d</timeline>"
    "<templatestyles src=\"s.css\" />本文<nowiki>[[x]] {{y}} &amp;</nowiki>",
    "== 節 ==\n{{Main|{{仮リンク|山田花子|en|Hanako Yamada}}|B}}\n{{see|[[C]]}}{{See also|D|E|l2=イー|F}}{{main}}"
    "{{詳細記事| 東京 }}{{Further|x|l1=エックス}}本文",
    "== 歴史 ==\n'''太字'''と''斜体''。<ref>出典</ref>[https://a.example/ 公式]と[[:Category:計算機]]。\n* 一\n# 二",
};

using fixture::Path;
using fixture::Read;
using fixture::TRead;
using fixture::Write;

} // namespace

// Qt Test runs the private slots in the order they are declared, and calls a slot whose name ends
// in _data first to fill the rows of its test. The scratch folder is shared by them all, so each
// test writes under subfolders or names of its own.
class TestCorpus : public QObject {
    Q_OBJECT

    QTemporaryDir scratch;

    // The ZIM file of the articles as Kiwix publishes them: HTML pages with
    // the text a reader sees as front articles, a redirect, a style sheet,
    // written with libzim's own writer.
    QString MakeZim()
    {
        QString zim = scratch.filePath(u"wikipedia_ja_test.zim"_qs);
        zim::writer::Creator creator;
        // Turns off libzim's own full text index, so the archive carries the pages and no index of
        // their words.
        creator.configIndexing(false, "jpn");
        creator.startZimCreation(Path(zim));
        const zim::writer::Hints front{{zim::writer::FRONT_ARTICLE, 1}};
        int n = 0;
        for (const TPage *article : Articles()) {
            const std::string html = "<!DOCTYPE html><html><head><meta charset=\"UTF-8\"><title>" +
                                     EscapeHtml(article->title) + "</title></head><body><p>" +
                                     EscapeHtml(WikiTextToText(article->wikitext)) + "</p></body></html>\n";
            // The counter goes up before use, so articles get the paths A/a1 to A/a5 in the order
            // of Articles(). The redirection and the main path below rely on that numbering, A/a2
            // being 猫.
            creator.addItem(
                zim::writer::StringItem::create("A/a" + std::to_string(++n), "text/html", article->title, front, html));
        }
        // Marked as a front article like the pages, so that hint alone does not tell it apart.
        // everyFormCountsAlike expects five documents, which holds only if the redirection adds
        // none.
        creator.addRedirection("A/redirect", "リダイレクト元", "A/a2", front);
        // The comment in the style sheet holds 猫, a keyword that is counted. Reading the sheet as
        // a document would raise both the document count and that keyword's count.
        creator.addItem(zim::writer::StringItem::create("-/style.css", "text/css", "", zim::writer::Hints(),
                                                        "body{color:black} /* 猫 */"));
        creator.setMainPath("A/a1");
        // Completes the archive on disk; it must come after the last item has been added, and
        // before the path is handed to a reader.
        creator.finishZimCreation();
        return zim;
    }

private slots:
    // What a reader of an article sees of its wikitext.
    void wikitextAsAReaderSeesIt_data()
    {
        // Each row pairs wikitext with the exact text expected from it, spaces and line breaks
        // included.
        QTest::addColumn<QString>("wikitext");
        QTest::addColumn<QString>("text");
        // A leading colon turns a category link into an ordinary one, so it shows its target.
        // Without the colon it would vanish, as in the row on categories.
        QTest::newRow("links") << u"[[東京都]]と[[港区 (東京都)|港区]]、[[:Category:計算機]]"_qs
                               << u"東京都と港区、Category:計算機"_qs;
        // The template ends at the braces that match its own, not at the first pair that closes.
        QTest::newRow("templates, nested") << u"前{{a|{{b|{{c}}}}|d}}後{{{1}}}。"_qs << u"前後。"_qs;
        // The second reference closes itself and has no body. Taking it for an opening tag would
        // put the 終 after it at risk.
        QTest::newRow("references") << u"文<ref name=\"x\">出典{{cite}}</ref>。<ref name=\"x\"/>終"_qs << u"文。終"_qs;
        QTest::newRow("comments") << u"あ<!-- 注記 -->い"_qs << u"あい"_qs;
        // A file link ends at its own closing brackets. Stopping at the first pair, which belongs
        // to the link inside the caption, would leave の and 花 in the text.
        QTest::newRow("files with captions and links")
            << u"前[[File:A.jpg|thumb|[[桜]]の[[花]]]]後[[ファイル:B.png|左]]終"_qs << u"前後終"_qs;
        QTest::newRow("categories and other languages")
            << u"本文[[Category:X]][[カテゴリ:Y]][[en:Z]][[zh-yue:W]]"_qs << u"本文"_qs;
        // A bracketed address shows its label, and with no label it shows nothing, which leaves
        // the spaces on both sides of it standing. A bare address is text and stays.
        QTest::newRow("external links") << u"[https://a.example/ 公式] と [https://b.example/] と https://c.example/"_qs
                                        << u"公式 と  と https://c.example/"_qs;
        QTest::newRow("bold and italic") << u"'''太字'''と''斜体''と'''''両方'''''"_qs << u"太字と斜体と両方"_qs;
        // The last heading opens with three equals signs and closes with four; the surplus one
        // must not show.
        QTest::newRow("headings") << u"== 歴史 ==\n本文\n=== 詳細 ===="_qs << u"歴史\n本文\n詳細"_qs;
        QTest::newRow("template parameters") << u"前{{{1|既定}}}後"_qs << u"前後"_qs;
        // In a definition line the colon between term and meaning goes and one space is left, so 語
        // and 意味 stay separate words.
        QTest::newRow("lists") << u"* 一\n** 二\n# 三\n; 語 : 意味"_qs << u"一\n二\n三\n語 意味"_qs;
        // Cells of a row are parted by a space and rows by line breaks, so that words of
        // neighbouring cells do not run together: 1958 and 完成 must not become one. The attributes
        // before the single bar are dropped.
        QTest::newRow("tables keep their cells")
            << u"{| class=\"wikitable\"\n|+ 表題\n|-\n! 年 !! 事\n|-\n| style=\"x\" | 1958 || 完成\n|}\n後"_qs
            << u"\n表題\n\n年 事\n\n1958 完成\n\n後"_qs;
        QTest::newRow("behaviour switches") << u"__NOTOC__本文__目次非表示__"_qs << u"本文"_qs;
        // Hexadecimal and decimal references are both resolved, 6771 in hexadecimal giving 東 and
        // 20140 giving 京. An unknown name and the number 0 stand for no character to show, so they
        // stay as written.
        QTest::newRow("character references")
            << u"&amp;&lt;&#x6771;&#20140;&nbsp;&unknown;&#0;"_qs << u"&<東京 &unknown;&#0;"_qs;
        // A line break tag leaves a space behind while the span's tags leave nothing, so 中 and 次
        // are parted. The formula goes together with its tags.
        QTest::newRow("tags go, their text stays")
            << u"<span style=\"x\">中</span><br/>次<math>x^2</math>"_qs << u"中 次"_qs;
        // An open template swallows the rest of the text. The next row differs on purpose: an open
        // link or reference loses its markup only, and the words after it stay.
        QTest::newRow("unterminated template") << u"前{{未完"_qs << u"前"_qs;
        QTest::newRow("unterminated link and tag") << u"前[[未完\n<ref>残り"_qs << u"前未完\n残り"_qs;
        QTest::newRow("unterminated comment") << u"前<!-- 終わらない"_qs << u"前"_qs;
        // What stands before the second bar is taken for attributes, here the a, and then the text
        // ends with no cell content after it. Only the table's line break is left.
        QTest::newRow("a cell's attributes end the text") << u"{|\n| a |"_qs << u"\n"_qs;
        QTest::newRow("a lone bracket") << u"a < b > c ] d [ e"_qs << u"a < b > c ] d [ e"_qs;
        // A group of the template's pattern disappears with the argument it needs: 読み仮名 gives
        // 東京（とうきょう） with a reading and plain 京 without one. A label, where given, takes the place
        // of 仮リンク's first argument.
        QTest::newRow("templates that show words")
            << u"{{仮リンク|山田花子|en|Hanako Yamada}}、{{仮リンク|A|en|B|label=表示名}}、{{lang|en|Europe}}、"
               "{{Lang-fr|Paris}}、{{ruby|漢字|かんじ}}、{{読み仮名|東京|とうきょう}}、{{読み仮名|京}}、{{flag|日本}}、"
               "{{語中改行|東京|タワー}}、{{nowrap|一 二}}、{{IPA-en|ˈjʊərəp|}}、{{en|English}}。"_qs
            << u"山田花子、表示名、Europe、Paris、漢字（かんじ）、東京（とうきょう）、京、日本、東京タワー、一 "
               u"二、ˈjʊərəp、"
               "English。"_qs;
        // Case is free in the first letter only, so Lang matches and LANG does not. Underscores,
        // doubled spaces, outer spaces and the Template: prefix make no difference. The last two
        // calls match no row and show nothing, hence five letters from seven calls.
        QTest::newRow("template names as the wiki matches them")
            << u"{{Lang|en|a}}{{ lang |en|b}}{{Template:lang|en|c}}{{Visible_anchor|d}}{{visible  anchor|e}}"
               "{{LANG|en|x}}{{lang-|y}}"_qs
            << u"abcde"_qs;
        // Numbered arguments go by their number, not their place, so 2=後 counts although it comes
        // first. Arguments are read as wikitext in turn: the link gives 都, the ruby 字（じ）, the cite
        // nothing. The open link inside an argument ends with the template that holds it, and a
        // missing second argument shows nothing.
        QTest::newRow("their arguments: named, numbered, nested, marked up")
            << u"{{lang|2=後|1=en}}{{lang|en|[[東京|都]]の{{ruby|字|じ}}{{cite|x}}''斜''}}{{仮リンク|label = 名 |1=x}}"
               "{{lang|en|[[未完}}{{lang|en}}{{ruby||よみ}}"_qs
            << u"後都の字（じ）斜名未完（よみ）"_qs;
        QTest::newRow("a template that shows words, never closed") << u"前{{lang|en|未完"_qs << u"前"_qs;
        // The wording depends on how many targets there are: two are joined by および, three take
        // commas before it. l2 replaces the words shown for the second target. A hatnote with no
        // target, or only a blank one, shows nothing at all rather than empty quotation marks.
        QTest::newRow("hatnotes show what they point to, as the wiki words it")
            << u"== 歴史 ==\n{{main|{{仮リンク|ヨハン・ミュラー|de|Johann Müller}}}}\n{{see|A}}{{See also|B|C}}"
               "{{Seealso|D|E|l2=イー|F}}{{詳細記事|東京}}{{further|[[大阪]]}}{{Main}}{{see also| }}本文"_qs
            << u"歴史\n詳細は「ヨハン・ミュラー」を参照\n「A」を参照「B」および「C」も参照「D」、「イー」、および「F」"
               u"も参照"
               "詳細は「東京」を参照詳細は「大阪」を参照本文"_qs;
        // Neither a line break, a tag nor a template inside the caption ends the file link, and a
        // category's sort key may run over a line as well.
        QTest::newRow("file links whose caption runs over lines")
            << u"前[[File:Map.svg|thumb|250px|地図\n<div>凡例</div>\n{{Legend|#f00|赤}}\n[[東京]]の地図]]後\n"
               "[[画像:A.png|upright=1.2|[[B]]]]終[[Category:X|\nY]]"_qs
            << u"前後\n終"_qs;
        // The bar that ends a cell's attributes has to be told from bars inside a template or a
        // parameter. In {{{align|}}} the inner bar must not split the cell, or part of the markup
        // would show as its text.
        QTest::newRow("cells' attributes, whatever they hold")
            << u"{|\n! style=\"background-color:{{色|x}};width:8em\"|1980年 !! style=\"width:8em\"|1990年\n|-\n"
               "| colspan=\"2\" {{{align|}}} | 値 || align=right | 二 || {{lang|en|three}}\n|}"_qs
            << u"\n1980年 1990年\n\n値 二 three\n"_qs;
        // Each line is a file name followed by options and a caption. The name, alt=犬 and 200px
        // are left out, and a line with no caption adds nothing. Captions are parted by spaces,
        // also from the text around the gallery.
        QTest::newRow("galleries show their captions")
            << u"前<gallery mode=\"packed\">\nFile:Cat.jpg|[[猫]]の写真\nファイル:Dog.jpg|alt=犬|200px|犬の写真\n"
               "Image:X.png\n</gallery>後"_qs
            << u"前 猫の写真 犬の写真 後"_qs;
        QTest::newRow("what is no prose")
            << u"<math>x^2</math><syntaxhighlight lang=\"c\">int a;</syntaxhighlight><source>b</source>"
               "<score>c</score><timeline>d</timeline><graph>e</graph><templatestyles src=\"s.css\" />本文"_qs
            << u"本文"_qs;
        // Brackets, braces and quotes are shown as typed, but character references are still
        // resolved, so &amp; comes out as a plain ampersand.
        QTest::newRow("nowiki and pre show markup as written")
            << u"<nowiki>[[x]] {{y}} &amp;</nowiki> <pre>''z''</pre>"_qs << u"[[x]] {{y}} & ''z''"_qs;
    }

    // Which templates show words is a table kept as data: every row of it
    // reads, and a row that would not is refused with its number.
    void inlineTemplateTable_data()
    {
        // Each row gives a small table and the beginning of the message that should refuse it. A
        // row whose error is empty reads the project's real table instead.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("error");
        QTest::newRow("no tab") << u"lang $2"_qs << u"row 1: no tab"_qs;
        // The line starting with # is no template row but still counts, so the number in the
        // message matches the line an editor sees.
        QTest::newRow("no name") << u"# x\n\t$1"_qs << u"row 2: no template name"_qs;
        // The two names differ only in the case of their first letter, which the wiki ignores, so
        // the second would make the lookup ambiguous.
        QTest::newRow("twice") << u"lang\t$1\nLang\t$2"_qs << u"row 2: the template has a row already"_qs;
        QTest::newRow("an argument twice") << u"x\t$1$1"_qs << u"row 1: argument 1 used twice"_qs;
        QTest::newRow("unclosed group") << u"x\t$1[（$2"_qs << u"row 1: a '[' with no ']'"_qs;
        QTest::newRow("stray bracket") << u"x\t$1]"_qs << u"row 1: a ']' with no '['"_qs;
        QTest::newRow("bad dollar") << u"x\t$a"_qs << u"row 1: a '$' before neither"_qs;
        QTest::newRow("more text than its name") << u"ab\t$1（とても長い）"_qs << u"row 1: shows more text"_qs;
        QTest::newRow("more than a list's words")
            << u"ab\t[$「」についての詳しい情報は次の記事を参照]"_qs << u"row 1: shows more text"_qs;
        // The list form stands for the arguments as a whole, which the message writes as an
        // asterisk. Using it twice is refused just as a repeated numbered argument is.
        QTest::newRow("a list twice") << u"ab\t$「」$「」"_qs << u"row 1: argument * used twice"_qs;
        // Both columns are empty: the empty error is what sends the test down its other path, and
        // the table column goes unused.
        QTest::newRow("the table read") << u""_qs << u""_qs;
    }

    void inlineTemplateTable()
    {
        QFETCH(QString, table);
        QFETCH(QString, error);
        if (error.isEmpty()) {
            QFile file(QStringLiteral(HITTALLY_INLINE_TEMPLATES));
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Parse throws on a bad row, so reaching the next line already shows that every row of
            // the table was accepted.
            const TInlineTemplates templates = TInlineTemplates::Parse(file.readAll().toStdString());
            // Infobox has to be absent: a template in the table shows its words, and an infobox is
            // markup a reader of the text should not find.
            QVERIFY(templates.Find("仮リンク") && templates.Find("lang-en-short") && !templates.Find("Infobox"));
            QVERIFY(templates.Find("main") && templates.Find("See_also") && templates.Find("詳細記事"));
            return;
        }
        try {
            TInlineTemplates::Parse(table.toStdString());
            // Reached only if Parse took the bad table. QFAIL records the failure and returns from
            // the test.
            QFAIL("accepted");
        } catch (const std::invalid_argument &refused) {
            // Only the beginning is compared, so the rest of the wording may change while the row
            // number and the kind of fault stay fixed. An exception of another type is not caught
            // here and fails the test.
            QVERIFY2(QString::fromUtf8(refused.what()).startsWith(error), refused.what());
        }
    }

    // The reader's words are those another, well-kept parser's tree gives
    // under the same rules, for the fixture's pages, the cases above and
    // generated articles.
    void wikitextAgreesWithAnotherParser()
    {
        // Filled in two parts whose order the checks below depend on: first the texts both parsers
        // must agree on, then the ones where they differ by design. The first part is 6 pages, 300
        // generated articles and 9 shapes, 315 in all.
        std::vector<std::string> wikitexts;
        for (const TPage &page : Pages())
            if (!page.redirect)
                wikitexts.push_back(page.wikitext);
        const std::vector<std::string> sentences = {"東京は日本の首都である。", "鉄道の路線が通る。",
                                                    "この作品は1990年に発表された。"};
        fixture::TWikiArticles articles(7, sentences);
        for (int i = 0; i < 300; ++i)
            wikitexts.push_back(articles.Wikitext());
        for (const char *shape : DifferentialShapes)
            wikitexts.emplace_back(shape);
        // Where the two differ by design: the rule, the wikitext, and what
        // the reader makes of it.
        const std::vector<std::array<std::string, 3>> byDesign = {
            {"a template never closed shows nothing, as one closed but unknown (the other parser shows its markup)",
             "前{{lang|en|未完", "前"},
            {"named character references beyond the common ones stay as written", "&alpha;と&hearts;",
             "&alpha;と&hearts;"},
            {"a table's caption is text (the other parser takes it for a cell and keeps its '+')",
             "{|\n|+ 表題\n|-\n| 値\n|}", "\n表題\n\n値\n"},
        };
        // Must be taken before the loop below appends the exceptions. It is then the index of the
        // first exception, so text i of the second part belongs to byDesign[i - agreeing].
        const std::size_t agreeing = wikitexts.size();
        for (const auto &[rule, wikitext, text] : byDesign)
            wikitexts.push_back(wikitext);

        // Leaves only this test out; the others do not need the Python reference.
        if (!fixture::LinuxReferencesRun)
            QSKIP(fixture::NoLinuxReferences);
        QProcess python;
        // The script is given the same template table the reader uses. With two tables, a
        // difference in the data would look like a difference between the parsers.
        python.start(u"/usr/bin/python3"_qs,
                     {QStringLiteral(HITTALLY_WIKITEXT_REFERENCE), QStringLiteral(HITTALLY_INLINE_TEMPLATES)});
        QVERIFY(python.waitForStarted());
        python.write(QByteArray::fromStdString(nlohmann::json(wikitexts).dump()));
        // Ends the script's standard input. A script that reads its input to the end would
        // otherwise wait for more until the timeout below.
        python.closeWriteChannel();
        // Gives the script two minutes for all the texts in one go. QProcess collects the output
        // while it waits, so a long answer does not block the script on a full pipe.
        QVERIFY(python.waitForFinished(120000));
        QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
        const auto theirs = nlohmann::json::parse(python.readAllStandardOutput().toStdString());
        // The answers are matched to the texts by position alone, so a different number of them
        // would make every comparison below meaningless.
        QCOMPARE(theirs.size(), wikitexts.size());
        for (std::size_t i = agreeing; i < wikitexts.size(); ++i) {
            const auto &[rule, wikitext, text] = byDesign[i - agreeing];
            QCOMPARE(QString::fromStdString(WikiTextToText(wikitext)), QString::fromStdString(text));
            // Also requires the other parser to differ. Should it ever come to the same result,
            // the exception no longer holds and the text belongs in the first part.
            QVERIFY2(theirs[i].get<std::string>() != text, rule.c_str());
        }
        for (std::size_t i = 0; i < agreeing; ++i) {
            // Splitting at white space compares words and their order, not the layout: a line
            // break in one result and a space in the other count as equal. The exact spacing is
            // held by the rows of wikitextAsAReaderSeesIt_data.
            const QStringList ours = QString::fromStdString(WikiTextToText(wikitexts[i]))
                                         .split(QRegularExpression(u"\\s+"_qs), Qt::SkipEmptyParts);
            const QStringList expected = QString::fromStdString(theirs[i].get<std::string>())
                                             .split(QRegularExpression(u"\\s+"_qs), Qt::SkipEmptyParts);
            QVERIFY2(ours == expected, qPrintable(QString::fromStdString(wikitexts[i]) + u"\n ours: "_qs +
                                                  ours.join(u' ') + u"\ntheirs: "_qs + expected.join(u' ')));
        }
    }

    // Takes its rows from the function of the same name ending in _data, far above; the two names
    // must change together.
    void wikitextAsAReaderSeesIt()
    {
        QFETCH(QString, wikitext);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(WikiTextToText(wikitext.toStdString())), text);
    }

    // Depth costs nothing: a million nested templates or links, unclosed
    // tags by the hundred thousand, in time linear in the text.
    void deepAndBrokenWikitext()
    {
        // Only 後, which stands after the last brace, may remain. No time is asserted in this test:
        // a reader that recursed would run out of stack, and one that rescanned the text at each
        // level would take far too long to finish.
        const std::string deepTemplates = std::string(1000000, '{') + "x" + std::string(1000000, '}') + "後";
        QCOMPARE(QString::fromStdString(WikiTextToText(deepTemplates)), u"後"_qs);
        std::string deepLinks;
        for (int i = 0; i < 1000000; ++i)
            deepLinks += "[[a|";
        deepLinks += "b";
        for (int i = 0; i < 1000000; ++i)
            deepLinks += "]]";
        // What exactly such input should show is left open. The test asks only that the reader
        // returns and that its output is no longer than what went in.
        QVERIFY(WikiTextToText(deepLinks).size() <= deepLinks.size());
        std::string unclosed;
        for (int i = 0; i < 200000; ++i)
            unclosed += "<ref>x";
        QVERIFY(WikiTextToText(unclosed).size() <= unclosed.size());
        // Each piece looks like the start of a behaviour switch whose closing underscores must be
        // searched for, so a fresh search to the end from every one of them would be quadratic.
        std::string switches;
        for (int i = 0; i < 200000; ++i)
            switches += "__x";
        QVERIFY(WikiTextToText(switches).size() <= switches.size());
        // Templates that show words, nested a million deep: the innermost
        // few show theirs, the rest go as any template does.
        std::string shown;
        for (int i = 0; i < 1000000; ++i)
            shown += "{{lang|en|";
        shown += "x";
        for (int i = 0; i < 1000000; ++i)
            shown += "}}";
        // Once the nesting is too deep, an outer template shows nothing, and whatever the inner
        // ones showed goes with it, leaving 後. The next line nests two deep, within the limit, and
        // there the x survives.
        QCOMPARE(QString::fromStdString(WikiTextToText(shown + "後")), u"後"_qs);
        QCOMPARE(QString::fromStdString(WikiTextToText("{{lang|en|{{lang|en|x}}}}後")), u"x後"_qs);
        // File links never closed, and cells by the hundred thousand whose
        // attributes never end.
        std::string files;
        for (int i = 0; i < 200000; ++i)
            files += "[[File:a|";
        QVERIFY(WikiTextToText(files).size() <= files.size());
        // The braces in each cell open a template and never properly close it, so the search for
        // the bar that ends the attributes meets an opening it cannot match, 200,000 times over.
        std::string cells = "{|\n|";
        for (int i = 0; i < 200000; ++i)
            cells += " {{x} } ||";
        QVERIFY(WikiTextToText(cells).size() <= cells.size());
    }

    // The same pages count the same in every form the dumps come in, and as
    // a count over the project's own stripped text says; markup, redirects
    // and pages of other namespaces never count.
    void everyFormCountsAlike()
    {
        Write(scratch.filePath(u"xml/jawiki-pages-articles.xml"_qs), DumpXml());
        Write(scratch.filePath(u"bz2/jawiki-pages-articles.xml.bz2"_qs), fixture::Bzip2(DumpXml()));
        // Two pages to a stream, so a page's stream also holds its neighbour and the last stream
        // is shorter. The same dump is written twice, once alone and once beside its index, to
        // show that the index changes no count.
        const auto [multistream, index] = MultistreamDump(2);
        Write(scratch.filePath(u"multi/jawiki-pages-articles-multistream.xml.bz2"_qs), multistream);
        Write(scratch.filePath(u"multi-index/jawiki-pages-articles-multistream.xml.bz2"_qs), multistream);
        Write(scratch.filePath(u"multi-index/jawiki-pages-articles-multistream-index.txt.bz2"_qs), index);
        Write(scratch.filePath(u"cirrus/jawiki-cirrussearch-content.json.gz"_qs),
              fixture::Compressed(CirrusDump(), "gzip"));
        Write(scratch.filePath(u"xz/jawiki-pages-articles.xml.xz"_qs), fixture::Compressed(DumpXml(), "xz"));
        Write(scratch.filePath(u"zst/jawiki-pages-articles.xml.zst"_qs), fixture::Compressed(DumpXml(), "zstd"));
        Write(scratch.filePath(u"zip/dump.zip"_qs), fixture::Zip({{"jawiki-pages-articles.xml", DumpXml()}}));
        const QString zim = MakeZim();
        QVERIFY(QFile::exists(zim));

        // The expected counts come from the articles' text as WikiTextToText gives it, normalized
        // and counted by the reference code without an index. An error in WikiTextToText would be
        // on both sides, which is why the lists at the end of this test check the texts
        // themselves.
        std::vector<std::u32string> texts;
        for (const TPage *article : Articles())
            texts.push_back(reference::Normalized(WikiTextToText(article->wikitext)));

        // Some forms name a file and some a folder. The folder multi-index is the one that holds
        // two files, so indexing it also meets the index file.
        const std::vector<std::pair<QString, std::vector<std::string>>> forms = {
            {u"XML"_qs, {Path(scratch.filePath(u"xml/jawiki-pages-articles.xml"_qs))}},
            {u"XML in bzip2"_qs, {Path(scratch.filePath(u"bz2/jawiki-pages-articles.xml.bz2"_qs))}},
            {u"multistream"_qs, {Path(scratch.filePath(u"multi/jawiki-pages-articles-multistream.xml.bz2"_qs))}},
            {u"multistream with its index"_qs, {Path(scratch.filePath(u"multi-index"_qs))}},
            {u"CirrusSearch"_qs, {Path(scratch.filePath(u"cirrus/jawiki-cirrussearch-content.json.gz"_qs))}},
            {u"XML in xz"_qs, {Path(scratch.filePath(u"xz"_qs))}},
            {u"XML in zstd"_qs, {Path(scratch.filePath(u"zst"_qs))}},
            {u"XML in zip"_qs, {Path(scratch.filePath(u"zip/dump.zip"_qs))}},
            {u"ZIM"_qs, {Path(zim)}},
        };
        TIndexProgress quiet;
        QStringList messages;
        quiet.advanced = [](long long, long long) {};
        // Messages from all nine forms gather in one list. The check after the loop expects the
        // index file to be named once in it, by the one form that has that file.
        quiet.skipped = [&messages](const std::string &what, const std::string &why) {
            messages << QString::fromStdString(what + ": " + why);
        };
        for (const auto &[name, corpus] : forms) {
            // A database of its own for each form, so that pages indexed from one form cannot add
            // to the counts of the next.
            const QString db = scratch.filePath(u"db-"_qs + name);
            UpdateIndex(Path(db), corpus, quiet);
            auto searchIndex = TIndexSet::Open(Path(db));
            // Five in every form. A redirect, the talk page, the ZIM's style sheet or the
            // multistream index taken for a document would each make it more.
            QVERIFY2(searchIndex->DocumentCount() == static_cast<long long>(Articles().size()),
                     qPrintable(name + u": "_qs + QString::number(searchIndex->DocumentCount())));
            for (const char *keyword : Keywords) {
                // Many of the keywords stand in markup or in left-out pages only, so for them the
                // expected count is 0 and any hit in the index fails.
                const long long expected = reference::Count(texts, {keyword});
                QVERIFY2(searchIndex->Search(keyword).count == expected,
                         qPrintable(name + u" "_qs + QString::fromUtf8(keyword) + u": "_qs +
                                    QString::number(searchIndex->Search(keyword).count) + u" not "_qs +
                                    QString::number(expected)));
            }
            // 港区 is shown in one article only, so the first hit has to be that one. This checks
            // that the title survives every form, which the counts alone would not tell.
            QCOMPARE(QString::fromStdString(searchIndex->Search("港区").first.at(0).title), u"東京タワー"_qs);
        }
        // The index file beside a multistream dump is no document.
        QVERIFY2(messages.filter(u"multistream-index.txt.bz2: not a text document"_qs).size() == 1,
                 qPrintable(messages.join(u' ')));
        for (const char *markup :
             {"Infobox",  "DEFAULTSORT", "wikitable", "転送専用語", "議論専用語", "thumb", "px",
              "upright",  "style",       "width",     "colspan",    "Europe map", "svg",   "Legend",
              "欧州連合", "県色",        "Paris",     "alt",        "sum",        "quux",  "Johann"})
            QVERIFY2(reference::Count(texts, {markup}) == 0, markup);
        // What inline templates show counts, as a reader sees it.
        for (const char *shown : {"ヨハン・ミュラー", "スミス", "Europa", "欧羅巴", "ヨーロッパ）", "フランス", "欧州",
                                  "大西洋沿岸", "ˈjɔːrəp", "cherry", "パリの街並み", "人口増加", "1990年"})
            QVERIFY2(reference::Count(texts, {shown}) >= 1, shown);
        // The template names ジョン・スミス with label=スミス, so a reader sees just the label.
        QCOMPARE(reference::Count(texts, {"ジョン・スミス"}), 0LL); // its label is shown instead
    }

    // Containers hold any of the formats: each member of a zip read as its
    // own name says, JSON Lines in every compression.
    void containers()
    {
        // Two records on two lines, used both as a zip member and as a compressed file of its own;
        // each line is to become a document.
        const std::string lines = "{\"title\":\"一\",\"text\":\"りんご\"}\n{\"title\":\"二\",\"text\":\"みかん\"}\n";
        Write(scratch.filePath(u"c/notes.zip"_qs), fixture::Zip({{"memo.txt", "ぶどうの話"},
                                                                 {"page.html", "<title>題</title><p>もも</p>"},
                                                                 {"sub/docs.jsonl", lines},
                                                                 {"picture.png", "\x89PNG"}}));
        const TRead zip = Read(scratch.filePath(u"c/notes.zip"_qs));
        std::map<std::string, std::string> byKey;
        // A key has the container's path, a #, and the member's name; a record of a JSON Lines
        // member adds # and its number. Cutting at the first # keeps the second, as in
        // sub/docs.jsonl#2. The scratch path must therefore hold no # itself.
        for (const TDocument &document : zip.documents)
            byKey[document.key.substr(document.key.find('#') + 1)] = document.title + "|" + document.text;
        // One text, one page and two records. This has to come before the lookups below, because
        // indexing a map with a missing key would add an empty entry and change the size.
        QCOMPARE(byKey.size(), std::size_t(4));
        QCOMPARE(QString::fromStdString(byKey["memo.txt"]), u"memo.txt|ぶどうの話"_qs);
        // Only the part before the first bar is compared, the title. It comes from the page's
        // title element, whereas the text file above goes by its member name.
        QCOMPARE(QString::fromStdString(byKey["page.html"]).section(u'|', 0, 0), u"題"_qs);
        QCOMPARE(QString::fromStdString(byKey["sub/docs.jsonl#2"]), u"二|みかん"_qs);
        QVERIFY(zip.messages.size() == 1 &&
                zip.messages[0].find("picture.png: not a text document") != std::string::npos);
        // Pairs the compression's name with the file ending that goes with it. The name also
        // serves as the failure message, telling which of the four broke.
        for (const auto &[filter, extension] :
             {std::pair{"gzip", "gz"}, std::pair{"bzip2", "bz2"}, std::pair{"xz", "xz"}, std::pair{"zstd", "zst"}}) {
            const QString path = scratch.filePath(u"c/docs.jsonl."_qs + QString::fromLatin1(extension));
            Write(path, fixture::Compressed(lines, filter));
            const TRead read = Read(path);
            QVERIFY2(read.documents.size() == 2 && read.documents[0].text == "りんご", filter);
        }
    }

    // Broken, cut short or hostile: each ends with a message naming the
    // file (and where it broke), and what was read before stays.
    void brokenAndHostileFiles()
    {
        // Cut off in the middle of the fifth page: the articles before it.
        std::string xml = DumpXml();
        // The title element takes 18 bytes, 桜 being three in UTF-8, so 30 bytes from its start the
        // file ends inside the closing tag of ns. The page has a title but no text yet, and must
        // not become a document.
        xml.resize(xml.find("<title>桜</title>") + 30);
        Write(scratch.filePath(u"h/cut.xml"_qs), xml);
        TRead read = Read(scratch.filePath(u"h/cut.xml"_qs));
        // Four pages are complete before the cut, but the redirect and the talk page are not
        // documents, which leaves 東京タワー and 猫.
        QCOMPARE(read.documents.size(), std::size_t(2));
        QVERIFY(read.messages.size() == 1 && read.messages[0].find("cut off") != std::string::npos);

        // A bzip2 stream broken in a multistream dump (a stream a page: the
        // head, two articles, then the broken one): the pages before it,
        // and where it broke.
        auto [multistream, index] = MultistreamDump(1);
        std::size_t broken = 0;
        // Finds the start of the fourth stream by bzip2's signature. The head's stream is at 0 and
        // the first search starts at 1, so the three rounds land on the streams of pages 1, 2 and
        // 3. The third page is the redirect.
        for (int stream = 0; stream < 3; ++stream)
            broken = multistream.find("BZh9", broken + 1);
        // Sixty bytes in is past the signature and the block's header, so the stream is still
        // recognised and fails only while it is being unpacked. The message is expected to name
        // the start of the stream, not the changed byte.
        multistream[broken + 60] = static_cast<char>(multistream[broken + 60] ^ 0x55);
        Write(scratch.filePath(u"h/broken.xml.bz2"_qs), multistream);
        read = Read(scratch.filePath(u"h/broken.xml.bz2"_qs));
        QCOMPARE(read.documents.size(), std::size_t(2));
        QVERIFY2(read.messages.size() == 1 &&
                     read.messages[0].find("broken at byte " + std::to_string(broken) + ":") != std::string::npos,
                 (std::to_string(broken) + " " + (read.messages.empty() ? "" : read.messages[0])).c_str());

        // Entities declared to expand without end are never expanded.
        Write(scratch.filePath(u"h/bomb.xml"_qs),
              "<?xml version=\"1.0\"?><!DOCTYPE mediawiki [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">"
              "<!ENTITY c \"&b;&b;&b;&b;&b;&b;\">]><mediawiki><page><title>x</title><ns>0</ns><revision><text>&c;"
              "</text></revision></page></mediawiki>");
        read = Read(scratch.filePath(u"h/bomb.xml"_qs));
        // Expanded, the text would be 6 times 6 times 10, or 360 letters; harmless in size, but
        // the same shape with more levels grows without bound. The refusal covers the whole file,
        // so it is looked for in file.skipped and not among the messages on single pages.
        QVERIFY(read.documents.empty());
        QVERIFY(read.file.skipped.find("entities") != std::string::npos);

        // Inflating without end: stopped at the document's limit.
        Write(scratch.filePath(u"h/zeros.txt.bz2"_qs),
              fixture::Compressed(std::string(80 * 1024 * 1024, '0'), "bzip2"));
        read = Read(scratch.filePath(u"h/zeros.txt.bz2"_qs));
        QVERIFY(read.documents.empty());
        // The 80 MB of zeros pack into a small file, so its size on disk says nothing; the limit
        // has to apply to what comes out.
        QCOMPARE(QString::fromStdString(read.file.skipped), u"larger than 64 MB"_qs);

        // A zip member that inflates past the limit: skipped by name, the
        // next member read.
        Write(scratch.filePath(u"h/bomb.zip"_qs),
              fixture::Zip({{"zeros.txt", std::string(70 * 1024 * 1024, '0')}, {"after.txt", "その後の文書"}}));
        read = Read(scratch.filePath(u"h/bomb.zip"_qs));
        // The one document is after.txt. Here the limit costs a single member, reported as a
        // message with its name, where the lone compressed file above was skipped as a whole.
        QCOMPARE(read.documents.size(), std::size_t(1));
        QVERIFY(read.messages.size() == 1 &&
                read.messages[0].find("#zeros.txt: larger than 64 MB") != std::string::npos);

        // A page over the limit is skipped by name; the others are read.
        std::string big = DumpHead + PageXml({"巨大", 0, false, std::string(65 * 1024 * 1024, 'x')}, 1) +
                          PageXml(Pages()[1], 2) + DumpTail;
        Write(scratch.filePath(u"h/big.xml"_qs), big);
        big.clear();
        read = Read(scratch.filePath(u"h/big.xml"_qs));
        // The one left is 猫, which follows the big page. Its being read shows that the reader
        // passed over 65 MB of text and found its place in the XML again.
        QCOMPARE(read.documents.size(), std::size_t(1));
        QVERIFY(read.messages.size() == 1 && read.messages[0].find("#巨大: larger than 64 MB") != std::string::npos);

        // An encrypted member cannot be read: said, and the rest goes on.
        Write(scratch.filePath(u"h/secret.zip"_qs), fixture::Zip({{"a.txt", "秘密の文書"}}, "pass"));
        read = Read(scratch.filePath(u"h/secret.zip"_qs));
        QVERIFY(read.documents.empty());
        // Either place will do: the test asks that something is said, not whether the refusal is
        // put down to the zip or to its member.
        QVERIFY2(!read.file.skipped.empty() || !read.messages.empty(), "no message");
    }
};

// Supplies main and runs the slots. The include after it brings in Qt's generated code for the
// class, needed here because a class with Q_OBJECT is defined in a source file and not in a
// header.
QTEST_MAIN(TestCorpus)
#include "test_corpus.moc"
