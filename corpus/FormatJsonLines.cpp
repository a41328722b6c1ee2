// JSON Lines, as corpus extractors and datasets write them: a document a
// line, an object with "text" (and "title"). Lines without text are passed
// over with one message for the file that names the fields they have.
#include "corpus/Formats.h"

#include <algorithm>
#include <vector>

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

// The fields a file's lines without text have, for the message that says
// why they were passed over: the first few names, each cut short.
class TFieldsFound {
public:
    void Add(const nlohmann::json &object)
    {
        for (const auto &field : object.items()) {
            if (names_.size() >= MaxNames)
                return;
            std::string name = field.key().substr(0, MaxNameBytes);
            while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80)
                name.pop_back(); // no character cut in half
            if (std::find(names_.begin(), names_.end(), name) == names_.end())
                names_.push_back(std::move(name));
        }
    }

    std::string List() const
    {
        if (names_.empty())
            return "no fields";
        std::string list = "fields found: ";
        for (const std::string &name : names_)
            list += (&name == &names_.front() ? "" : ", ") + name;
        return list;
    }

private:
    static constexpr std::size_t MaxNames = 20;
    static constexpr std::size_t MaxNameBytes = 64;
    std::vector<std::string> names_;
};

void ReadJsonLines(TEntryStream &stream, const TEntry &entry, TDocumentSink &sink)
{
    long long withoutText = 0;
    TFieldsFound fields;
    ForEachJsonObject(stream, entry, sink, "JSON object", [&](const nlohmann::json &value, long long number) {
        const auto text = value.find("text");
        if (text == value.end() || !text->is_string()) {
            ++withoutText;
            fields.Add(value);
            return true;
        }
        TDocument document;
        document.key = entry.key + "#" + std::to_string(number);
        const auto title = value.find("title");
        document.title = title != value.end() && title->is_string() ? title->get<std::string>()
                                                                    : entry.name + "#" + std::to_string(number);
        document.text = text->get<std::string>();
        sink.Document(std::move(document));
        return true;
    });
    if (withoutText > 0)
        sink.Skipped(entry.key, LinesCount(withoutText) + " without a \"text\" string (" + fields.List() + ")");
}

} // namespace

const TFormat JsonLinesFormat{"JSON Lines", TakesJsonLines, ReadJsonLines};
