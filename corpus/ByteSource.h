#pragma once
// The bytes of a corpus file as its readers see them: decompressed
// (gzip, bzip2 with any number of streams, xz, zstd), and a zip archive as
// its members, each an entry of its own. Decompression goes through
// libarchive.

#include <memory>
#include <string>

class TByteSource {
public:
    // Opens the file; Error() says why when it cannot.
    explicit TByteSource(const std::string &path);
    ~TByteSource();
    TByteSource(const TByteSource &) = delete;
    TByteSource &operator=(const TByteSource &) = delete;

    // The next entry: the file itself (named as the file, without its
    // compression's extension) or the next member of an archive. False at
    // the end, or when the archive is broken (Error() then says so).
    bool NextEntry();
    // The entry's name: the file's name for a compressed or plain file, the
    // member's path in an archive.
    const std::string &EntryName() const { return entryName_; }
    bool InArchive() const { return inArchive_; }

    // Up to size bytes of the entry; 0 at its end, -1 on a fault (Error()
    // says what, and at which byte of the file).
    long Read(char *into, std::size_t size);

    // Bytes of the file as stored that have been read so far.
    long long FileBytesRead() const;
    const std::string &Error() const { return error_; }

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
    std::string entryName_;
    bool inArchive_ = false;
    std::string error_;
};

// A file's name without the compression's extensions (.gz, .bz2, .xz,
// .zst).
std::string WithoutCompression(const std::string &name);
