#pragma once
// Reading one file of a corpus as the documents it holds, one at a time:
// plain text in any Japanese encoding (whole, or a document per block of
// lines), Aozora Bunko works, HTML, manual pages, JSON Lines,
// MediaWiki XML dumps, CirrusSearch dumps and Kiwix ZIM files, compressed
// with gzip, bzip2, xz or zstd or not, and zip archives of any of them.
// Nothing a file holds can make the reader fail: what cannot be read is
// passed over with a message.

#include "corpus/Document.h"

#include <string>
#include <vector>

struct TFileRead {
    std::string skipped;     // why nothing of the file was read; empty when it was
    long long documents = 0; // handed to the sink
};

// The documents of the file at path (absolute; their keys start with it);
// its plain text (or its members' in an archive) split as asked.
TFileRead ReadDocuments(const std::string &path, TDocumentSink &sink, TTextSplit split = TTextSplit::Whole);

// Every document of a file at once, messages left out: for a few small
// files (benchmarks making their keywords, tests).
std::vector<TDocument> ReadAllDocuments(const std::string &path);
