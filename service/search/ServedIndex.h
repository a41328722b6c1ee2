#pragma once
// What the service's pages read of the corpus, built in one place.
//
// The sources' indexes as the service answers from them: opened again, in
// one step between two requests, when an index run has put a source's new
// index in use or dropped one, so that counts switch to the new index the
// moment it is complete, with no restart.

#include "index/IndexSet.h"
#include "service/search/CorpusSearch.h"
#include "words/WordCutter.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

class TServedIndex {
public:
    // Opens the indexes in dbFolder; throws std::runtime_error when one
    // cannot be opened.
    explicit TServedIndex(std::string dbFolder);

    // Opens them again; when that fails the ones open go on serving (and
    // the reason is returned), else returns empty.
    std::string Reopen();

    TSearchResult Search(const std::string &keyword, long long start, std::size_t limit = 10);
    void CountOccurrences(const std::string &keyword, TSearchResult &result);
    TSearchResult Counts(const std::string &keyword);
    std::optional<TDocumentView> Document(long long id, const std::string &keyword);
    std::optional<TDocumentText> Text(long long id);
    long long DocumentCount();
    std::vector<TShardMatches> MatchesByShard(const std::string &keyword);
    std::optional<TShardDocument> ShardDocument(long long id);
    std::vector<TShardMatches> Shards();
    TSearchResult Sizes();
    // Documents of each source served, by its path.
    std::map<std::string, long long> DocumentsBySource();

private:
    std::string db_;
    std::mutex lock_;
    std::unique_ptr<TIndexSet> set_;
    std::map<std::string, long long> documents_;
};

// What the pages read: what is served, whatever it is at the time of a
// request, with the words' dictionary from the first of its places that
// holds it. The service and its tests build it here alike.
TCorpusSearch SearchIn(TServedIndex &index, const TUniDicPlaces &dictionary = {});
