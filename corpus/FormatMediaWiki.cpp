// MediaWiki XML dumps (export schema 0.10 and 0.11, …-pages-articles.xml
// and its compressed forms): one document per article, a page of the main
// namespace that is no redirect, its title the page's, its text what a
// reader sees of the wikitext. Read with a streaming XML parser: a page at
// a time, whatever the dump's size.
#include "corpus/Formats.h"
#include "corpus/WikiText.h"

#include <expat.h>

#include <cstring>
#include <vector>

namespace {

bool TakesMediaWiki(const TEntry &, std::string_view head)
{
    return head.find("<mediawiki") != std::string_view::npos;
}

// Where the parser is within the current page.
struct TPageState {
    const TEntry *entry = nullptr;
    TDocumentSink *sink = nullptr;
    XML_Parser parser = nullptr;
    std::vector<std::string> open; // names of the open elements
    std::string title;
    std::string ns;
    std::string text;
    bool redirect = false;
    bool textTooLarge = false;
    std::string *collecting = nullptr; // the field the character data goes to
    bool refused = false;              // the dump declared entities: not read further
    long long pages = 0;

    void StartPage()
    {
        title.clear();
        ns.clear();
        text.clear();
        redirect = false;
        textTooLarge = false;
    }

    void EndPage()
    {
        ++pages;
        if (ns != "0" || redirect)
            return;
        if (textTooLarge) {
            sink->Skipped(entry->key + "#" + title,
                          "larger than " + std::to_string(MaxDocumentBytes / (1024 * 1024)) + " MB");
            return;
        }
        // A redirect written only in the text (older dumps).
        const std::size_t first = text.find_first_not_of(" \t\r\n");
        if (first != std::string::npos && text[first] == '#') {
            for (const char *word : {"#redirect", "#転送", "#リダイレクト"}) {
                const std::size_t n = std::strlen(word);
                std::string start = text.substr(first, n);
                for (char &c : start)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                if (start == word)
                    return;
            }
        }
        TDocument document;
        document.key = entry->key + "#" + title;
        document.title = title;
        document.text = WikiTextToText(text);
        text.clear();
        text.shrink_to_fit();
        sink->Document(std::move(document));
    }
};

bool Is(const char *name, const char *wanted)
{
    // Names come with the schema's namespace stripped by the parser's
    // separator, or as they are: both are taken.
    const char *local = std::strrchr(name, '|');
    return std::strcmp(local ? local + 1 : name, wanted) == 0;
}

void XMLCALL StartElement(void *data, const XML_Char *name, const XML_Char **attributes)
{
    auto &state = *static_cast<TPageState *>(data);
    const std::string parent = state.open.empty() ? std::string() : state.open.back();
    std::string local = name;
    if (const auto bar = local.rfind('|'); bar != std::string::npos)
        local.erase(0, bar + 1);
    state.open.push_back(local);
    state.collecting = nullptr;
    if (local == "page") {
        state.StartPage();
    } else if (parent == "page" && local == "title") {
        state.collecting = &state.title;
    } else if (parent == "page" && local == "ns") {
        state.collecting = &state.ns;
    } else if (parent == "page" && local == "redirect") {
        state.redirect = true;
    } else if (parent == "revision" && local == "text") {
        state.text.clear();
        state.collecting = &state.text;
    }
    (void)attributes;
}

void XMLCALL EndElement(void *data, const XML_Char *name)
{
    auto &state = *static_cast<TPageState *>(data);
    state.collecting = nullptr;
    if (!state.open.empty())
        state.open.pop_back();
    if (Is(name, "page") && (state.open.empty() || state.open.back() == "mediawiki"))
        state.EndPage();
}

void XMLCALL CharacterData(void *data, const XML_Char *text, int length)
{
    auto &state = *static_cast<TPageState *>(data);
    if (!state.collecting)
        return;
    std::string &field = *state.collecting;
    const auto n = static_cast<std::size_t>(length);
    if (&field == &state.text) {
        if (state.textTooLarge)
            return;
        if (field.size() + n > MaxDocumentBytes) {
            state.textTooLarge = true;
            field.clear();
            field.shrink_to_fit();
            return;
        }
    } else if (field.size() + n > 4096) {
        return; // a title or namespace is short
    }
    field.append(text, n);
}

// A dump declares no entities: one that does is refused as a whole, so
// that no declaration can make the parser expand text without end.
void XMLCALL EntityDeclaration(void *data, const XML_Char *, int, const XML_Char *, int, const XML_Char *,
                               const XML_Char *, const XML_Char *, const XML_Char *)
{
    auto &state = *static_cast<TPageState *>(data);
    state.refused = true;
    XML_StopParser(state.parser, XML_FALSE);
}

void ReadMediaWiki(TEntryStream &stream, const TEntry &entry, TDocumentSink &sink)
{
    TPageState state;
    state.entry = &entry;
    state.sink = &sink;
    XML_Parser parser = XML_ParserCreateNS(nullptr, '|');
    if (!parser)
        return sink.Skipped(entry.key, "out of memory");
    state.parser = parser;
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, StartElement, EndElement);
    XML_SetCharacterDataHandler(parser, CharacterData);
    XML_SetEntityDeclHandler(parser, EntityDeclaration);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    std::vector<char> block(256 * 1024);
    std::string why;
    for (;;) {
        const long n = stream.Read(block.data(), block.size());
        if (n < 0) {
            why = stream.Error();
            break;
        }
        if (XML_Parse(parser, block.data(), static_cast<int>(n), n == 0) != XML_STATUS_OK) {
            if (state.refused)
                why = "declares entities, which a dump does not";
            else
                why = std::string(n == 0 ? "cut off: " : "broken: ") + XML_ErrorString(XML_GetErrorCode(parser)) +
                      " at line " + std::to_string(XML_GetCurrentLineNumber(parser));
            break;
        }
        if (n == 0)
            break;
        sink.Progress(stream.FileBytesRead());
    }
    XML_ParserFree(parser);
    if (!why.empty())
        sink.Skipped(entry.key, why);
}

} // namespace

const TFormat MediaWikiDumpFormat{"MediaWiki XML dump", TakesMediaWiki, ReadMediaWiki};
