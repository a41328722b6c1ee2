#pragma once
// Reading one file of a corpus as the documents it holds: plain text in any
// Japanese encoding, HTML, manual pages, JSON Lines (a document a line),
// each of them possibly gzip-compressed. Whatever cannot be read is
// skipped with a reason; nothing a file holds can make the reader fail.

#include "tools/SearchIndex.h"

#include <string>
#include <vector>

// Largest file read whole (after decompression); a JSON Lines file is read
// a line at a time and may be of any size, each line up to MaxLineBytes.
constexpr std::size_t MaxFileBytes = 64 * 1024 * 1024;
constexpr std::size_t MaxLineBytes = 16 * 1024 * 1024;

struct TReadResult {
    std::vector<TIndexedDocument> documents;
    std::string skipped;       // why the file was not read; empty when it was
    long long brokenLines = 0; // JSON Lines that were no document
};

// The documents of the file at path (absolute; used as their key).
TReadResult ReadDocuments(const std::string &path);
