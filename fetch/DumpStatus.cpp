/*
 * Turns two texts already fetched, a folder listing and a JSON status, into dates and checked file
 * entries; nothing here touches network or disk. A date from the listing leads to a folder whose
 * status then yields the files. Unusable links in a listing are skipped, while a status with one
 * bad entry throws, so a caller never gets a partial file list.
 */
#include "fetch/DumpStatus.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace {

// A status file is some tens of kilobytes; a listing a few.
constexpr std::size_t MaxStatusBytes = 16 * 1024 * 1024;

// A file's name as it stands in an address.
std::string PercentEncoded(const std::string &name)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : name) {
        // Unsigned, because a negative char would shift to a negative index into Hex. A space,
        // 0x20, gives 2 and 0, hence "%20".
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += Hex[b >> 4];
            encoded += Hex[b & 15];
        }
    }
    return encoded;
}

} // namespace

bool IsPlainFileName(std::string_view name)
{
    // A leading dot is refused, and so is ".." anywhere, even in "a..b". Bytes from 0x80 up pass,
    // so UTF-8 names are allowed.
    return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
           name.find("..") == std::string_view::npos && name.front() != '.' &&
           std::none_of(name.begin(), name.end(), [](char c) {
               const auto b = static_cast<unsigned char>(c);
               return b < 0x20 || b == 0x7F || c == '/' || c == '\\';
           });
}

std::vector<std::string> DumpDates(std::string_view listing)
{
    if (listing.size() > MaxStatusBytes)
        listing = listing.substr(0, MaxStatusBytes);
    // Each link's target, read in one pass: href="20261201/" or
    // href="./20261201/".
    std::set<std::string, std::greater<>> dates;
    constexpr std::string_view Href = "href=\"";
    for (std::size_t at = listing.find(Href); at != std::string_view::npos; at = listing.find(Href, at + 1)) {
        std::string_view target = listing.substr(at + Href.size());
        if (target.substr(0, 2) == "./")
            target.remove_prefix(2);
        // At least nine characters, so that after[0] below exists.
        if (target.size() < 9 || target.substr(0, 8).find_first_not_of("0123456789") != std::string_view::npos)
            continue;
        // The link must end right after the date, with or without a slash: 20261201/a.gz leaves
        // "/a" here and is passed over.
        const std::string_view after = target.substr(8, 2);
        if (after[0] == '"' || after == "/\"")
            dates.emplace(target.substr(0, 8));
    }
    return {dates.begin(), dates.end()};
}

std::vector<TDumpFile> DoneDumpFiles(std::string_view status, const std::string &job, const std::string &folderUrl)
{
    if (status.size() > MaxStatusBytes)
        throw TDumpStatusError("the dump's status is larger than a status can be");
    // With exceptions off, a syntax error comes back as a discarded value.
    const nlohmann::json root = nlohmann::json::parse(status, nullptr, false);
    if (root.is_discarded() || !root.is_object())
        throw TDumpStatusError("the dump's status is not JSON");
    // root is const, and operator[] on a const object must not be given a missing key, so each
    // contains comes first.
    if (!root.contains("jobs") || !root["jobs"].is_object() || !root["jobs"].contains(job) ||
        !root["jobs"][job].is_object())
        throw TDumpStatusError("the dump's status has no job " + job);
    const nlohmann::json &entry = root["jobs"][job];
    const std::string state = entry.contains("status") && entry["status"].is_string()
                                  ? entry["status"].get<std::string>()
                                  : std::string("unknown");
    // The state is outside text, so at most 40 characters of it enter the message.
    if (state != "done")
        throw TDumpStatusError("the dump's job " + job + " is not done (" + state.substr(0, 40) + ")");
    if (!entry.contains("files") || !entry["files"].is_object() || entry["files"].empty())
        throw TDumpStatusError("the dump's job " + job + " lists no files");
    std::vector<TDumpFile> files;
    for (const auto &[name, about] : entry["files"].items()) {
        // Checked before the name is joined to the address or quoted in an error.
        if (!IsPlainFileName(name))
            throw TDumpStatusError("the dump's status names a file that is no plain file name");
        if (!about.is_object() || !about.contains("size") || !about["size"].is_number_integer() ||
            about["size"].get<long long>() < 0)
            throw TDumpStatusError("the dump's status gives no size for " + name);
        TDumpFile file{name, folderUrl + PercentEncoded(name), about["size"].get<long long>(), {}};
        // A missing checksum leaves sha1 empty, but a malformed one throws. Lowering the case
        // first lets upper-case hex through.
        if (about.contains("sha1") && about["sha1"].is_string()) {
            file.sha1 = about["sha1"].get<std::string>();
            std::transform(file.sha1.begin(), file.sha1.end(), file.sha1.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (file.sha1.size() != 40 || file.sha1.find_first_not_of("0123456789abcdef") != std::string::npos)
                throw TDumpStatusError("the dump's status gives a checksum that is none for " + name);
        }
        files.push_back(std::move(file));
    }
    return files;
}
