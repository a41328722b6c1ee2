#pragma once
// Kiwix ZIM files, read whole through libzim: one document per article
// (the HTML entries the file lists as its front articles; redirects
// skipped), the text as the HTML reader gives it, the entry's title as the
// title.

#include "corpus/Document.h"

#include <string>

// Whether the file starts as a ZIM file does.
bool IsZimFile(const std::string &path);

// Hands the file's articles to the sink; returns why the file could not be
// read at all, or nothing.
std::string ReadZimFile(const std::string &path, TDocumentSink &sink);
