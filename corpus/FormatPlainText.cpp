// Files that are one document of text: plain text in any Japanese or
// Unicode encoding, Markdown and the like, HTML (its visible text), manual
// pages (roff). And files that are no text at all, known by their names.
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

void ReadText(TEntryStream &stream, const TEntry &entry, TDocumentSink &sink)
{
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
        document.text = roff ? RoffText(*text, document.title) : std::move(*text);
    }
    sink.Document(std::move(document));
}

} // namespace

const TFormat NotTextFormat{"not text", TakesNotText, SkipNotText};
const TFormat PlainTextFormat{"text", TakesText, ReadText};
