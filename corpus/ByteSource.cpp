#include "corpus/ByteSource.h"

#include "corpus/Bzip2Streams.h"

#include <archive.h>
#include <archive_entry.h>

#include "system/File.h"
#include "system/PathText.h"

#include <algorithm>
#include <cctype>

struct TByteSource::TImpl {
    std::unique_ptr<TBzip2Streams> streams; // a multistream file, decompressed on every core
    archive *reader = nullptr;
    TFile file;
    bool started = false;

    ~TImpl()
    {
        streams.reset();
        if (reader)
            archive_read_free(reader);
    }
};

namespace {

std::string Lower(std::string text)
{
    // tolower is defined for the values of unsigned char; a plain char from a UTF-8 name may be
    // negative.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A file's name without its folders, at whichever separator the system
// has (C:\資料\a.txt is a.txt on Windows).
std::string BaseName(const std::string &path)
{
    return PathText(PathOf(path).filename());
}

// What libarchive says went wrong, and where in the file.
std::string BrokenAt(archive *reader)
{
    const char *what = archive_error_string(reader);
    return "broken at byte " + std::to_string(archive_filter_bytes(reader, -1)) + ": " + (what ? what : "unreadable");
}

} // namespace

std::string WithoutCompression(const std::string &name)
{
    std::string out = name;
    // Passes repeat until one strips nothing, so nested extensions go in whatever order they come:
    // "a.gz.bz2" loses .bz2 in the first pass and .gz in the second. A name that is just an
    // extension, such as ".gz", is kept.
    for (bool again = true; again;) {
        again = false;
        for (const char *suffix : {".gz", ".bz2", ".xz", ".zst", ".zstd"}) {
            const std::string s = suffix;
            if (out.size() > s.size() && Lower(out.substr(out.size() - s.size())) == s) {
                out.resize(out.size() - s.size());
                again = true;
            }
        }
    }
    return out;
}

TByteSource::TByteSource(const std::string &path) : impl_(std::make_unique<TImpl>())
{
    impl_->file = TFile::Open(path, TFile::ReadOnly);
    if (!impl_->file.IsOpen()) {
        error_ = "cannot be opened";
        return;
    }
    if (const std::optional<TFileStatus> st = impl_->file.Status(); st && st->regular && st->size == 0) {
        error_ = "empty";
        return;
    }
    entryName_ = WithoutCompression(BaseName(path));
    if (TBzip2Streams::IsMultistream(impl_->file)) {
        impl_->streams = std::make_unique<TBzip2Streams>(impl_->file);
        return;
    }
    impl_->reader = archive_read_new();
    archive_read_support_filter_gzip(impl_->reader);
    archive_read_support_filter_bzip2(impl_->reader);
    archive_read_support_filter_xz(impl_->reader);
    archive_read_support_filter_zstd(impl_->reader);
    archive_read_support_format_zip(impl_->reader);
    // Entry names a zip does not say the charset of are read as the system
    // room says: as they are on POSIX systems, as UTF-8 (what zips made on
    // Linux hold) on Windows, which would read them in its OEM code page.
    if (const char *charset = UnsaidNameCharset())
        archive_read_set_format_option(impl_->reader, "zip", "hdrcharset", charset);
    // Anything else is one stream of bytes: the file itself.
    archive_read_support_format_raw(impl_->reader);
    if (archive_read_open_fd(impl_->reader, impl_->file.Descriptor(), 256 * 1024) != ARCHIVE_OK) {
        error_ = std::string("cannot be read: ") +
                 (archive_error_string(impl_->reader) ? archive_error_string(impl_->reader) : "");
        archive_read_free(impl_->reader);
        impl_->reader = nullptr;
    }
}

TByteSource::~TByteSource() = default;

bool TByteSource::NextEntry()
{
    if (impl_->streams) {
        const bool first = !impl_->started;
        impl_->started = true;
        return first;
    }
    if (!impl_->reader)
        return false;
    for (;;) {
        archive_entry *entry = nullptr;
        const int status = archive_read_next_header(impl_->reader, &entry);
        if (status == ARCHIVE_EOF)
            return false;
        if (status < ARCHIVE_WARN) {
            // An empty file has no raw entry either: that is no fault.
            if (!impl_->started && archive_filter_bytes(impl_->reader, -1) == 0)
                return false;
            error_ = BrokenAt(impl_->reader);
            return false;
        }
        const bool first = !impl_->started;
        impl_->started = true;
        inArchive_ = archive_format(impl_->reader) != ARCHIVE_FORMAT_RAW;
        if (!inArchive_)
            return first; // the file itself, under its own name

        if (archive_entry_filetype(entry) != AE_IFREG)
            continue;
        // As UTF-8 where libarchive can tell it, as the system keeps it
        // (Windows: UTF-16), or as the bytes the zip holds.
        const char *name = archive_entry_pathname_utf8(entry);
        entryName_ = name ? name : "";
        if (entryName_.empty())
            entryName_ = WideNameText(archive_entry_pathname_w(entry));
        if (entryName_.empty() && archive_entry_pathname(entry))
            entryName_ = archive_entry_pathname(entry);
        return true;
    }
}

long TByteSource::Read(char *into, std::size_t size)
{
    if (impl_->streams) {
        const long n = impl_->streams->Read(into, size);
        if (n < 0)
            error_ = impl_->streams->Error();
        return n;
    }
    if (!impl_->reader)
        return -1;
    const la_ssize_t n = archive_read_data(impl_->reader, into, size);
    if (n < 0) {
        error_ = BrokenAt(impl_->reader);
        return -1;
    }
    return static_cast<long>(n);
}

long long TByteSource::FileBytesRead() const
{
    if (impl_->streams)
        return impl_->streams->FileBytesRead();
    // Filter -1 is the one nearest the file, so the count is of compressed bytes.
    return impl_->reader ? archive_filter_bytes(impl_->reader, -1) : 0;
}
