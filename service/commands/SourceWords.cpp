#include "service/commands/SourceWords.h"

#include "words/WordCutter.h"
#include "words/WordsPass.h"

#include <cstdio>

void CutWordsOf(const std::string &db, const std::atomic<bool> &going, bool tell, TIndexRunner *runner)
{
    if (!HasUniDic()) {
        std::fprintf(stderr,
                     "hittally-results-service: the lists of what surrounds a keyword need UniDic (%s); "
                     "the counts do not\n",
                     UniDicInstall);
        return;
    }
    int told = -1;
    const bool whole = CutWords(db, [&](const TWordsProgress &progress) {
        if (runner && !runner->OwnWordsAdvanced(progress.doneDocuments, progress.totalDocuments, progress.source))
            return false;
        const int percent = progress.totalDocuments > 0
                                ? static_cast<int>(progress.doneDocuments * 100 / progress.totalDocuments)
                                : 100;
        if (tell && percent != told) {
            told = percent;
            std::fprintf(stderr, "\rwords: %d%%%s", percent, percent == 100 ? "\n" : "");
        }
        return going.load();
    });
    if (tell && !whole)
        std::fprintf(stderr, "\nwords: stopped\n");
}
