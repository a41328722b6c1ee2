#include "index/IndexUpdate.h"

#include "index/Generations.h"
#include "index/SourcePlan.h"
#include "index/SourceRun.h"

#include "system/PathText.h"
#include "system/RemoveTree.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

TIndexSummary UpdateIndex(const std::string &dbFolder, const std::vector<std::string> &sources,
                          const TIndexProgress &progress, std::size_t shardBytes)
{
    std::vector<TCorpusSource> whole;
    whole.reserve(sources.size());
    for (const std::string &path : sources)
        whole.push_back({path, TTextSplit::Whole});
    return UpdateIndex(dbFolder, whole, progress, shardBytes);
}

TIndexSummary UpdateIndex(const std::string &dbFolder, const std::vector<TCorpusSource> &sources,
                          const TIndexProgress &progress, std::size_t shardBytes)
{
    std::error_code error;
    fs::create_directories(PathOf(dbFolder) / SourcesFolder, error);
    if (error)
        throw std::runtime_error("cannot create the index folder " + dbFolder + ": " + error.message());
    // The index holds the user's documents: only the user reads it,
    // whatever the umask (and an index made before this rule is mended).
    MakePrivate(dbFolder);
    // Only one index run at a time works on a folder.
    const TFileLock lock(dbFolder + "/lock");

    // What each source needs: its files now against what its index holds.
    std::vector<TSourcePlan> plans = PlanSources(dbFolder, sources, progress);

    TIndexSummary summary;
    long long total = 0;
    for (const TSourcePlan &plan : plans)
        total += plan.Changed() ? plan.readBytes : 0;
    long long done = 0;
    for (TSourcePlan &plan : plans) {
        if (plan.Changed()) {
            UpdateSource(plan, progress, done, total, shardBytes, summary);
            continue;
        }
        NamePassedOver(plan, progress, summary);
    }

    // Sources no longer given go, each in one step; so does the index of
    // the single-index layout, now that every source has its own. The
    // folders are listed before any goes: one going is renamed first, and
    // where it cannot be deleted at once (on Windows, while the service
    // still maps its files) it stays under its new name, to be deleted by
    // a later run, not taken for another source to remove.
    std::vector<fs::path> unkept;
    for (const auto &entry : fs::directory_iterator(PathOf(dbFolder) / SourcesFolder, error)) {
        if (PathText(entry.path().filename()).ends_with(GoneSuffix)) {
            RemoveTree(entry.path());
            continue;
        }
        const bool kept = std::any_of(plans.begin(), plans.end(),
                                      [&entry](const TSourcePlan &plan) { return plan.folder == entry.path(); });
        if (!kept)
            unkept.push_back(entry.path());
    }
    for (const fs::path &folder : unkept) {
        const std::string generation = CurrentGeneration(PathText(folder));
        if (!generation.empty())
            summary.removed += static_cast<long long>(TSearchIndex::Open(generation)->Files().size());
        const std::string path = ReadSmallFile(folder / SourceFile);
        RemoveSourceFolder(folder, [&] { progress.changed(path); });
    }
    if (fs::is_symlink(LegacyLink(dbFolder), error)) {
        fs::remove(LegacyLink(dbFolder), error);
        SyncFolder(PathOf(dbFolder));
        for (const auto &entry : fs::directory_iterator(PathOf(dbFolder), error))
            if (PathText(entry.path().filename()).rfind(GenerationPrefix, 0) == 0)
                RemoveTree(entry.path());
    }
    for (const TSourcePlan &plan : plans)
        summary.documents += plan.documents;
    return summary;
}

std::string SummaryLine(const TIndexSummary &summary)
{
    return "index: " + std::to_string(summary.documents) + " documents; files added " + std::to_string(summary.added) +
           ", updated " + std::to_string(summary.updated) + ", removed " + std::to_string(summary.removed) +
           ", skipped " + std::to_string(summary.skipped);
}
