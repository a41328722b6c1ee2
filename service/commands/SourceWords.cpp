/*
 * Cuts the words for one index folder if a UniDic is found for it, and otherwise prints how to get
 * one and returns. While CutWords runs, its progress callback updates the runner's status, prints
 * a percentage and answers whether to go on. Either the runner or the going flag can end the run
 * through that answer.
 */
#include "service/commands/SourceWords.h"

#include "service/commands/DefaultFolders.h"
#include "system/InstalledData.h"
#include "words/WordCutter.h"
#include "words/WordsPass.h"

#include <cstdio>

void CutWordsOf(const std::string &db, const std::atomic<bool> &going, bool tell, TIndexRunner *runner)
{
    const std::string dictionary = UniDicPlaces(db).Found();
    if (dictionary.empty()) {
        std::vector<std::string> problems;
        const TCatalogue catalogue = ServiceCatalogue(problems);
        const TCatalogueEntry *entry = catalogue.WordsDictionary();
        const std::string package = UniDicPackageInstall();
        std::string how;
        if (entry)
            how =
                "fetch the catalogue's " + entry->name + ": --fetch " + entry->id + ", or 入手… in the sources window";
        // Either way of getting UniDic may be missing; "; or " joins them only when both are
        // there.
        if (!package.empty())
            how += (how.empty() ? "" : "; or ") + package;
        std::fprintf(stderr,
                     "hittally-results-service: the lists of what surrounds a keyword need UniDic (%s); "
                     "the counts do not\n",
                     how.empty() ? "none here" : how.c_str());
        return;
    }
    int told = -1;
    const auto advanced = [&](const TWordsProgress &progress) {
        if (runner && !runner->OwnWordsAdvanced(progress.doneDocuments, progress.totalDocuments, progress.source))
            return false;
        // No documents at all count as 100, which also avoids a division by zero; 50 of 200 gives
        // 25.
        const int percent = progress.totalDocuments > 0
                                ? static_cast<int>(progress.doneDocuments * 100 / progress.totalDocuments)
                                : 100;
        // told starts at -1 so that 0 is printed too; after that the line is redrawn only when the
        // whole percent changes.
        if (tell && percent != told) {
            told = percent;
            std::fprintf(stderr, "\rwords: %d%%%s", percent, percent == 100 ? "\n" : "");
        }
        return going.load();
    };
    const bool whole = CutWords(db, advanced, 0, dictionary);
    if (tell && !whole)
        std::fprintf(stderr, "\nwords: stopped\n");
}
