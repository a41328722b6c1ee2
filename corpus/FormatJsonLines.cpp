// JSON Lines, as corpus extractors write them: a document a line, an
// object with "text" (and "title").
#include "corpus/Formats.h"

#include <algorithm>

namespace {

bool TakesJsonLines(const TEntry &entry, std::string_view)
{
    const std::string &name = entry.name;
    const auto endsWith = [&name](std::string_view suffix) {
        return name.size() >= suffix.size() &&
               std::equal(suffix.rbegin(), suffix.rend(), name.rbegin(),
                          [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    };
    return endsWith(".jsonl") || endsWith(".ndjson");
}

void ReadJsonLines(TEntryStream &stream, const TEntry &entry, TDocumentSink &sink)
{
    ForEachJsonObject(stream, entry, sink, "document", [&](const nlohmann::json &value, long long number) {
        const auto text = value.find("text");
        if (text == value.end() || !text->is_string())
            return false;
        TDocument document;
        document.key = entry.key + "#" + std::to_string(number);
        const auto title = value.find("title");
        document.title = title != value.end() && title->is_string() ? title->get<std::string>()
                                                                    : entry.name + "#" + std::to_string(number);
        document.text = text->get<std::string>();
        sink.Document(std::move(document));
        return true;
    });
}

} // namespace

const TFormat JsonLinesFormat{"JSON Lines", TakesJsonLines, ReadJsonLines};
