/*
 * Turns the library's zipped CSV list into the works that may be fetched. AozoraListCsv unpacks
 * the first .csv member in memory under a size bound. FreeAozoraWorks then reads that text record
 * by record: the header gives the columns' positions, the rows of one work are folded together by
 * its id, and the works left free with a usable zip address are listed. The two share no state;
 * the caller hands the first one's string to the second, and what they refuse comes out as
 * TAozoraListError.
 */
#include "fetch/AozoraList.h"

#include "fetch/DumpStatus.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <map>
#include <memory>

namespace {

// One record of the CSV at a time: fields split at commas, a quoted field
// holding commas, line breaks and doubled quotes.
class TCsvReader {
public:
    explicit TCsvReader(std::string_view text) : text_(text) {}

    bool Next(std::vector<std::string> &fields)
    {
        fields.clear();
        // A text ending in a line break gives no extra record, since at_ has then reached the
        // size; a blank line is a record of one empty field.
        if (at_ >= text_.size())
            return false;
        std::string field;
        bool quoted = false;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (quoted) {
                // Inside quotes a doubled quote is one character of the field: "a,""b""" gives
                // a,"b". A quote that is never closed takes the rest of the text into its field.
                if (c != '"')
                    field += c;
                else if (at_ < text_.size() && text_[at_] == '"')
                    field += text_[at_++];
                else
                    quoted = false;
            } else if (c == '"') {
                quoted = true;
            } else if (c == ',') {
                fields.push_back(std::move(field));
                field.clear();
            } else if (c == '\n') {
                break;
            } else if (c != '\r') {
                // Carriage returns outside quotes are dropped, so lines ending in CR LF leave
                // nothing on their last field.
                field += c;
            }
        }
        fields.push_back(std::move(field));
        return true;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

bool AllDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The card and file of a text's address on the library's cards
// (".../cards/000081/files/456_ruby_123.zip"), whatever host it names.
bool CardFile(std::string_view url, TAozoraTextZip &work)
{
    // With the address above, rest becomes "000081/files/456_ruby_123.zip" (7 is the length of
    // "/cards/"), then "files/456_ruby_123.zip", then the bare name.
    const std::size_t cards = url.find("/cards/");
    if (cards == std::string_view::npos)
        return false;
    std::string_view rest = url.substr(cards + 7);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos || !AllDigits(rest.substr(0, slash)))
        return false;
    // The card is set before the file is checked, so a false return can leave it changed; the
    // result counts only when true comes back.
    work.card = std::string(rest.substr(0, slash));
    rest = rest.substr(slash + 1);
    if (rest.substr(0, 6) != "files/")
        return false;
    rest = rest.substr(6);
    // The name later becomes part of a path on disk, hence the demand for a plain one; the size
    // test refuses a bare ".zip".
    if (rest.size() <= 4 || rest.substr(rest.size() - 4) != ".zip" || !IsPlainFileName(rest))
        return false;
    work.file = std::string(rest);
    return true;
}

// "2024-05-01" as "20240501", or empty.
std::string DateDigits(std::string_view date)
{
    std::string digits;
    for (const char c : date)
        if (c >= '0' && c <= '9')
            digits += c;
        else if (c != '-')
            return {};
    // "2024-5-1" leaves six digits and so gives the empty string, which sorts before any date.
    return digits.size() == 8 ? digits : std::string();
}

std::string ArchiveError(archive *reader)
{
    // libarchive may have no message to give, and a null pointer must not reach the string.
    const char *words = archive_error_string(reader);
    return std::string("the list's zip cannot be read: ") + (words ? words : "a damaged archive");
}

} // namespace

TAozoraList FreeAozoraWorks(std::string_view csv)
{
    // Left in place, the mark would become part of the first column's name and that column would
    // not be found.
    if (csv.substr(0, 3) == "\xEF\xBB\xBF")
        csv.remove_prefix(3);
    TCsvReader reader(csv);
    std::vector<std::string> fields;
    if (!reader.Next(fields))
        throw TAozoraListError("the list of works is empty");
    // Searches fields while they still hold the header: all the positions must be taken before the
    // first data row overwrites them.
    const auto column = [&fields](const char *name) {
        const auto it = std::find(fields.begin(), fields.end(), name);
        if (it == fields.end())
            throw TAozoraListError(std::string("the list of works has no column ") + name);
        return static_cast<std::size_t>(it - fields.begin());
    };
    const std::size_t id = column("作品ID");
    const std::size_t workFlag = column("作品著作権フラグ");
    const std::size_t personFlag = column("人物著作権フラグ");
    const std::size_t url = column("テキストファイルURL");
    const std::size_t updated = column("テキストファイル最終更新日");
    // One past the furthest column used; shorter rows are skipped, which keeps the indexing below
    // in bounds.
    const std::size_t needed = std::max({id, workFlag, personFlag, url, updated}) + 1;

    // A work is on a row for each person named with it (author,
    // translator…): it is free only when every row says so.
    struct TSeen {
        TAozoraTextZip work;
        bool free = true;
        bool hasText = false;
    };
    std::map<std::string, std::size_t> byId;
    std::vector<TSeen> seen;
    TAozoraList list;
    while (reader.Next(fields)) {
        if (fields.size() < needed || fields[id].empty())
            continue;
        // The map holds an index because seen may move as it grows. The index is seen.size()
        // before the addition, so a new id must be followed at once by its emplace_back.
        auto [at, added] = byId.emplace(fields[id], seen.size());
        if (added)
            seen.emplace_back();
        TSeen &work = seen[at->second];
        // Once false it stays false, whatever later rows say.
        work.free = work.free && fields[workFlag] == "なし" && fields[personFlag] == "なし";
        // The first row with a usable address settles the zip; later rows are not asked.
        if (!work.hasText)
            work.hasText = CardFile(fields[url], work.work);
        // Every row with an id counts here, free or not. Eight-digit dates compare as text in the
        // order of time.
        const std::string date = DateDigits(fields[updated]);
        if (date > list.newest)
            list.newest = date;
    }
    // Two ids may lead to the same zip: emplace succeeds only for the first, so no path is listed
    // twice.
    std::map<std::string, bool> files;
    for (const TSeen &work : seen)
        if (work.free && work.hasText && files.emplace(work.work.Path(), true).second)
            list.works.push_back(work.work);
    return list;
}

std::string AozoraListCsv(std::string_view zip, long long maxBytes)
{
    const std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(reader.get());
    if (archive_read_open_memory(reader.get(), zip.data(), zip.size()) != ARCHIVE_OK)
        throw TAozoraListError("the list of works is not a zip file");
    archive_entry *entry = nullptr;
    for (;;) {
        const int next = archive_read_next_header(reader.get(), &entry);
        if (next == ARCHIVE_EOF)
            throw TAozoraListError("the list's zip holds no .csv file");
        // After ARCHIVE_WARN the entry can still be read; any other result but success ends the
        // reading.
        if (next != ARCHIVE_OK && next != ARCHIVE_WARN)
            throw TAozoraListError(ArchiveError(reader.get()));
        const std::string name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
        if (name.size() > 4 && name.substr(name.size() - 4) == ".csv")
            break;
    }
    std::string csv;
    char block[64 * 1024];
    for (;;) {
        const la_ssize_t got = archive_read_data(reader.get(), block, sizeof block);
        if (got < 0)
            throw TAozoraListError(ArchiveError(reader.get()));
        if (got == 0)
            return csv;
        // Tested before the append, so the bound holds for the unpacked bytes whatever size the
        // zip announces.
        if (static_cast<long long>(csv.size()) + got > maxBytes)
            throw TAozoraListError("the list of works is larger than " + std::to_string(maxBytes) + " bytes");
        csv.append(block, static_cast<std::size_t>(got));
    }
}
