#include "service/commands/GivenCorpus.h"

#include "index/IndexUpdate.h"
#include "service/api/SourcesApi.h"
#include "service/commands/ProgressReport.h"

#include <cstdio>
#include <filesystem>

bool IndexGivenCorpus(const std::string &db, std::vector<TCorpusSource> &corpus, bool sourcesKept)
{
    if (corpus.empty() && !sourcesKept && IndexedSources(db).empty()) {
        for (const char *folder : InstalledDocumentation)
            if (std::filesystem::is_directory(folder))
                corpus.push_back({folder, TTextSplit::Whole});
        if (corpus.empty()) {
            std::fprintf(stderr,
                         "hittally-results-service: no index in %s and no corpus to build one: "
                         "install manpages-ja or give --corpus FOLDER\n",
                         db.c_str());
            return false;
        }
        std::fprintf(stderr, "building the index in %s from the Japanese documentation installed here\n", db.c_str());
    }
    if (!corpus.empty()) {
        TReport report;
        const TIndexSummary summary = UpdateIndex(db, corpus, report.Progress());
        report.Finished(summary);
    }
    return true;
}
