/*
 * Turns one file into indexable documents, choosing how to read it from its name before opening
 * it. ReadDocuments strips a ".gz", asks FormatOf for the format and opens a TSource, which hides
 * whether the bytes are compressed. JSON Lines are then parsed while they stream in; other formats
 * are read whole, decoded to UTF-8 and turned into a single document. Failures come back as a
 * reason in the result's skipped field.
 */
#include "tools/DocumentReaders.h"

#include "html/DocumentText.h"
#include "html/PageCharset.h"
#include "tools/Roff.h"
#include "tools/TextDecoding.h"

#include <nlohmann/json.hpp>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

enum class TFormat { Text, Html, Man, JsonLines, NotText };

std::string Lower(std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes above 0x7F would be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string FileName(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Extension(const std::string &name)
{
    // A dot in front marks a hidden file, not an extension: ".profile" has none, while "Page.HTML"
    // gives "html".
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : Lower(name.substr(dot + 1));
}

// By name: the extension after any ".gz", or a manual page's section.
TFormat FormatOf(const std::string &path, const std::string &name)
{
    // The name comes without ".gz", so "ls.1.gz" arrives as "ls.1" with extension "1". That alone
    // does not make a manual page: the path must also hold a directory or file name starting with
    // "man", otherwise the file is plain text.
    const std::string ext = Extension(name);
    if (ext == "html" || ext == "htm" || ext == "xhtml")
        return TFormat::Html;
    if (ext == "jsonl")
        return TFormat::JsonLines;
    static const char *const notText[] = {"css",  "js",    "map", "png", "jpg", "jpeg", "gif", "svg",  "ico", "pdf",
                                          "woff", "woff2", "ttf", "eot", "zip", "xz",   "bz2", "zst",  "tar", "mo",
                                          "db",   "so",    "o",   "a",   "exe", "bin",  "jar", "class"};
    for (const char *other : notText)
        if (ext == other)
            return TFormat::NotText;
    // man/man1/ls.1, man3/printf.3p: a section number, perhaps a suffix.
    if (!ext.empty() && ext[0] >= '1' && ext[0] <= '9' && path.find("/man") != std::string::npos)
        return TFormat::Man;
    return TFormat::Text;
}

// Reads through a plain or a gzip file, a block at a time.
class TSource {
public:
    // Opens either gz_ or fd_, never both; the one left at its initial value tells the destructor
    // and IsOpen that it is not in use.
    explicit TSource(const std::string &path, bool gzipped) : gzipped_(gzipped)
    {
        if (gzipped_) {
            gz_ = gzopen(path.c_str(), "rb");
        } else {
            fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd_ < 0 && errno == ELOOP) // a link to a file: read what it points at
                fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        }
    }
    ~TSource()
    {
        if (gz_)
            gzclose(gz_);
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same handle a second time.
    TSource(const TSource &) = delete;
    TSource &operator=(const TSource &) = delete;

    bool IsOpen() const { return gz_ != nullptr || fd_ >= 0; }

    // Up to size bytes; 0 at the end, -1 on an error (a broken compressed
    // stream counts as one).
    long Read(char *into, std::size_t size)
    {
        if (gzipped_) {
            // gzread takes an unsigned size and returns an int, so the request is capped at 1 MiB;
            // a short read is normal for callers.
            const int n = gzread(gz_, into, static_cast<unsigned>(std::min<std::size_t>(size, 1 << 20)));
            if (n < 0)
                return -1;
            // gzread can hand back bytes although the stream has gone bad, so the error state is
            // asked for as well. Z_BUF_ERROR is let through: a file that stops in the middle of
            // its stream yields what could be unpacked.
            int error = Z_OK;
            gzerror(gz_, &error);
            return error != Z_OK && error != Z_BUF_ERROR ? -1 : n;
        }
        for (;;) {
            const ssize_t n = ::read(fd_, into, size);
            // A signal interrupted the read before it delivered anything, so it is tried again.
            if (n < 0 && errno == EINTR)
                continue;
            return static_cast<long>(n);
        }
    }

private:
    bool gzipped_;
    gzFile gz_ = nullptr;
    int fd_ = -1;
};

// The whole file, if it is no larger than MaxFileBytes.
bool ReadWhole(TSource &source, std::string &bytes, std::string &why)
{
    char block[64 * 1024];
    for (;;) {
        const long n = source.Read(block, sizeof block);
        if (n < 0) {
            why = "cannot be read";
            return false;
        }
        if (n == 0)
            return true;
        // Checked before appending and on unpacked bytes, so a small gzip file that expands
        // enormously stops here with at most MaxFileBytes held in memory.
        if (bytes.size() + static_cast<std::size_t>(n) > MaxFileBytes) {
            why = "larger than " + std::to_string(MaxFileBytes / (1024 * 1024)) + " MB";
            return false;
        }
        bytes.append(block, static_cast<std::size_t>(n));
    }
}

// One document a line: {"title": ..., "text": ...}.
void ReadJsonLines(TSource &source, const std::string &path, TReadResult &result)
{
    // These three outlive the blocks, because a line may begin in one block and end in a later
    // one.
    std::string line;
    bool overlong = false;
    long long number = 0;
    const auto finishLine = [&] {
        // Blank and broken lines are numbered too, so a key such as "/data/a.jsonl#3" names the
        // file's third line whatever came before it.
        ++number;
        if (overlong) {
            ++result.brokenLines;
        } else if (line.find_first_not_of(" \t\r") != std::string::npos) {
            // With false as its last argument parse does not throw; bad JSON gives a discarded
            // value, which is no object and so counts as a broken line.
            const nlohmann::json value = nlohmann::json::parse(line, nullptr, false);
            const auto text = value.is_object() ? value.find("text") : value.end();
            if (!value.is_object() || text == value.end() || !text->is_string()) {
                ++result.brokenLines;
            } else {
                TIndexedDocument document;
                document.key = path + "#" + std::to_string(number);
                const auto title = value.find("title");
                // A missing title, or one that is not a string, falls back to the end of the key,
                // such as "a.jsonl#3".
                document.title =
                    title != value.end() && title->is_string() ? title->get<std::string>() : FileName(document.key);
                document.text = text->get<std::string>();
                result.documents.push_back(std::move(document));
            }
        }
        line.clear();
        overlong = false;
    };
    char block[64 * 1024];
    for (;;) {
        const long n = source.Read(block, sizeof block);
        if (n < 0) {
            // Documents from the lines before the error stay in the result beside the reason.
            result.skipped = "cannot be read";
            return;
        }
        if (n == 0)
            break;
        for (long i = 0; i < n; ++i) {
            if (block[i] == '\n') {
                finishLine();
            } else if (!overlong) {
                line += block[i];
                if (line.size() > MaxLineBytes) {
                    // The rest of the line is passed over up to its line feed, where finishLine
                    // counts it as broken and resets the flag. Memory for a line thus stays near
                    // MaxLineBytes however long it runs.
                    overlong = true;
                    line.clear();
                }
            }
        }
    }
    // The last line may have no line feed. An overlong one has been cleared, so the flag must be
    // tested too.
    if (!line.empty() || overlong)
        finishLine();
}

} // namespace

TReadResult ReadDocuments(const std::string &path)
{
    TReadResult result;
    std::string name = FileName(path);
    const bool gzipped = Extension(name) == "gz";
    // Extension lowercases, so ".GZ" is cut as well; either way it is three characters.
    if (gzipped)
        name = name.substr(0, name.size() - 3);
    const TFormat format = FormatOf(path, name);
    if (format == TFormat::NotText) {
        result.skipped = "not a text document";
        return result;
    }
    TSource source(path, gzipped);
    if (!source.IsOpen()) {
        result.skipped = std::string("cannot be opened (") + std::strerror(errno) + ")";
        return result;
    }
    if (format == TFormat::JsonLines) {
        ReadJsonLines(source, path, result);
        return result;
    }
    std::string bytes;
    // ReadWhole writes its reason straight into skipped.
    if (!ReadWhole(source, bytes, result.skipped))
        return result;
    if (bytes.empty()) {
        result.skipped = "empty";
        return result;
    }
    TIndexedDocument document;
    document.key = path;
    document.title = name;
    if (format == TFormat::Html) {
        if (bytes.find('\0') != std::string::npos) {
            result.skipped = "not text";
            return result;
        }
        document.text = html::DocumentText(html::DecodeToUtf8(bytes, {}), document.title);
        // A title left blank after DocumentText would give a result nothing to show, so the file
        // name takes its place.
        if (document.title.find_first_not_of(" \t\r\n") == std::string::npos)
            document.title = name;
    } else {
        std::optional<std::string> text = DecodeText(bytes);
        if (!text) {
            result.skipped = "not text in a Japanese or Unicode encoding";
            return result;
        }
        // rfind with position 0 tests only the start of the text. A file whose name says nothing
        // is still read as roff when it opens with a .TH request or a roff comment.
        const bool roff = format == TFormat::Man || text->rfind(".TH ", 0) == 0 || text->rfind(".\\\"", 0) == 0 ||
                          text->rfind("'\\\"", 0) == 0;
        document.text = roff ? RoffText(*text, document.title) : std::move(*text);
    }
    result.documents.push_back(std::move(document));
    return result;
}
