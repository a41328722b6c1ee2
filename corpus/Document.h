#pragma once
// A document of a corpus as the readers hand it over, and where they hand
// it: one at a time, so that a file of any size is read in bounded memory.

#include <functional>
#include <string>

struct TDocument {
    std::string key; // unique: the file, with "#…" for one of the documents a file holds
    std::string title;
    std::string text; // UTF-8, what a reader of the document sees
};

// Largest document (after decompression and before its text is taken
// out); a larger one is skipped with a message. A file may hold any number
// of documents.
inline constexpr std::size_t MaxDocumentBytes = 64 * 1024 * 1024;

class TDocumentSink {
public:
    virtual ~TDocumentSink() = default;
    // A document read.
    virtual void Document(TDocument &&document) = 0;
    // Something passed over, and why: a document, part of a file, or the
    // rest of a file after a fault.
    virtual void Skipped(const std::string &what, const std::string &why) = 0;
    // How much of the file (as stored, compressed or not) has been read.
    virtual void Progress(long long bytesRead) { (void)bytesRead; }
};

// A sink made of functions, for callers that need no class of their own.
class TDocumentCollector : public TDocumentSink {
public:
    std::function<void(TDocument &&)> document = [](TDocument &&) {};
    std::function<void(const std::string &, const std::string &)> skipped = [](const std::string &,
                                                                               const std::string &) {};
    std::function<void(long long)> progress = [](long long) {};

    void Document(TDocument &&d) override { document(std::move(d)); }
    void Skipped(const std::string &what, const std::string &why) override { skipped(what, why); }
    void Progress(long long bytesRead) override { progress(bytesRead); }
};
