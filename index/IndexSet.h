#pragma once
// The indexes in use, one per source (a folder or a file of the corpus),
// each in one or more shards, searched as one: a count is the sum of the
// shards' counts, each source's part told apart, and the matches are listed
// shard after shard, sources in the order of their paths. A document's id
// names its shard in the high 32 bits and the document in that shard's
// index in the low ones. Not safe for use from several threads at once.

#include "index/SearchIndex.h"

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

// One shard's documents that hold a keyword.
struct TShardMatches {
    std::string source;   // the source's path
    std::string folder;   // where the shard's index is kept
    long long lastId = 0; // the highest id of its documents
    std::vector<long long> ids;
};

// Where a document's shard is kept, and its id there.
struct TShardDocument {
    std::string folder;
    long long lastId = 0; // the shard's highest id
    long long id = 0;
};

class TIndexSet {
public:
    // Opens every source's index in use below dbFolder (with none, every
    // count is 0); throws std::runtime_error when one cannot be opened.
    static std::unique_ptr<TIndexSet> Open(const std::string &dbFolder);

    // The indexes do not change while they are open, so the answers to the
    // last keywords asked are kept: a list counted again (a user runs the
    // same keywords with a few more) costs nothing the second time.
    TSearchResult Search(const std::string &keyword, long long start = 0, std::size_t limit = 10);
    // Adds to a result of the keyword how many times it occurs, in all and
    // in each source (see TSearchIndex::Occurrences).
    void CountOccurrences(const std::string &keyword, TSearchResult &result);
    // The count and the occurrences of a keyword, no document listed: for
    // one of one term, both from one walk.
    TSearchResult Counts(const std::string &keyword);
    static constexpr std::size_t KeptAnswers = 2048;
    std::optional<TDocumentView> Document(long long id, const std::string &keyword);
    std::optional<TDocumentText> Text(long long id);
    long long DocumentCount();
    // The documents that hold a keyword, shard by shard in the order they
    // are searched.
    std::vector<TShardMatches> MatchesByShard(const std::string &keyword);
    // The sources with their documents and characters, in all and each,
    // counting nothing: the frame of a count made elsewhere.
    TSearchResult Sizes();
    // Every shard, in the order they are searched (no ids listed).
    std::vector<TShardMatches> Shards() const;
    // The shard of a document's id, or none.
    std::optional<TShardDocument> ShardDocument(long long id);
    // The sources' paths, in the order they are searched.
    std::vector<std::string> Sources() const;
    // Documents of each source, by its path.
    std::map<std::string, long long> DocumentsBySource();

private:
    // The shard a document's id leads to, or none.
    TSearchIndex *IndexOf(long long id);
    TSearchResult SearchShards(const std::string &keyword, long long start, std::size_t limit);
    // Runs count for every shard, on two threads when there are several.
    void EachShard(const std::function<void(std::size_t shard)> &count);
    // Each shard's occurrences of a keyword, kept as the answers are.
    const std::vector<TOccurrences> &ShardOccurrences(const std::string &keyword);
    std::unordered_map<std::string, std::vector<TOccurrences>> occurrences_;

    struct TSource { // one shard of a source
        std::string path;
        std::unique_ptr<TSearchIndex> index;
    };
    std::vector<TSource> sources_;

    // The last answers, latest first, found by keyword, start and limit.
    using TQuestion = std::tuple<std::string, long long, std::size_t>;
    struct TQuestionHash {
        std::size_t operator()(const TQuestion &q) const
        {
            return std::hash<std::string>()(std::get<0>(q)) ^ (std::hash<long long>()(std::get<1>(q)) * 31) ^
                   (std::get<2>(q) * 1009);
        }
    };
    std::list<std::pair<TQuestion, TSearchResult>> answers_;
    std::unordered_map<TQuestion, std::list<std::pair<TQuestion, TSearchResult>>::iterator, TQuestionHash> asked_;
};
