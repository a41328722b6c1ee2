#pragma once
// The service's pages: each page as text, and its answer to a request.
//
// What the pages share, handed to each as it is served: the corpus they
// read, which answers one request at a time, the words of its shards kept
// open, and what the pages say of the sources beyond their indexes.

#include "service/pages/SourceNotes.h"
#include "service/search/CorpusSearch.h"
#include "words/WordsFile.h"

#include <functional>
#include <mutex>

struct TPageContext {
    explicit TPageContext(TCorpusSearch search) : corpus(std::move(search)) {}

    TCorpusSearch corpus;
    std::mutex searching; // held while the corpus answers
    TWordsShelf words;    // the shards' words, opened once

    // What the pages say of the sources, as the notes' owner tells it now.
    TSourceNotes SourceNotes();
    void SetSourceNotes(std::function<TSourceNotes()> notes);

private:
    std::mutex notesLock_;
    std::function<TSourceNotes()> notes_;
};
