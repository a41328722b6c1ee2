// Files of text: plain text in any Japanese or Unicode encoding, Markdown
// and the like, Aozora Bunko works (as a reader of the book sees them), HTML
// (its visible text), manual pages (roff), each one document; plain text
// whose source asks for it, a document per block of lines or per line. And
// files that are no text at all, known by their names.
#include "corpus/Aozora.h"
#include "corpus/Formats.h"
#include "corpus/Roff.h"
#include "corpus/TextDecoding.h"

#include "html/DocumentText.h"
#include "html/PageCharset.h"

#include <algorithm>

namespace {

std::string Extension(const std::string &name)
{
    const auto dot = name.rfind('.');
    std::string ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

bool IsHtml(const TEntry &entry)
{
    const std::string ext = Extension(entry.name);
    return ext == "html" || ext == "htm" || ext == "xhtml";
}

// man/man1/ls.1, man3/printf.3p: a section number, perhaps a suffix.
bool IsManualPage(const TEntry &entry)
{
    const std::string ext = Extension(entry.name);
    return !ext.empty() && ext[0] >= '1' && ext[0] <= '9' && entry.key.find("/man") != std::string::npos;
}

bool TakesNotText(const TEntry &entry, std::string_view)
{
    static const char *const notText[] = {"css", "js",   "map",   "png", "jpg", "jpeg",  "gif", "svg", "ico",
                                          "pdf", "woff", "woff2", "ttf", "eot", "tar",   "mo",  "db",  "so",
                                          "o",   "a",    "exe",   "bin", "jar", "class", "zip"};
    // The index beside a multistream dump lists where its pages are.
    if (entry.name.find("-multistream-index.txt") != std::string::npos)
        return true;
    const std::string ext = Extension(entry.name);
    return std::any_of(std::begin(notText), std::end(notText), [&ext](const char *other) { return ext == other; });
}

void SkipNotText(TEntryStream &, const TEntry &entry, TDocumentSink &sink)
{
    sink.Skipped(entry.key, "not a text document");
}

bool TakesText(const TEntry &, std::string_view)
{
    return true;
}

bool IsBlankLine(std::string_view line)
{
    return line.find_first_not_of(" \t\r\f\v") == std::string_view::npos;
}

// A document per block of lines (or per line), read as the lines come: a
// file of any size in the memory of its largest block. A document is named
// by the number of its first line.
void ReadBlocks(TEntryStream &stream, const TEntry &entry, TDocumentSink &sink)
{
    const bool byLine = entry.split == TTextSplit::Line;
    std::string block;
    long long first = 0;
    long long number = 0;
    bool overlong = false;
    std::string charset;
    long long undecodable = 0;
    const auto handOver = [&] {
        std::string name(1, '#');
        name += std::to_string(first);
        if (overlong) {
            sink.Skipped(entry.key + name, "larger than " + std::to_string(MaxDocumentBytes / (1024 * 1024)) + " MB");
        } else if (!block.empty()) {
            std::optional<std::string> text = DecodeTextLike(block, charset);
            if (text) {
                TDocument document;
                document.key = entry.key + name;
                document.title = entry.name + name;
                document.text = std::move(*text);
                sink.Document(std::move(document));
            } else {
                ++undecodable;
            }
        }
        block.clear();
        first = 0;
        overlong = false;
    };
    std::string why;
    const bool whole = ForEachLine(
        stream, sink,
        [&](std::string &line, bool tooLong) {
            ++number;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!tooLong && IsBlankLine(line)) {
                handOver();
                return;
            }
            if (first == 0)
                first = number;
            if (tooLong || overlong || block.size() + line.size() + 1 > MaxDocumentBytes) {
                overlong = true;
                block.clear();
                block.shrink_to_fit();
            } else {
                if (!block.empty())
                    block += '\n';
                block += line;
            }
            if (byLine)
                handOver();
        },
        why);
    handOver();
    if (undecodable > 0)
        sink.Skipped(entry.key,
                     (byLine ? LinesCount(undecodable)
                             : std::to_string(undecodable) + (undecodable == 1 ? " block" : " blocks") + " of lines") +
                         " not in a Japanese or Unicode encoding");
    if (!whole)
        sink.Skipped(entry.key, why);
}

// Text split as its source asks, unless it is of a kind that is one
// document by nature (a page, a manual page) or in UTF-16, whose line
// breaks are no single bytes.
bool SplitsIntoBlocks(TEntryStream &stream, const TEntry &entry)
{
    const std::string &head = stream.Head();
    const bool utf16 = head.rfind("\xFF\xFE", 0) == 0 || head.rfind("\xFE\xFF", 0) == 0;
    return entry.split != TTextSplit::Whole && !utf16 && !IsHtml(entry) && !IsManualPage(entry);
}

void ReadText(TEntryStream &stream, const TEntry &entry, TDocumentSink &sink)
{
    if (SplitsIntoBlocks(stream, entry))
        return ReadBlocks(stream, entry, sink);
    std::string bytes;
    std::string why;
    if (!ReadWholeEntry(stream, bytes, why))
        return sink.Skipped(entry.key, why);
    if (bytes.empty())
        return sink.Skipped(entry.key, "empty");
    TDocument document;
    document.key = entry.key;
    document.title = entry.name;
    if (IsHtml(entry)) {
        if (bytes.find('\0') != std::string::npos)
            return sink.Skipped(entry.key, "not text");
        document.text = html::DocumentText(html::DecodeToUtf8(bytes, {}), document.title);
        if (document.title.find_first_not_of(" \t\r\n") == std::string::npos)
            document.title = entry.name;
    } else {
        std::optional<std::string> text = DecodeText(bytes);
        if (!text)
            return sink.Skipped(entry.key, "not text in a Japanese or Unicode encoding");
        const bool roff = IsManualPage(entry) || text->rfind(".TH ", 0) == 0 || text->rfind(".\\\"", 0) == 0 ||
                          text->rfind("'\\\"", 0) == 0;
        std::optional<TAozoraWork> work = roff ? std::nullopt : ReadAozoraWork(*text);
        if (roff) {
            document.text = RoffText(*text, document.title);
        } else if (work) {
            document.text = std::move(work->text);
            if (!work->title.empty())
                document.title = std::move(work->title);
        } else {
            document.text = std::move(*text);
        }
        sink.Document(std::move(document));
        if (work && work->unknownCharacters > 0)
            sink.Skipped(entry.key, std::to_string(work->unknownCharacters) +
                                        " notes for a character that name no character (left out)");
        return;
    }
    sink.Document(std::move(document));
}

} // namespace

const TFormat NotTextFormat{"not text", TakesNotText, SkipNotText};
const TFormat PlainTextFormat{"text", TakesText, ReadText};
