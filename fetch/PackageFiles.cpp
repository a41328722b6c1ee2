/*
 * Two entry points, one reading a package from disk and one from memory, each open a libarchive
 * reader and hand it to Take with a sink of three callbacks that says where the bytes go. Take
 * reads the first header to learn the outer format, then walks the tar entries directly or, for an
 * ar archive, through a second reader fed from the data member. TTaking carries the found flags,
 * the running byte total and the error through the whole walk. Readers only move forward, so an
 * entry's data has to be taken before the next header is read.
 */
#include "fetch/PackageFiles.h"

#include "system/File.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

struct TArchiveDeleter {
    void operator()(archive *reader) const { archive_read_free(reader); }
};
using TArchive = std::unique_ptr<archive, TArchiveDeleter>;

constexpr std::size_t ReadBytes = 256 * 1024;

// Where the bytes of the files taken out go.
struct TFileSink {
    // Called in the order open, write for each chunk, close, one file at a time; false from any of
    // them ends the taking with the text of errno.
    std::function<bool(const std::string &name)> open;
    std::function<bool(const char *bytes, std::size_t size)> write;
    std::function<bool()> close;
};

// The filters are only offered: libarchive chooses among them by the leading bytes, so the
// package's file name plays no part. The ar format is accepted only for the outer package, which
// keeps the data member of a .deb to being a tar.
TArchive NewReader(bool package)
{
    TArchive reader(archive_read_new());
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_filter_xz(reader.get());
    archive_read_support_filter_zstd(reader.get());
    archive_read_support_filter_bzip2(reader.get());
    archive_read_support_format_tar(reader.get());
    if (package)
        archive_read_support_format_ar(reader.get());
    return reader;
}

std::string Why(archive *reader)
{
    // libarchive gives null when it has recorded no message.
    const char *what = archive_error_string(reader);
    return std::string("the package cannot be read: ") + (what ? what : "unreadable");
}

// An entry's path as the files asked for are named: without a leading
// "./" or "/".
std::string EntryPath(archive_entry *entry)
{
    const char *name = archive_entry_pathname(entry);
    std::string path = name ? name : "";
    // ".//usr/x" loses "./" here and "/" below, and so matches a request for "usr/x"; the
    // requested paths themselves are compared as given.
    while (path.rfind("./", 0) == 0)
        path.erase(0, 2);
    while (!path.empty() && path.front() == '/')
        path.erase(0, 1);
    return path;
}

struct TTaking {
    const std::vector<std::string> *files = nullptr;
    // Runs parallel to files, one flag for each path, so files must name each path once: the
    // search stops at the first match and would leave a repeated path's second flag false.
    std::vector<bool> found;
    // Summed over all the files taken, not counted anew for each.
    long long written = 0;
    long long maxBytes = 0;
    const std::atomic<bool> *stop = nullptr;
    TFileSink *sink = nullptr;
    std::string error;
};

// Takes the entry just read when it is one of the files asked for; false
// once the taking cannot go on (the error says why).
bool TakeEntry(archive *reader, archive_entry *entry, TTaking &taking)
{
    const std::string path = EntryPath(entry);
    const auto asked = std::find(taking.files->begin(), taking.files->end(), path);
    if (asked == taking.files->end())
        return true;
    const auto index = static_cast<std::size_t>(asked - taking.files->begin());
    // A directory or symbolic link under a requested path is an error, not an entry to pass over.
    if (archive_entry_filetype(entry) != AE_IFREG) {
        taking.error = "the package's " + path + " is not a file";
        return false;
    }
    if (taking.found[index]) {
        taking.error = "the package holds " + path + " twice";
        return false;
    }
    taking.found[index] = true;
    const auto cannotWrite = [&taking] {
        taking.error = std::string("the file cannot be written: ") + std::strerror(errno);
        return false;
    };
    // Without a '/' rfind gives npos, and npos + 1 is 0, so the whole path is the name.
    if (!taking.sink->open(path.substr(path.rfind('/') + 1)))
        return cannotWrite();
    std::vector<char> buffer(ReadBytes);
    for (;;) {
        if (taking.stop->load()) {
            taking.error = "stopped";
            return false;
        }
        const la_ssize_t n = archive_read_data(reader, buffer.data(), buffer.size());
        if (n == 0)
            break;
        if (n < 0) {
            taking.error = Why(reader);
            return false;
        }
        taking.written += n;
        // Tested before the chunk is written, so the sink never receives more than maxBytes. With
        // a limit of 300000 and a file of 500000 bytes, the first 262144 are written and the next
        // chunk brings the total to 500000 and is refused.
        if (taking.written > taking.maxBytes) {
            taking.error = "the package's files are larger than " + std::to_string(taking.maxBytes) + " bytes";
            return false;
        }
        if (!taking.sink->write(buffer.data(), static_cast<std::size_t>(n)))
            return cannotWrite();
    }
    return taking.sink->close() || cannotWrite();
}

// Reads the rest of a tar archive's entries, taking the files asked for.
bool TakeFromTar(archive *reader, TTaking &taking)
{
    archive_entry *entry = nullptr;
    for (;;) {
        if (taking.stop->load()) {
            taking.error = "stopped";
            return false;
        }
        const int status = archive_read_next_header(reader, &entry);
        // The end is no proof that everything was found; Take checks the flags afterwards.
        if (status == ARCHIVE_EOF)
            return true;
        // After a warning the entry is still usable; other statuses end the reading.
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
            taking.error = Why(reader);
            return false;
        }
        if (!TakeEntry(reader, entry, taking))
            return false;
    }
}

// The data.tar.* member of a .deb, read as the outer archive hands it on.
struct TMember {
    archive *outer = nullptr;
    std::vector<char> buffer = std::vector<char>(ReadBytes);
};

// Lets the inner reader pull its input from the outer one: 0 at the member's end ends the inner
// archive, and a negative result is passed on as a read error. The buffer is reused, so a block
// holds only until the next call.
la_ssize_t ReadMember(archive *, void *user, const void **bytes)
{
    auto &member = *static_cast<TMember *>(user);
    *bytes = member.buffer.data();
    return archive_read_data(member.outer, member.buffer.data(), member.buffer.size());
}

// Reads the package opened in outer: a .deb's data archive, or the tar
// archive itself; every file asked for must be found.
std::string Take(archive *outer, const std::vector<std::string> &files, long long maxBytes,
                 const std::atomic<bool> &stop, TFileSink &sink)
{
    TTaking taking;
    taking.files = &files;
    taking.found.assign(files.size(), false);
    taking.maxBytes = maxBytes;
    taking.stop = &stop;
    taking.sink = &sink;
    archive_entry *entry = nullptr;
    int status = archive_read_next_header(outer, &entry);
    if (status == ARCHIVE_EOF)
        return "the package is empty";
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
        return Why(outer);
    // Known only once a header has been read. The mask drops the variant bits, so GNU and BSD ar
    // archives both match.
    const int format = archive_format(outer) & ARCHIVE_FORMAT_BASE_MASK;
    if (format == ARCHIVE_FORMAT_AR) {
        // A Debian package: its files are in its one data.tar.* member.
        bool data = false;
        // Goes on after the data member has been read, so that a second one is noticed.
        for (; status == ARCHIVE_OK || status == ARCHIVE_WARN; status = archive_read_next_header(outer, &entry)) {
            if (EntryPath(entry).rfind("data.tar", 0) != 0)
                continue;
            if (data)
                return "the package holds two data archives";
            data = true;
            TMember member;
            member.outer = outer;
            // Declared after member, so it is freed before the buffer it reads from.
            const TArchive inner = NewReader(false);
            if (archive_read_open(inner.get(), &member, nullptr, ReadMember, nullptr) != ARCHIVE_OK)
                return Why(inner.get());
            if (!TakeFromTar(inner.get(), taking))
                return taking.error;
        }
        if (status != ARCHIVE_EOF)
            return Why(outer);
        if (!data)
            return "the package holds no data archive";
    } else if (!TakeEntry(outer, entry, taking) || !TakeFromTar(outer, taking)) {
        // The first header was already consumed to learn the format, so that entry is taken by
        // itself before the loop reads on.
        return taking.error;
    }
    for (std::size_t i = 0; i < files.size(); ++i)
        if (!taking.found[i])
            return "the package holds no " + files[i];
    return {};
}

} // namespace

std::string UnpackPackageFiles(const std::string &package, const std::vector<std::string> &files,
                               const std::string &folder, long long maxBytes, const std::atomic<bool> &stop)
{
    // Declared before the reader that keeps a pointer to it, and so outlives it.
    struct TSource {
        TFile file;
        std::vector<char> buffer = std::vector<char>(ReadBytes);
    } source{TFile::Open(package, TFile::ReadOnly)};
    if (!source.file.IsOpen())
        return std::string("the package cannot be opened: ") + std::strerror(errno);
    const TArchive outer = NewReader(true);
    const auto read = [](archive *, void *user, const void **bytes) -> la_ssize_t {
        auto &from = *static_cast<TSource *>(user);
        *bytes = from.buffer.data();
        const long long n = from.file.Read(from.buffer.data(), from.buffer.size());
        return static_cast<la_ssize_t>(n);
    };
    if (archive_read_open(outer.get(), &source, nullptr, read, nullptr) != ARCHIVE_OK)
        return Why(outer.get());
    TFile out;
    TFileSink sink;
    sink.open = [&](const std::string &name) {
        out = TFile::Open(folder + "/" + name, TFile::WriteOnly | TFile::Create | TFile::Truncate);
        return out.IsOpen();
    };
    sink.write = [&](const char *bytes, std::size_t size) { return out.WriteAll(bytes, size); };
    sink.close = [&] {
        const bool synced = out.Sync();
        // Close comes first in the condition so that it runs even when Sync failed.
        return out.Close() && synced;
    };
    return Take(outer.get(), files, maxBytes, stop, sink);
}

std::map<std::string, std::string> PackageFilesInMemory(std::string_view package, const std::vector<std::string> &files,
                                                        long long maxBytes, std::string &error)
{
    std::map<std::string, std::string> taken;
    const TArchive outer = NewReader(true);
    if (archive_read_open_memory(outer.get(), package.data(), package.size()) != ARCHIVE_OK) {
        error = Why(outer.get());
        return taken;
    }
    std::string *into = nullptr;
    TFileSink sink;
    sink.open = [&](const std::string &name) {
        // References to a std::map's values stay valid as others are added, so the pointer holds
        // while chunks are appended.
        into = &taken[name];
        into->clear();
        return true;
    };
    sink.write = [&](const char *bytes, std::size_t size) {
        into->append(bytes, size);
        return true;
    };
    sink.close = [] { return true; };
    // Take needs a flag to poll; this one stays false, so a reading from memory runs to its end or
    // an error.
    const std::atomic<bool> never{false};
    error = Take(outer.get(), files, maxBytes, never, sink);
    return taken;
}
