#pragma once
// The files kept beside a shard's index (its words, its lemmas' index) are
// written under a name of their own that takes the file's name only when
// whole, so that a stopped pass leaves none half written; and are read
// through a mapping, opened once and kept while each stays the same file.

#include "system/File.h"
#include "system/FileStatus.h"
#include "system/MappedFile.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

// Writes path's bytes a buffer at a time to path.part; Finish gives them
// the name. Gone with its part unless finished. Throws std::runtime_error,
// naming what is written, when it cannot.
class TWholeFileOut {
public:
    TWholeFileOut(std::string path, std::string what);
    ~TWholeFileOut();
    TWholeFileOut(const TWholeFileOut &) = delete;
    TWholeFileOut &operator=(const TWholeFileOut &) = delete;
    void Write(const void *bytes, std::size_t size);
    // Zeros up to a multiple of eight bytes, where a table of numbers goes.
    void Align();
    std::uint64_t Written() const { return written_; }
    void Finish();

private:
    void Flush();
    std::string path_;
    std::string part_;
    std::string what_;
    TFile file_;
    std::string buffer_;
    std::uint64_t written_ = 0;
};

// Files opened once each and kept while they stay the same files (inode
// and modification time) and still fit what is asked; those whose files
// are gone are let go.
template <typename T> class TKeptFiles {
public:
    // The file at path as open() makes it (none where it does not), kept;
    // opened again when the file changed or fits() says it is not the one.
    template <typename Fits, typename Open> std::shared_ptr<const T> Get(const std::string &path, Fits fits, Open open)
    {
        const std::optional<TFileStatus> status = StatusOf(path);
        if (!status)
            return nullptr;
        const long long mtimeNs = status->modifiedNs;
        const std::lock_guard<std::mutex> one(lock_);
        TKept &kept = kept_[path];
        if (!kept.file || !fits(*kept.file) || kept.inode != status->identity || kept.mtimeNs != mtimeNs) {
            kept = TKept{status->identity, mtimeNs, open()};
            for (auto it = kept_.begin(); it != kept_.end();)
                it = !Exists(it->first) ? kept_.erase(it) : std::next(it);
        }
        const auto it = kept_.find(path);
        return it == kept_.end() ? nullptr : it->second.file;
    }

private:
    struct TKept {
        unsigned long long inode = 0;
        long long mtimeNs = 0;
        std::shared_ptr<const T> file;
    };
    std::mutex lock_;
    std::unordered_map<std::string, TKept> kept_;
};
