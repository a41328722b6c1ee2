#pragma once
// A document of a corpus as the readers hand it over, and where they hand
// it: one at a time, so that a file of any size is read in bounded memory.

#include <functional>
#include <string>
#include <string_view>

struct TDocument {
    std::string key; // unique: the file, with "#…" for one of the documents a file holds
    std::string title;
    std::string text; // UTF-8, what a reader of the document sees
};

// Largest document (after decompression and before its text is taken
// out); a larger one is skipped with a message. A file may hold any number
// of documents.
inline constexpr std::size_t MaxDocumentBytes = 64 * 1024 * 1024;

// How a file of plain text is made documents: whole, one per block of lines
// between blank lines, or one per line. Nothing in the text says which (a
// web-text corpus is one file of many documents), so its source does.
enum class TTextSplit { Whole, Paragraph, Line };

// The split's name as a user gives it and the index keeps it: "whole",
// "paragraph", "line".
inline const char *TextSplitName(TTextSplit split)
{
    return split == TTextSplit::Paragraph ? "paragraph" : split == TTextSplit::Line ? "line" : "whole";
}

inline bool ParseTextSplit(std::string_view name, TTextSplit &split)
{
    for (const TTextSplit known : {TTextSplit::Whole, TTextSplit::Paragraph, TTextSplit::Line})
        if (name == TextSplitName(known)) {
            split = known;
            return true;
        }
    return false;
}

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
