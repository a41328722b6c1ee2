#pragma once
// The documents the local results service searches: every file below a
// folder (gzip-compressed ones read through zlib), held in memory as UTF-8
// text with a title.

#include <string>
#include <vector>

struct TDocument {
    std::string title;
    std::string text;
};

struct TSearchResult {
    long long count = 0;
    std::vector<std::string> titles; // of the first matches
};

class TCorpus {
public:
    TCorpus() = default;
    explicit TCorpus(std::vector<TDocument> documents) : documents_(std::move(documents)) {}
    // Every regular file below folder; a missing folder gives no documents.
    static TCorpus Load(const std::string &folder);

    std::size_t Size() const { return documents_.size(); }
    // The documents that contain every term of the keyword (terms are
    // separated by spaces, ASCII or full-width), and the titles of the first
    // `titles` of them. A keyword without terms matches every document.
    TSearchResult Search(const std::string &keyword, std::size_t titles = 10) const;

private:
    std::vector<TDocument> documents_;
};
