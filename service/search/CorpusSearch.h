#pragma once
// What the service's pages read of the corpus, built in one place.
//
// Each question a page asks of the corpus, as functions a test can give
// its own answers to. The service answers from the served index (SearchIn
// in ServedIndex.h builds it), and so does every test that serves a real
// index.

#include "index/IndexSet.h"
#include "index/SearchIndex.h"
#include "words/DocumentWords.h"
#include "words/LemmaCount.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// What the pages answer from.
struct TCorpusSearch {
    // The count and the matches from the start'th on.
    std::function<TSearchResult(const std::string &keyword, long long start)> search;
    // A document with the places the keyword's terms occur; none for an id
    // that leads nowhere.
    std::function<std::optional<TDocumentView>(long long id, const std::string &keyword)> document;
    // Adds to a result how many times the keyword occurs; none where that
    // is not counted.
    std::function<void(const std::string &keyword, TSearchResult &result)> occurrences;
    // The count and limit matches from the start'th on; none where search
    // (ten at a time) does for it.
    std::function<TSearchResult(const std::string &keyword, long long start, std::size_t limit)> listing;
    // The count and the occurrences, no document listed; none where search
    // and occurrences do for it.
    std::function<TSearchResult(const std::string &keyword)> counts;
    // A document's whole text; none where the document view's lines do
    // for it.
    std::function<std::optional<TDocumentText>(long long id)> text;
    // The documents that hold a keyword, shard by shard; none where what
    // surrounds a keyword is not counted.
    std::function<std::vector<TShardMatches>(const std::string &keyword)> matches;
    // The context words of each place a keyword occurs in a document, in
    // order; none where they are not known.
    std::function<std::optional<std::vector<TLineContext>>(long long id, const std::string &keyword)> contexts;
    // The keyword counted by lemma; none where counts are by string alone.
    std::function<TLemmaCounter::TAnswer(const std::string &keyword)> lemmas;
    // The sources with their documents and characters, nothing counted;
    // none where a string count gives them.
    std::function<TSearchResult()> sizes;
    // Whether the dictionary the words are cut with is there now
    // (installed, or fetched since); none where it never is.
    std::function<bool()> dictionary = {};
};

// A keyword's count and occurrences, no document listed, from whichever
// of them the corpus answers.
TSearchResult CountsOf(const TCorpusSearch &corpus, const std::string &keyword);

// What a count by lemma is put in: the sources and their sizes, or, where
// the keyword was counted as a string, that count (with its occurrences
// where asked).
TSearchResult LemmaFrame(const TCorpusSearch &corpus, const std::string &keyword, const TLemmaCounter::TAnswer &answer,
                         bool occurrences);
