#pragma once
// The search index of the local results service: a Groonga database of
// documents (key, title, text) with a bigram index over the text, text and
// keywords normalised alike (NFKC, then lower case). A keyword is split
// into terms at spaces, ASCII or full-width; a document counts when it
// contains every term: as a substring, except that a run of ASCII letters
// or of digits at a term's start or end is a whole word. Terms are always
// text, never query syntax. Not safe for use from several threads at once:
// the service serialises its calls.

#include "corpus/Concordance.h"
#include "corpus/Document.h"
#include "corpus/KeywordTerms.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct TFoundDocument {
    long long id = 0; // for the document view
    std::string title;
    std::string source;                  // the file, with "#line" for one line of a JSON Lines file
    std::vector<TConcordanceLine> lines; // the first places the terms occur
};

// One source's part of a count.
struct TSourceCount {
    std::string path;        // the source, as its index names it
    long long count = 0;     // its documents that hold the keyword
    long long documents = 0; // in its index
    // When asked for: how many times the keyword occurs in its text, and
    // how many characters that holds; -1 where that is not known.
    long long occurrences = -1;
    long long characters = -1;
};

struct TSearchResult {
    long long count = 0;               // exact
    long long start = 0;               // how many matches come before first[0]
    std::vector<TFoundDocument> first; // matches from start on, in index order
    long long documents = 0;           // in the index
    double seconds = 0;                // how long the search took
    // When asked for (counted): how many times the keyword occurs, and in
    // how many characters of text; -1 where that is not known.
    bool counted = false;
    long long occurrences = -1;
    long long characters = -1;
    // Each source's part, in the order of their paths, when the count is
    // over several sources' indexes.
    std::vector<TSourceCount> sources;
};

// One document with every place the terms occur.
struct TDocumentView {
    long long id = 0;
    std::string title;
    std::string source;
    TConcordance concordance;
    bool partly = false; // only the document's start was looked through
};

// One document's whole text.
struct TDocumentText {
    long long id = 0;
    std::string title;
    std::string source;
    std::string text;
};

// How many times a keyword occurs, left to right, each place after the one
// before, in the text of how many characters (as normalised); -1 where
// that is not known.
struct TOccurrences {
    long long occurrences = -1;
    long long characters = -1;
    long long documents = -1; // that hold it, where counted with the occurrences
};

// What the index knows of a file it has read.
struct TIndexedFile {
    std::int64_t mtimeNs = 0;
    std::int64_t size = 0;
};

class TSearchIndex {
public:
    // Opens the database in folder, creating it (empty) when there is none.
    // Throws std::runtime_error when it cannot.
    static std::unique_ptr<TSearchIndex> Open(const std::string &folder);
    ~TSearchIndex();
    TSearchIndex(const TSearchIndex &) = delete;
    TSearchIndex &operator=(const TSearchIndex &) = delete;

    // The count, and limit matches from the start'th on, each with where
    // the terms occur in the document's start.
    TSearchResult Search(const std::string &keyword, long long start = 0, std::size_t limit = 10);
    // How many times a keyword of one term occurs in the documents (not
    // known for several terms, nor for one character in an index made
    // before occurrences were kept), and the characters of their text.
    TOccurrences Occurrences(const std::string &keyword);
    // The document with that id, or nothing when there is none.
    std::optional<TDocumentView> Document(long long id, const std::string &keyword);
    // The document's whole text, or nothing when there is none.
    std::optional<TDocumentText> Text(long long id);
    // Concordance lines per listed document, and how much of a document
    // is looked through for them, and for the document view.
    static constexpr std::size_t ListedLines = 2;
    static constexpr std::size_t ListedBytes = 64 * 1024;
    static constexpr std::size_t ViewLines = 2000;
    static constexpr std::size_t ViewBytes = 2 * 1024 * 1024;
    long long DocumentCount();
    // How many characters the documents' text holds (as normalised); -1
    // where the index does not keep it.
    long long Characters();
    // The ids of every document that holds the keyword, in the index's order.
    std::vector<long long> MatchingDocuments(const std::string &keyword);
    // Each document's id and whole text, in the order of their ids, until
    // each says to stop (false); and the highest id of a document.
    void EachText(const std::function<bool(long long id, const std::string &text)> &each);
    long long LastDocumentId();
    // The folder the index is kept in.
    std::string Folder() const;

    // The files read into the index, by path.
    std::vector<std::pair<std::string, TIndexedFile>> Files();
    // Adds a document (one of a file's; its key starts with the file's path).
    void AddDocument(const TDocument &document);
    // Records a file as read, with its time and size.
    void SetFile(const std::string &path, const TIndexedFile &file);
    // Drops a file and its documents (the file's own key, and keys that
    // continue it with '#').
    void RemoveFile(const std::string &path);

    // Whether the text index is made as every index is made now, keeping
    // symbols, blanks and line breaks as characters of their own; one made
    // before is read again.
    bool KeepsEveryCharacter() const;

    // Loading many documents is faster without the text index, built once
    // afterwards from all of them.
    void DropTextIndex();
    void BuildTextIndex();

    // Writes everything to disk.
    void Flush();

private:
    // Search, or the ids of the matches alone when idsOnly is given.
    TSearchResult Find(const std::string &keyword, long long start, std::size_t limit, std::vector<long long> *idsOnly);
    struct TImpl;
    explicit TSearchIndex(std::unique_ptr<TImpl> impl);
    std::unique_ptr<TImpl> impl_;
};
