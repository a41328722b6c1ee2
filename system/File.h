#pragma once
// An open file of the system's, closed with its object: read, written,
// synced to the disk, locked. Each call that can fail says so (false, or
// -1 for a count) and leaves errno saying why, as the C library does.

#include "system/FileStatus.h"

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

class TFile {
public:
    // How Open opens; a file it creates is its owner's alone (mode 0600).
    enum TOpen : unsigned {
        ReadOnly = 0,
        WriteOnly = 1,
        ReadWrite = 2,
        Create = 4,   // made when missing
        Truncate = 8, // emptied when there
        NoFollow = 16 // a symbolic link at the path is not opened
    };

    TFile() = default;
    ~TFile();
    TFile(TFile &&other) noexcept;
    TFile &operator=(TFile &&other) noexcept;

    static TFile Open(const std::string &path, unsigned how);
    // A folder, to sync what it names.
    static TFile OpenFolder(const std::string &path);
    // A new file of a name of its own, its owner's alone: pattern ends in
    // XXXXXX, which becomes what makes the name new.
    static TFile CreateTemporary(std::string &pattern);

    bool IsOpen() const { return fd_ >= 0; }
    // The number the C library's readers take (libarchive's, for one).
    int Descriptor() const { return fd_; }

    // One read of up to size bytes: how many came, 0 at the end, -1.
    long long Read(void *bytes, std::size_t size) const;
    // The same at offset, the file's position left as it is.
    long long ReadAt(void *bytes, std::size_t size, long long offset) const;
    bool WriteAll(const void *bytes, std::size_t size) const;
    bool Resize(long long size) const;
    bool SeekTo(long long offset) const;
    // The bytes written reach the disk.
    bool Sync() const;
    std::optional<TFileStatus> Status() const;
    // The permissions a new file gets by default (0666 less the umask).
    bool PermitAsNewFile() const;
    // Its owner's alone: mode 0600.
    bool MakeOwnerOnly() const;

    enum class TLock { Held, HeldElsewhere, Failed };
    // A lock on the whole file that other processes respect; with wait,
    // waits for one held elsewhere to go. Goes with the file.
    TLock LockExclusive(bool wait) const;

    // Closes it; false (errno says why) when what was written may be lost.
    bool Close();

private:
    explicit TFile(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// A C stream on the file at path, opened as std::fopen opens it (mode "rb",
// "wb"), the path read as the program's text of it on every system; null
// (errno says why) when it cannot be.
std::FILE *OpenStream(const std::string &path, const char *mode);
// A C stream's bytes, written out of its buffer already, reach the disk.
bool SyncStream(std::FILE *stream);
// A second name for a file; fails (errno EEXIST) where the name is taken.
bool AddName(const std::string &existing, const std::string &name);
// Takes a file's name away (not a folder's).
bool RemoveFile(const std::string &path);
// Gives a file another name in one step, in place of any file that had it.
bool RenameOver(const std::string &from, const std::string &to);
// The name of the system's empty file, which reads as nothing and takes
// whatever is written to it.
const char *NullDevicePath();
