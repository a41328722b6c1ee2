#include "index/SourcePlan.h"

#include "index/Generations.h"

#include "system/FileStatus.h"
#include "system/PathText.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A download not yet whole (the service's own, or a browser's) and what is
// kept of it beside it: no document, and not a file passed over either.
bool IsUnfinishedDownload(const std::string &path)
{
    return path.ends_with(".part") || path.ends_with(".part.json");
}

// Every regular file of a source (links to regular files too), with its
// time and size: the file itself, or the files below the folder. Broken
// links and folders that cannot be listed are passed over with a message
// (a folder this user may not read, silently), and the folders beside them
// are listed still; links to folders are not followed; unfinished
// downloads are left out. False when the source is not there. Each file
// is named as its source is kept, with '/' between names.
bool ListSource(const fs::path &root, const TIndexProgress &progress, std::map<std::string, TIndexedFile> &files)
{
    std::error_code error;
    if (const std::optional<TFileStatus> st = StatusOf(GenericPathText(root)); st && st->regular) {
        files[GenericPathText(root)] = TIndexedFile{st->modifiedNs, st->size};
        return true;
    }
    if (!fs::is_directory(root, error))
        return false;
    std::vector<fs::path> folders{root};
    while (!folders.empty()) {
        const fs::path folder = std::move(folders.back());
        folders.pop_back();
        fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
        for (; !error && it != end; it.increment(error)) {
            const std::string path = GenericPathText(it->path());
            std::error_code kind;
            if (it->is_directory(kind) && !it->is_symlink(kind)) {
                folders.push_back(it->path());
                continue;
            }
            const std::optional<TFileStatus> st = StatusOf(path);
            if (!st) {
                if (it->is_symlink(kind))
                    progress.skipped(path, "a link that leads nowhere");
                continue;
            }
            if (!st->regular || IsUnfinishedDownload(path))
                continue;
            if (path.size() > 4000) {
                progress.skipped(path, "path too long");
                continue;
            }
            files[path] = TIndexedFile{st->modifiedNs, st->size};
        }
        // A folder that could not be listed, or not to its end: said, and
        // the others listed on.
        if (error) {
            progress.skipped(GenericPathText(folder), error.message());
            error.clear();
        }
    }
    return true;
}

} // namespace

std::vector<TSourcePlan> PlanSources(const std::string &dbFolder, const std::vector<TCorpusSource> &sources,
                                     const TIndexProgress &progress)
{
    std::error_code error;
    std::vector<TSourcePlan> plans;
    for (const TCorpusSource &source : sources) {
        const std::string &given = source.path;
        const TTextSplit split = source.split;
        const std::string &replaces = source.replaces;
        const std::string path = NormalSourcePath(given);
        std::map<std::string, TIndexedFile> files;
        if (!ListSource(PathOf(path), progress, files)) {
            // A disk not mounted, a folder moved away for a while: its index
            // goes on serving until the source is back or no longer given.
            TSourcePlan kept;
            kept.path = path;
            kept.folder = PathOf(SourceFolder(dbFolder, path));
            kept.current = CurrentGeneration(PathText(kept.folder));
            progress.skipped(given, kept.current.empty() ? "no such file or folder"
                                                         : "no such file or folder (its index is kept)");
            if (!kept.current.empty()) {
                for (const std::string &shard : GenerationShards(kept.current))
                    kept.documents += TSearchIndex::Open(shard)->DocumentCount();
                plans.push_back(std::move(kept));
            }
            continue;
        }
        const auto inside = std::find_if(plans.begin(), plans.end(), [&path](const TSourcePlan &plan) {
            return path == plan.path || path.rfind(plan.path + "/", 0) == 0 || plan.path.rfind(path + "/", 0) == 0;
        });
        if (inside != plans.end()) {
            // Its files would count twice.
            if (path != inside->path)
                progress.skipped(given, "inside another source, " + inside->path);
            continue;
        }
        TSourcePlan plan;
        plan.path = path;
        plan.files = std::move(files);
        plan.folder = PathOf(SourceFolder(dbFolder, path));
        fs::create_directories(plan.folder, error);
        if (ReadSmallFile(plan.folder / SourceFile) != path)
            WriteWhole(PathText(plan.folder / SourceFile), path);
        plan.split = split;
        plan.current = CurrentGeneration(PathText(plan.folder));
        // A copy for the lambda: not every compiler this builds with lets one capture a structured binding.
        const std::string replaced = replaces.empty() ? std::string() : NormalSourcePath(replaces);
        if (!replaced.empty() && replaced != path &&
            std::none_of(sources.begin(), sources.end(), [&replaced](const TCorpusSource &other) {
                return NormalSourcePath(other.path) == replaced;
            })) {
            const fs::path folder = PathOf(SourceFolder(dbFolder, replaced));
            if (fs::exists(folder, error))
                plan.replaced = folder;
        }
        RemoveLeftovers(plan.folder, plan.current);
        // Split otherwise than before, or indexed before blanks were kept
        // (no count could tell "ls -l" from "ls-l"), every file is read
        // again.
        std::unique_ptr<TSearchIndex> current = plan.current.empty() ? nullptr : TSearchIndex::Open(plan.current);
        TSkippedFiles passedOver;
        if (current && GenerationSplit(PathOf(plan.current)) == split && current->KeepsEveryCharacter()) {
            for (auto &[file, stamp] : current->Files())
                plan.known[file] = stamp;
            for (const std::string &shard : GenerationShards(plan.current))
                plan.documents += TSearchIndex::Open(shard)->DocumentCount();
            passedOver = ReadSkippedFiles(plan.current);
        }
        current.reset();
        for (const auto &[file, stamp] : plan.known)
            if (!plan.files.count(file))
                plan.removed.push_back(file);
        for (const auto &[file, stamp] : plan.files) {
            plan.totalBytes += stamp.size;
            const auto it = plan.known.find(file);
            const auto skipped = passedOver.find(file);
            if (it == plan.known.end() && skipped != passedOver.end() &&
                skipped->second.stamp.mtimeNs == stamp.mtimeNs && skipped->second.stamp.size == stamp.size) {
                plan.skipped.insert(*skipped); // it would only be passed over again
                continue;
            }
            if (it == plan.known.end() || it->second.mtimeNs != stamp.mtimeNs || it->second.size != stamp.size) {
                plan.toRead.push_back(file);
                plan.readBytes += stamp.size;
            }
        }
        plan.Decide();
        plans.push_back(std::move(plan));
    }

    return plans;
}

bool StillAsListed(const std::string &path, const TIndexedFile &listed)
{
    const std::optional<TFileStatus> st = StatusOf(path);
    return st && st->modifiedNs == listed.mtimeNs && st->size == listed.size;
}

void NamePassedOver(const TSourcePlan &plan, const TIndexProgress &progress, TIndexSummary &summary)
{
    for (const auto &[path, file] : plan.skipped)
        progress.skipped(path, file.why);
    summary.skipped += static_cast<long long>(plan.skipped.size());
}
