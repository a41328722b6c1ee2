/*
 * Keeps a generation's passed-over files as a JSON array in its folder, one object per file with
 * path, time, size and reason. Reading is lenient, and whatever cannot be used counts as not
 * recorded. MayPassUnchanged sorts the reasons by how they begin, so it depends on their exact
 * wording.
 */
#include "index/SkippedFiles.h"

#include "index/IndexUpdate.h"

#include "system/PathText.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

constexpr const char *RecordFile = "skipped.json";
// A record larger than this is not one a run wrote.
constexpr std::uintmax_t MaxRecordBytes = 64 * 1024 * 1024;

} // namespace

TSkippedFiles ReadSkippedFiles(const std::string &generation)
{
    const std::filesystem::path file = PathOf(generation) / RecordFile;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    // A missing record ends here too, since asking for its size sets the error.
    if (error || size > MaxRecordBytes)
        return {};
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // With exceptions turned off, damaged text parses to a discarded value, which is no array and
    // so gives an empty result.
    const nlohmann::json record = nlohmann::json::parse(text.str(), nullptr, false);
    TSkippedFiles files;
    if (!record.is_array())
        return files;
    for (const nlohmann::json &entry : record) {
        // An entry lacking a field, or with one of the wrong type, is dropped alone and the others
        // are kept.
        if (!entry.is_object() || !entry.contains("path") || !entry["path"].is_string() ||
            !entry.contains("mtime_ns") || !entry["mtime_ns"].is_number_integer() || !entry.contains("size") ||
            !entry["size"].is_number_integer() || !entry.contains("why") || !entry["why"].is_string())
            continue;
        files[entry["path"].get<std::string>()] = {
            {entry["mtime_ns"].get<std::int64_t>(), entry["size"].get<std::int64_t>()},
            entry["why"].get<std::string>()};
    }
    return files;
}

void WriteSkippedFiles(const std::string &generation, const TSkippedFiles &files)
{
    // A missing record reads back as an empty map, so nothing is lost by not writing one.
    if (files.empty())
        return;
    nlohmann::json record = nlohmann::json::array();
    for (const auto &[path, file] : files)
        record.push_back(
            {{"path", path}, {"mtime_ns", file.stamp.mtimeNs}, {"size", file.stamp.size}, {"why", file.why}});
    WriteWhole(PathText(PathOf(generation) / RecordFile), record.dump() + "\n");
}

bool MayPassUnchanged(const std::string &why)
{
    // Only the start must match, so "cannot be read: some detail" passes while "it cannot be read"
    // does not.
    for (const char *passing : {"cannot be opened", "cannot be read", "changed while it was read", "out of memory"})
        if (why.rfind(passing, 0) == 0)
            return true;
    return false;
}
