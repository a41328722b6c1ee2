/*
 * Updates the index from the kept sources when a list is given, then cuts words if asked; a null
 * list skips the update.
 */
#include "service/commands/IndexOnly.h"

#include "index/IndexUpdate.h"
#include "service/commands/ProgressReport.h"
#include "service/commands/SourceWords.h"

#include <atomic>

int IndexOnly(const std::string &db, const std::vector<TCorpusSource> *kept, bool words)
{
    if (kept) {
        TReport report;
        report.Finished(UpdateIndex(db, *kept, report.Progress()));
    }
    // Stays true, so nothing here ends the cutting early.
    const std::atomic<bool> going{true};
    if (words)
        CutWordsOf(db, going, true);
    return 0;
}
