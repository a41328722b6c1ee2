// CirrusSearch content dumps (…-cirrussearch-content.json.gz): the
// search engine's bulk format, an action line ({"index": …}) before each
// document line, which holds the page's "title" and its plain "text".
#include "corpus/Formats.h"

namespace {

bool TakesCirrus(const TEntry &, std::string_view head)
{
    const std::size_t first = head.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && head.substr(first).rfind("{\"index\":", 0) == 0;
}

void ReadCirrus(TEntryStream &stream, const TEntry &entry, TDocumentSink &sink)
{
    ForEachJsonObject(stream, entry, sink, "page", [&](const nlohmann::json &value, long long) {
        if (value.contains("index") || value.contains("create") || value.contains("delete") || value.contains("update"))
            return true; // an action line
        const auto title = value.find("title");
        const auto text = value.find("text");
        const auto ns = value.find("namespace");
        if (title == value.end() || !title->is_string() || text == value.end() || !text->is_string())
            return false;
        if (ns != value.end() && !(ns->is_number_integer() && ns->get<long long>() == 0))
            return true; // not an article
        TDocument document;
        document.title = title->get<std::string>();
        document.key = entry.key + "#" + document.title;
        document.text = text->get<std::string>();
        sink.Document(std::move(document));
        return true;
    });
}

} // namespace

const TFormat CirrusDumpFormat{"CirrusSearch dump", TakesCirrus, ReadCirrus};
