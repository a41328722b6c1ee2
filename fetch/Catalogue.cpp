/*
 * Turns catalogue JSON into checked entries and puts two such files together. ParseCatalogue reads
 * an entry field by field through small helpers that throw TCatalogueError with the entry's place
 * at the front, so one bad field refuses the whole file. LoadCatalogue catches that error file by
 * file, so a faulty user file costs its own entries and not the installed ones. Entries keep the
 * order they were read in, and the lookups return the first match in that order. Nothing is kept
 * between calls.
 */
#include "fetch/Catalogue.h"

#include <nlohmann/json.hpp>

#include "system/PathText.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

// A catalogue is a few kilobytes; a larger file is no catalogue.
constexpr std::size_t MaxCatalogueBytes = 4 * 1024 * 1024;

// Plain ASCII ranges, so the answer does not change with the locale.
bool IsIdChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

// required asks that the field is there, not that it says something: "" passes, which is why id
// and url are checked again by the caller. A field that is present but not a string is refused
// even when it is optional.
std::string Text(const nlohmann::json &entry, const char *field, const std::string &where, bool required)
{
    if (!entry.contains(field)) {
        if (required)
            throw TCatalogueError(where + ": no " + field);
        return {};
    }
    if (!entry[field].is_string())
        throw TCatalogueError(where + ": " + field + " is not text");
    return entry[field].get<std::string>();
}

// A missing size reads as 0, which the download takes to mean "not known". A negative number, a
// fraction such as 1.5 or a number in quotes is refused.
long long Bytes(const nlohmann::json &entry, const char *field, const std::string &where)
{
    if (!entry.contains(field))
        return 0;
    if (!entry[field].is_number_integer() || entry[field].get<long long>() < 0)
        throw TCatalogueError(where + ": " + field + " is not a number of bytes");
    return entry[field].get<long long>();
}

// A checksum of so many hexadecimal digits, made lower-case; empty where
// the entry gives none.
std::string Checksum(const nlohmann::json &entry, const char *field, std::size_t digits, const std::string &where)
{
    std::string sum = Text(entry, field, where, false);
    std::transform(sum.begin(), sum.end(), sum.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Tested after the lower-casing, so capitals in the file are accepted. One case is needed
    // because the sum is later compared with a digest as text.
    if (!sum.empty() && (sum.size() != digits || sum.find_first_not_of("0123456789abcdef") != std::string::npos))
        throw TCatalogueError(where + ": " + field + " is not " + std::to_string(digits) + " hexadecimal digits");
    return sum;
}

// The files a package's entry keeps: paths inside it, relative, with no
// part that leads out ("..") or is empty, and no two with the same last
// name (the name each is kept by).
std::vector<std::string> PackageFiles(const nlohmann::json &entry, const std::string &where)
{
    if (!entry.contains("files") || !entry["files"].is_array() || entry["files"].empty())
        throw TCatalogueError(where + ": no list of files to keep");
    std::vector<std::string> files;
    std::vector<std::string> names;
    for (const nlohmann::json &file : entry["files"]) {
        // An item that is not a string becomes an empty path, and so is refused below with the
        // same words.
        const std::string path = file.is_string() ? file.get<std::string>() : std::string();
        bool plain = !path.empty() && path.front() != '/' && path.back() != '/';
        // Goes through the parts between slashes. For "usr/a.dic" the parts are "usr" (next at =
        // 4) and "a.dic" (slash = 9, the length, so at = 10 ends the loop). "a//b" yields an empty
        // part and is refused.
        for (std::size_t at = 0; plain && at <= path.size();) {
            const std::size_t slash = std::min(path.find('/', at), path.size());
            const std::string part = path.substr(at, slash - at);
            plain = !part.empty() && part != "." && part != ".." && part.find('\\') == std::string::npos;
            at = slash + 1;
        }
        if (!plain)
            throw TCatalogueError(where + ": a file to keep is not a plain path inside the package");
        // With no slash rfind gives npos, and npos + 1 wraps to 0: the whole path is the name.
        const std::string name = path.substr(path.rfind('/') + 1);
        // "a/x.dic" and "b/x.dic" would both be kept as x.dic, the second over the first.
        if (std::find(names.begin(), names.end(), name) != names.end())
            throw TCatalogueError(std::string(where).append(": two files to keep are both named ").append(name));
        names.push_back(name);
        files.push_back(path);
    }
    return files;
}

bool IsWebAddress(const std::string &url)
{
    // The length of the scheme, or 0 for any other; it must be in lower case and something must
    // follow it.
    const std::size_t scheme = url.rfind("https://", 0) == 0 ? 8 : url.rfind("http://", 0) == 0 ? 7 : 0;
    // The cast matters where char is signed: bytes of 0x80 and up would be negative there and be
    // taken for control characters.
    return scheme > 0 && url.size() > scheme &&
           std::none_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

} // namespace

// The pointer leads into entries, so it holds until that vector is changed or destroyed.
const TCatalogueEntry *TCatalogue::Find(std::string_view id) const
{
    const auto found =
        std::find_if(entries.begin(), entries.end(), [id](const TCatalogueEntry &entry) { return entry.id == id; });
    return found == entries.end() ? nullptr : &*found;
}

// After a merge, a user's dictionary under a new id stands behind the installed one and is not the
// one found here; to take its place it must have the same id.
const TCatalogueEntry *TCatalogue::WordsDictionary() const
{
    const auto found = std::find_if(entries.begin(), entries.end(), [](const TCatalogueEntry &entry) {
        return entry.kind == TCorpusKind::WordsDictionary;
    });
    return found == entries.end() ? nullptr : &*found;
}

TCatalogue ParseCatalogue(std::string_view json)
{
    if (json.size() > MaxCatalogueBytes)
        throw TCatalogueError("larger than a catalogue can be");
    // Parsing without exceptions gives a discarded value for bad JSON, so the caller gets a
    // TCatalogueError like any other fault.
    const nlohmann::json root = nlohmann::json::parse(json, nullptr, false);
    if (root.is_discarded())
        throw TCatalogueError("not JSON");
    if (!root.is_object() || !root.contains("entries") || !root["entries"].is_array())
        throw TCatalogueError("no list of entries");
    TCatalogue catalogue;
    for (std::size_t i = 0; i < root["entries"].size(); ++i) {
        const nlohmann::json &item = root["entries"][i];
        std::string where = "entry " + std::to_string(i + 1);
        if (!item.is_object())
            throw TCatalogueError(where + ": not an object");
        TCatalogueEntry entry;
        entry.id = Text(item, "id", where, true);
        // An id names a folder: two dots together are refused there, as in
        // every other name the service makes a file or folder of.
        if (entry.id.empty() || entry.id.size() > 64 || entry.id.front() == '.' ||
            entry.id.find("..") != std::string::npos || !std::all_of(entry.id.begin(), entry.id.end(), IsIdChar))
            throw TCatalogueError(where + ": id is not letters, digits, '-', '_' and '.' (no two together)");
        where += " (" + entry.id + ")";
        // Looked up before this entry is added, so it is compared with the earlier ones and not
        // with itself.
        if (catalogue.Find(entry.id))
            throw TCatalogueError(where + ": the id is taken by an entry before it");
        entry.name = Text(item, "name", where, true);
        entry.description = Text(item, "description", where, false);
        entry.licence = Text(item, "licence", where, true);
        entry.attribution = Text(item, "attribution", where, false);
        entry.downloadBytes = Bytes(item, "download_bytes", where);
        entry.textBytes = Bytes(item, "text_bytes", where);
        entry.indexBytes = Bytes(item, "index_bytes", where);
        const std::string kind = Text(item, "kind", where, true);
        if (kind == "file")
            entry.kind = TCorpusKind::File;
        else if (kind == "mediawiki-dump")
            entry.kind = TCorpusKind::MediaWikiDump;
        else if (kind == "aozora-bunko")
            entry.kind = TCorpusKind::AozoraBunko;
        else if (kind == "words-dictionary")
            entry.kind = TCorpusKind::WordsDictionary;
        else
            throw TCatalogueError(where + ": kind is file, mediawiki-dump, aozora-bunko or words-dictionary");
        entry.url = Text(item, "url", where, true);
        if (!IsWebAddress(entry.url))
            throw TCatalogueError(where + ": url is not an http or https address");
        // The dump's dated folder name is joined straight on to this address, so the slash has to
        // be there. back() is allowed: the check above refused an empty address.
        if (entry.kind == TCorpusKind::MediaWikiDump && entry.url.back() != '/')
            entry.url += '/';
        entry.job = Text(item, "job", where, false);
        if (entry.kind == TCorpusKind::MediaWikiDump && entry.job.empty())
            entry.job = "articlesmultistreamdump";
        entry.size = Bytes(item, "size", where);
        entry.sha1 = Checksum(item, "sha1", 40, where);
        entry.sha256 = Checksum(item, "sha256", 64, where);
        // For other kinds a "files" field is not looked at.
        if (entry.kind == TCorpusKind::WordsDictionary)
            entry.files = PackageFiles(item, where);
        entry.split = Text(item, "split", where, false);
        if (entry.split.empty())
            entry.split = "whole";
        if (entry.split != "whole" && entry.split != "paragraph" && entry.split != "line")
            throw TCatalogueError(where + ": split is whole, paragraph or line");
        catalogue.entries.push_back(std::move(entry));
    }
    return catalogue;
}

// A replacement is of the whole entry, in its old place: fields the user's entry leaves out are
// not filled from the installed one. Installed a, b with the user's b, c gives a, the user's b, c.
TCatalogue MergeCatalogues(TCatalogue installed, const TCatalogue &user)
{
    for (const TCatalogueEntry &entry : user.entries) {
        const auto same = std::find_if(installed.entries.begin(), installed.entries.end(),
                                       [&entry](const TCatalogueEntry &e) { return e.id == entry.id; });
        if (same != installed.entries.end())
            *same = entry;
        else
            installed.entries.push_back(entry);
    }
    return installed;
}

TCatalogue LoadCatalogue(const std::string &installedFile, const std::string &userFile,
                         std::vector<std::string> &problems)
{
    // Reads one file and gives an empty catalogue on failure, so the merge can go on. mustExist
    // decides whether a file that cannot be opened is a problem to report: it is for the installed
    // file, while the user's may simply be absent.
    const auto load = [&problems](const std::string &path, bool mustExist) {
        std::ifstream in(PathOf(path), std::ios::binary);
        if (!in) {
            if (mustExist)
                problems.push_back(path + ": cannot be read");
            return TCatalogue{};
        }
        std::ostringstream bytes;
        bytes << in.rdbuf();
        try {
            return ParseCatalogue(bytes.str());
        } catch (const TCatalogueError &error) {
            problems.push_back(path + ": " + error.what());
            return TCatalogue{};
        }
    };
    TCatalogue catalogue = load(installedFile, true);
    if (!userFile.empty())
        catalogue = MergeCatalogues(std::move(catalogue), load(userFile, false));
    return catalogue;
}

// The entries left keep their order.
TCatalogue WithoutWordsDictionaries(TCatalogue catalogue)
{
    catalogue.entries.erase(
        std::remove_if(catalogue.entries.begin(), catalogue.entries.end(),
                       [](const TCatalogueEntry &entry) { return entry.kind == TCorpusKind::WordsDictionary; }),
        catalogue.entries.end());
    return catalogue;
}
