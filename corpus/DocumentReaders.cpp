/*
 * Turns one file into documents by offering each entry of its byte source to a table of formats,
 * the first taker reading it. The choice rests on the entry's name and its first bytes; those
 * bytes are already consumed by then, so the entry stream gives them out again before reading on
 * from the source. Documents and messages pass through a counting sink, whose tally and held-back
 * reason decide the result once the entries are done. The helpers for whole entries, lines and
 * JSON objects report a read fault as text and throw nothing for it themselves.
 */
#include "corpus/DocumentReaders.h"

#include "corpus/FormatZim.h"
#include "corpus/Formats.h"

#include <algorithm>
#include <cstring>

namespace {

// The table: the first reader that takes an entry reads it. Dumps are
// known by what they start with, JSON Lines by name, and whatever no other
// reader takes is read as one document of text.
const TFormat *const Formats[] = {&MediaWikiDumpFormat, &CirrusDumpFormat, &JsonLinesFormat, &NotTextFormat,
                                  &PlainTextFormat};

// Enough of an entry's start to tell the formats apart.
constexpr std::size_t HeadBytes = 4096;

std::string BaseName(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A sink that counts what passes through it, and keeps back why the file
// itself could not be read while nothing of it has been: the caller then
// skips the file as a whole.
class TCounting : public TDocumentSink {
public:
    TCounting(TDocumentSink &sink, std::string path) : sink_(sink), path_(std::move(path)) {}
    void Document(TDocument &&document) override
    {
        ++documents;
        sink_.Document(std::move(document));
    }
    void Skipped(const std::string &what, const std::string &why) override
    {
        // Kept even when the message is held back, so that ReadDocuments can tell whether a source
        // error has been reported already.
        lastWhy = why;
        // Only the first message keyed by the bare path, before any document, is held back.
        // Archive members have keys like path#name, so theirs go straight on.
        if (what == path_ && documents == 0 && fileWhy.empty())
            fileWhy = why;
        else
            sink_.Skipped(what, why);
    }
    void Progress(long long bytesRead) override { sink_.Progress(bytesRead); }
    long long documents = 0;
    std::string fileWhy;
    std::string lastWhy;

private:
    TDocumentSink &sink_;
    std::string path_;
};

} // namespace

// A read never spans the seam between head and source: with a head of 4096 bytes, a request for
// 65536 first returns 4096. A short count is therefore not the end; callers read on until 0 or a
// negative number.
long TEntryStream::Read(char *into, std::size_t size)
{
    if (given_ < head_.size()) {
        const std::size_t n = std::min(size, head_.size() - given_);
        std::copy_n(head_.data() + given_, n, into);
        given_ += n;
        return static_cast<long>(n);
    }
    return source_.Read(into, size);
}

// Appends to bytes, so the caller passes it empty; after false it may hold part of the entry.
bool ReadWholeEntry(TEntryStream &stream, std::string &bytes, std::string &why)
{
    char block[64 * 1024];
    for (;;) {
        const long n = stream.Read(block, sizeof block);
        if (n < 0) {
            why = stream.Error();
            return false;
        }
        if (n == 0)
            return true;
        // Tested before appending, so bytes never outgrows the limit; an entry of exactly that
        // size still passes.
        if (bytes.size() + static_cast<std::size_t>(n) > MaxDocumentBytes) {
            why = "larger than " + std::to_string(MaxDocumentBytes / (1024 * 1024)) + " MB";
            return false;
        }
        bytes.append(block, static_cast<std::size_t>(n));
    }
}

// Lines come without their '\n' but with any '\r'. After a read fault the unfinished line is
// dropped and false returned, though earlier lines have been handed over.
bool ForEachLine(TEntryStream &stream, TDocumentSink &sink,
                 const std::function<void(std::string &line, bool overlong)> &line, std::string &why)
{
    std::string current;
    bool overlong = false;
    std::vector<char> block(256 * 1024);
    for (;;) {
        const long n = stream.Read(block.data(), block.size());
        if (n < 0) {
            why = stream.Error();
            return false;
        }
        if (n == 0)
            break;
        const char *at = block.data();
        const char *end = at + n;
        while (at < end) {
            const char *newline = static_cast<const char *>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
            const char *stop = newline ? newline : end;
            if (!overlong) {
                // An overlong line gives up its memory and is skipped up to its newline, then
                // handed over once, empty and flagged, so that callers' line numbers stay right.
                if (current.size() + static_cast<std::size_t>(stop - at) > MaxDocumentBytes) {
                    overlong = true;
                    current.clear();
                    current.shrink_to_fit();
                } else {
                    current.append(at, stop);
                }
            }
            // The line goes on in the next block; current keeps its beginning.
            if (!newline)
                break;
            line(current, overlong);
            current.clear();
            overlong = false;
            at = newline + 1;
        }
        sink.Progress(stream.FileBytesRead());
    }
    // A last line without a newline still counts: "a\nb" gives two lines, "a\n" only one.
    if (!current.empty() || overlong)
        line(current, overlong);
    return true;
}

std::string LinesCount(long long lines)
{
    return std::to_string(lines) + (lines == 1 ? " line" : " lines");
}

void ForEachJsonObject(TEntryStream &stream, const TEntry &entry, TDocumentSink &sink, const char *whatALineIs,
                       const std::function<bool(const nlohmann::json &value, long long number)> &object)
{
    long long number = 0;
    long long broken = 0;
    std::string why;
    const bool whole = ForEachLine(
        stream, sink,
        [&](std::string &line, bool overlong) {
            // Counts blank and overlong lines too, so a number used in a key is the line's place
            // in the entry.
            ++number;
            if (overlong) {
                ++broken;
                return;
            }
            if (line.find_first_not_of(" \t\r") == std::string::npos)
                return;
            // With exceptions off, a line that does not parse gives a discarded value, which is no
            // object and so counts as broken.
            const nlohmann::json value = nlohmann::json::parse(line, nullptr, false);
            if (!value.is_object() || !object(value, number))
                ++broken;
        },
        why);
    if (broken > 0)
        sink.Skipped(entry.key, LinesCount(broken) + " that are no " + whatALineIs);
    if (!whole)
        sink.Skipped(entry.key, why);
}

TFileRead ReadDocuments(const std::string &path, TDocumentSink &sink, TTextSplit split)
{
    TFileRead result;
    TCounting counting(sink, path);
    // Formats that are read as whole files, by their own library.
    if (IsZimFile(path)) {
        result.skipped = ReadZimFile(path, counting);
        result.documents = counting.documents;
        return result;
    }
    TByteSource source(path);
    if (!source.Error().empty()) {
        result.skipped = source.Error();
        return result;
    }
    bool any = false;
    while (source.NextEntry()) {
        any = true;
        TEntry entry;
        entry.path = path;
        entry.key = source.InArchive() ? path + "#" + source.EntryName() : path;
        entry.name = WithoutCompression(BaseName(source.EntryName()));
        entry.split = split;
        std::string head(HeadBytes, '\0');
        std::size_t got = 0;
        // One read may return less than asked for, so it repeats until the head is full, the entry
        // ends or a fault occurs.
        while (got < head.size()) {
            const long n = source.Read(head.data() + got, head.size() - got);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        head.resize(got);
        TEntryStream stream(source, head);
        // The order matters: the plain text format takes anything, so it must stay last.
        for (const TFormat *format : Formats)
            if (format->takes(entry, head)) {
                format->read(stream, entry, counting);
                break;
            }
        counting.Progress(source.FileBytesRead());
        if (!source.Error().empty())
            break; // the rest of the file cannot be read
    }
    result.documents = counting.documents;
    // A fault the reader has not told of already (one between entries).
    if (!source.Error().empty() && counting.lastWhy != source.Error())
        counting.Skipped(path, source.Error());
    // With no documents, the held-back reason wins; without one, "empty" means that the source had
    // no entries. If documents did follow a held-back reason, it goes to the sink after all.
    if (result.documents == 0)
        result.skipped = !counting.fileWhy.empty() ? counting.fileWhy : any ? std::string() : std::string("empty");
    else if (!counting.fileWhy.empty())
        sink.Skipped(path, counting.fileWhy);
    return result;
}

// The result of ReadDocuments is dropped, so an unreadable file looks the same as one without
// documents.
std::vector<TDocument> ReadAllDocuments(const std::string &path)
{
    std::vector<TDocument> documents;
    TDocumentCollector collector;
    collector.document = [&documents](TDocument &&document) { documents.push_back(std::move(document)); };
    ReadDocuments(path, collector);
    return documents;
}
