/*
 * Answers a keyword's counts through whichever of the corpus's optional functions are set, with
 * search as the fallback.
 */
#include "service/search/CorpusSearch.h"

TSearchResult CountsOf(const TCorpusSearch &corpus, const std::string &keyword)
{
    if (corpus.counts)
        return corpus.counts(keyword);
    TSearchResult result = corpus.search(keyword, 0);
    if (corpus.occurrences)
        corpus.occurrences(keyword, result);
    return result;
}

TSearchResult LemmaFrame(const TCorpusSearch &corpus, const std::string &keyword, const TLemmaCounter::TAnswer &answer,
                         bool occurrences)
{
    // The lemma answer holds the count itself, so sizes are enough.
    if (answer.state == TLemmaCounter::TState::Counted && corpus.sizes)
        return corpus.sizes();
    // Counted as a string, as the string's page or comparison counts it.
    if (occurrences)
        return CountsOf(corpus, keyword);
    // Only the count is wanted: the documents listed are dropped.
    TSearchResult result = corpus.search(keyword, 0);
    result.first.clear();
    return result;
}
