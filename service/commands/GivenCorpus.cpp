#include "service/commands/GivenCorpus.h"

#include "index/IndexUpdate.h"
#include "service/api/SourcesApi.h"
#include "service/commands/ProgressReport.h"

#include "system/PathText.h"

#include <cstdio>
#include <filesystem>

void IndexGivenCorpus(const std::string &db, std::vector<TCorpusSource> &corpus, bool sourcesKept,
                      const std::vector<std::string> &documentation)
{
    if (corpus.empty() && !sourcesKept && IndexedSources(db).empty()) {
        for (const std::string &folder : documentation)
            if (std::filesystem::is_directory(PathOf(folder)))
                corpus.push_back({folder, TTextSplit::Whole});
        // Nothing installed to count in (Windows installs no manuals, a
        // Linux system may have none): the service serves an empty index,
        // its status says it counts in nothing it was given, and sources
        // added or fetched are counted in as they come.
        if (corpus.empty()) {
            std::fprintf(stderr,
                         "hittally-results-service: no index in %s and nothing installed to build one from: "
                         "counting in nothing until a source is added (--add FOLDER, or a corpus of "
                         "--catalogue fetched with --fetch ID)\n",
                         db.c_str());
            return;
        }
        std::fprintf(stderr, "building the index in %s from the Japanese documentation installed here\n", db.c_str());
    }
    if (!corpus.empty()) {
        TReport report;
        const TIndexSummary summary = UpdateIndex(db, corpus, report.Progress());
        report.Finished(summary);
    }
}
