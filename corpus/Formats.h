#pragma once
// The formats a corpus file may be in, each read by a file of its own
// behind the same small interface, and the table that picks one: a new
// format is one new file and one row in DocumentReaders.cpp.

#include "corpus/ByteSource.h"
#include "corpus/Document.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <string_view>

// One entry of a file (the file itself, or a member of an archive), read
// from its start: the first bytes, which the table looks at to choose a
// reader, come first.
class TEntryStream {
public:
    TEntryStream(TByteSource &source, std::string head) : source_(source), head_(std::move(head)) {}

    // Up to size bytes; 0 at the end, -1 on a fault (Error() says what).
    long Read(char *into, std::size_t size);
    const std::string &Error() const { return source_.Error(); }
    long long FileBytesRead() const { return source_.FileBytesRead(); }
    // The first bytes, which the table looked at.
    const std::string &Head() const { return head_; }

private:
    TByteSource &source_;
    std::string head_;
    std::size_t given_ = 0;
};

struct TEntry {
    std::string path;                     // the file
    std::string key;                      // the file, or file#member for a member of an archive
    std::string name;                     // the file's or member's name, without compression extensions
    TTextSplit split = TTextSplit::Whole; // for plain text, as its source asks
};

struct TFormat {
    const char *name; // as messages name it
    // Whether this reader takes the entry, by its name and its first bytes.
    bool (*takes)(const TEntry &entry, std::string_view head);
    // Hands the entry's documents to the sink; a fault or a document
    // that cannot be read goes to the sink as a message, never as an
    // exception.
    void (*read)(TEntryStream &stream, const TEntry &entry, TDocumentSink &sink);
};

// The rows of the table, one per format file.
extern const TFormat MediaWikiDumpFormat; // FormatMediaWiki.cpp
extern const TFormat CirrusDumpFormat;    // FormatCirrus.cpp
extern const TFormat JsonLinesFormat;     // FormatJsonLines.cpp
extern const TFormat NotTextFormat;       // FormatPlainText.cpp
extern const TFormat PlainTextFormat;     // FormatPlainText.cpp

// Reads the whole entry, up to MaxDocumentBytes; false with the reason
// when it is larger or cannot be read.
bool ReadWholeEntry(TEntryStream &stream, std::string &bytes, std::string &why);

// "1 line", "2 lines": for messages.
std::string LinesCount(long long lines);

// Calls object for every line of the entry that is a JSON object, with
// its line number (from 1); blank lines are passed over. Reports to the
// sink how many lines were neither (or were taken by object as broken, by
// its returning false), and a fault that ended the entry early.
void ForEachJsonObject(TEntryStream &stream, const TEntry &entry, TDocumentSink &sink, const char *whatALineIs,
                       const std::function<bool(const nlohmann::json &value, long long number)> &object);

// Calls line for every line of the entry (without its line break); a line
// longer than MaxDocumentBytes is handed over empty with overlong set. Tells
// the sink how far the reading is as it goes. False with the reason when the
// entry cannot be read to its end (the lines before the fault have been
// handed over).
bool ForEachLine(TEntryStream &stream, TDocumentSink &sink,
                 const std::function<void(std::string &line, bool overlong)> &line, std::string &why);
