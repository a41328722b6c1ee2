#pragma once
// The indexes in use, one per source (a folder or a file of the corpus),
// each in one or more shards, searched as one: a count is the sum of the
// shards' counts, and the matches are listed shard after shard, sources in
// the order of their paths. A document's id names its shard in the high 32
// bits and the document in that shard's index in the low ones. Not safe
// for use from several threads at once.

#include "index/SearchIndex.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class TIndexSet {
public:
    // Opens every source's index in use below dbFolder (with none, every
    // count is 0); throws std::runtime_error when one cannot be opened.
    static std::unique_ptr<TIndexSet> Open(const std::string &dbFolder);

    TSearchResult Search(const std::string &keyword, long long start = 0, std::size_t limit = 10);
    std::optional<TDocumentView> Document(long long id, const std::string &keyword);
    long long DocumentCount();
    // The sources' paths, in the order they are searched.
    std::vector<std::string> Sources() const;

private:
    struct TSource { // one shard of a source
        std::string path;
        std::unique_ptr<TSearchIndex> index;
    };
    std::vector<TSource> sources_;
};
