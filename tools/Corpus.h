#pragma once
// The documents the local results service searches: every file below a
// folder (gzip-compressed ones read through zlib), held in memory as UTF-8
// text with a title.

#include <string>
#include <vector>

struct Document {
    std::string title;
    std::string text;
};

struct SearchResult {
    long long count = 0;
    std::vector<std::string> titles; // of the first matches
};

class Corpus {
public:
    Corpus() = default;
    explicit Corpus(std::vector<Document> documents) : documents_(std::move(documents)) {}
    // Every regular file below folder; a missing folder gives no documents.
    static Corpus Load(const std::string &folder);

    std::size_t Size() const { return documents_.size(); }
    // The documents that contain every term of the keyword (terms are
    // separated by spaces, ASCII or full-width), and the titles of the first
    // `titles` of them. A keyword without terms matches every document.
    SearchResult Search(const std::string &keyword, std::size_t titles = 10) const;

private:
    std::vector<Document> documents_;
};
