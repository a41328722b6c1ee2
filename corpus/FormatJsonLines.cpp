// JSON Lines, as corpus extractors write them: a document a line, an
// object with "text" (and "title").
#include "corpus/Formats.h"

#include <nlohmann/json.hpp>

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
    long long number = 0;
    long long broken = 0;
    std::string why;
    const bool whole = ForEachLine(
        stream,
        [&](std::string &line, bool overlong) {
            ++number;
            if (overlong) {
                ++broken;
                return;
            }
            if (line.find_first_not_of(" \t\r") == std::string::npos)
                return;
            const nlohmann::json value = nlohmann::json::parse(line, nullptr, false);
            const auto text = value.is_object() ? value.find("text") : value.end();
            if (!value.is_object() || text == value.end() || !text->is_string()) {
                ++broken;
                return;
            }
            TDocument document;
            document.key = entry.key + "#" + std::to_string(number);
            const auto title = value.find("title");
            document.title = title != value.end() && title->is_string() ? title->get<std::string>()
                                                                        : entry.name + "#" + std::to_string(number);
            document.text = text->get<std::string>();
            sink.Document(std::move(document));
        },
        why);
    if (broken > 0)
        sink.Skipped(entry.key, std::to_string(broken) + " lines that are no document");
    if (!whole)
        sink.Skipped(entry.key, why);
}

} // namespace

const TFormat JsonLinesFormat{"JSON Lines", TakesJsonLines, ReadJsonLines};
