/*
 * Loads, checks and edits the list of sources kept as JSON in the index folder. AddSource,
 * KeepSource and RemoveSource each hand a function to EditSourceList, which takes the lock, loads
 * the list through KeptSources, runs the function and writes the file only if no reason comes
 * back. Paths are normalized before they are compared, because sources are matched by plain string
 * equality and prefix.
 */
#include "index/SourceList.h"

#include <nlohmann/json.hpp>

#include "system/FileStatus.h"
#include "system/PathText.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

constexpr const char *ListFile = "sources.json";
constexpr const char *ListLock = "sources.lock";
// A list is a few lines; a larger file is no list of ours.
constexpr std::uintmax_t MaxListBytes = 1024 * 1024;

// Both in the kept form, '/' between names; only a root ("/", "C:/") ends
// in one.
bool Inside(const std::string &path, const std::string &folder)
{
    // A root already ends in '/', and adding another would match nothing. For other folders the
    // added '/' keeps "/database" from counting as inside "/data".
    if (!folder.empty() && folder.back() == '/')
        return path != folder && path.rfind(folder, 0) == 0;
    return path.rfind(folder + "/", 0) == 0;
}

} // namespace

std::optional<std::vector<TCorpusSource>> LoadSourceList(const std::string &dbFolder)
{
    const fs::path file = PathOf(dbFolder) / ListFile;
    std::error_code error;
    // When the size cannot be read, file_size returns the largest value, so that case also fails
    // the limit.
    if (!fs::exists(file, error) || fs::file_size(file, error) > MaxListBytes)
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const nlohmann::json value = nlohmann::json::parse(text.str(), nullptr, false);
    // The end iterator only fills the place when the value is no object, and the next test rejects
    // that case before using it.
    const auto sources = value.is_object() ? value.find("sources") : value.end();
    if (!value.is_object() || sources == value.end() || !sources->is_array())
        return std::nullopt;
    std::vector<TCorpusSource> list;
    for (const nlohmann::json &source : *sources) {
        if (!source.is_object() || !source.contains("path") || !source["path"].is_string())
            continue;
        // Whole stands when the entry names no split. The other fields are optional too and keep
        // their defaults when absent or of the wrong type.
        TCorpusSource kept{NormalSourcePath(source["path"].get<std::string>()), TTextSplit::Whole};
        if (source.contains("split") && source["split"].is_string())
            ParseTextSplit(source["split"].get<std::string>(), kept.split);
        if (source.contains("replaces") && source["replaces"].is_string())
            kept.replaces = NormalSourcePath(source["replaces"].get<std::string>());
        if (source.contains("words") && source["words"].is_boolean())
            kept.words = source["words"].get<bool>();
        list.push_back(std::move(kept));
    }
    return list;
}

std::vector<TCorpusSource> KeptSources(const std::string &dbFolder)
{
    // A kept list that is empty is returned as it is. Only the lack of a usable list falls back to
    // the indexed sources, so removing the last source does not bring the old ones back.
    if (std::optional<std::vector<TCorpusSource>> kept = LoadSourceList(dbFolder))
        return std::move(*kept);
    std::vector<TCorpusSource> list;
    for (const auto &[path, generation] : IndexedSources(dbFolder))
        if (!path.empty())
            list.push_back({path, SplitOfGeneration(generation)});
    return list;
}

// The first reason found wins: the state on disk, then the index folder, then the sources in the
// list. Errors from the file system go to the error code and end up as a reason, not an exception.
std::string SourceRefusal(const std::string &dbFolder, const std::vector<TCorpusSource> &list, const std::string &given)
{
    const std::string path = NormalSourcePath(given);
    std::error_code error;
    const fs::file_status status = fs::status(PathOf(path), error);
    if (!fs::exists(status))
        return "no such file or folder";
    if (!fs::is_directory(status) && !fs::is_regular_file(status))
        return "neither a file nor a folder";
    if (!MayRead(path, fs::is_directory(status)))
        return "not readable";
    const std::string db = NormalSourcePath(dbFolder);
    // Counting in the index folder, or a folder above it, would make the index's own files part of
    // a source.
    if (path == db || Inside(db, path))
        return "holds the index itself";
    if (Inside(path, db))
        return "inside the index folder";
    // Sources may not overlap in either direction. With "/a/b" in the list, "/a/b/c" is refused as
    // inside it and "/a" as holding it.
    for (const TCorpusSource &source : list) {
        if (source.path == path)
            return "already a source";
        if (Inside(path, source.path))
            return "inside another source, " + source.path;
        if (Inside(source.path, path))
            return "holds another source, " + source.path;
    }
    return {};
}

// The lock is held from before the list is read until the function returns, so two edits cannot
// both start from the same list and lose one's changes. When edit gives a reason, its changes to
// the list are dropped with the local copy.
std::string EditSourceList(const std::string &dbFolder,
                           const std::function<std::string(std::vector<TCorpusSource> &list)> &edit)
{
    std::error_code error;
    // The lock file lies in this folder, so the folder has to be there first.
    fs::create_directories(PathOf(dbFolder), error);
    const TFileLock lock(dbFolder + "/" + ListLock);
    // The first list starts from what the index holds, so that adding a
    // source does not drop the ones counted in until now.
    std::vector<TCorpusSource> list = KeptSources(dbFolder);
    std::string refused = edit(list);
    if (!refused.empty())
        return refused;
    nlohmann::json sources = nlohmann::json::array();
    for (const TCorpusSource &source : list) {
        nlohmann::json kept = {{"path", source.path}, {"split", TextSplitName(source.split)}};
        if (!source.replaces.empty())
            kept["replaces"] = source.replaces;
        // Written only when false; an entry without it loads with the default.
        if (!source.words)
            kept["words"] = false;
        sources.push_back(std::move(kept));
    }
    WriteWhole(PathText(PathOf(dbFolder) / ListFile), nlohmann::json{{"sources", sources}}.dump(2) + "\n");
    return {};
}

std::string AddSource(const std::string &dbFolder, const TCorpusSource &source)
{
    // The check runs inside the edit, so it judges the same list, under the same lock, that the
    // source is then added to.
    return EditSourceList(dbFolder, [&](std::vector<TCorpusSource> &list) {
        std::string why = SourceRefusal(dbFolder, list, source.path);
        if (why.empty()) {
            list.push_back({NormalSourcePath(source.path), source.split});
            list.back().words = source.words;
        }
        return why;
    });
}

// Unlike AddSource, accepts a source that is already in the list and updates its entry in place.
std::string KeepSource(const std::string &dbFolder, const TCorpusSource &source)
{
    TCorpusSource kept = source;
    kept.path = NormalSourcePath(source.path);
    if (!kept.replaces.empty())
        kept.replaces = NormalSourcePath(kept.replaces);
    return EditSourceList(dbFolder, [&](std::vector<TCorpusSource> &list) {
        // The replaced source goes before the check below, or a new source "/a" replacing "/a/b"
        // would be refused for holding it. If the new one is refused all the same, nothing is
        // written and the replaced one stays in the list.
        if (!kept.replaces.empty())
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [&kept](const TCorpusSource &other) { return other.path == kept.replaces; }),
                       list.end());
        // A source already in the list skips SourceRefusal, so its split can change even while it
        // is not on disk. Its words setting stays as kept, and an earlier replaces stays when none
        // is given.
        for (TCorpusSource &other : list)
            if (other.path == kept.path) {
                other.split = kept.split;
                if (!kept.replaces.empty())
                    other.replaces = kept.replaces;
                return std::string();
            }
        std::string why = SourceRefusal(dbFolder, list, kept.path);
        if (why.empty())
            list.push_back(kept);
        return why;
    });
}

// Makes no check of the source on disk, so one that has since gone can still be taken out.
std::string RemoveSource(const std::string &dbFolder, const std::string &path)
{
    const std::string gone = NormalSourcePath(path);
    return EditSourceList(dbFolder, [&gone](std::vector<TCorpusSource> &list) {
        const auto end = std::remove_if(list.begin(), list.end(),
                                        [&gone](const TCorpusSource &source) { return source.path == gone; });
        // Nothing matched, and giving a reason here also keeps the file from being written again.
        if (end == list.end())
            return std::string("not a source");
        list.erase(end, list.end());
        return std::string();
    });
}
