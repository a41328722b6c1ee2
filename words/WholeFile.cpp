/*
 * Gathers writes in memory, sends them to a temporary file about a mebibyte at a time, and renames
 * that file over the target once it is synced and closed.
 */
#include "words/WholeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

std::runtime_error WriteFailed(const std::string &what, const std::string &path)
{
    std::string why = what;
    why += " could not be written to ";
    why += path;
    why += ": ";
    why += std::strerror(errno);
    return std::runtime_error(why);
}

} // namespace

TWholeFileOut::TWholeFileOut(std::string path, std::string what)
    : path_(std::move(path)), part_(path_ + ".part"), what_(std::move(what))
{
    file_ = TFile::Open(part_, TFile::WriteOnly | TFile::Create | TFile::Truncate);
    if (!file_.IsOpen())
        throw WriteFailed(what_, part_);
}

// A file still open here was not finished, so its part is removed.
TWholeFileOut::~TWholeFileOut()
{
    if (file_.IsOpen()) {
        file_.Close();
        RemoveFile(part_);
    }
}

void TWholeFileOut::Write(const void *bytes, std::size_t size)
{
    buffer_.append(static_cast<const char *>(bytes), size);
    written_ += size;
    if (buffer_.size() >= (1 << 20))
        Flush();
}

// The count includes bytes still in the buffer: after 13 bytes, 3 zeros follow.
void TWholeFileOut::Align()
{
    static constexpr char Zeros[8] = {};
    if (written_ % 8)
        Write(Zeros, 8 - written_ % 8);
}

void TWholeFileOut::Flush()
{
    if (!file_.WriteAll(buffer_.data(), buffer_.size()))
        throw WriteFailed(what_, path_);
    buffer_.clear();
}

void TWholeFileOut::Finish()
{
    Flush();
    if (!file_.Sync() || !file_.Close()) {
        // Kept aside because the clean-up may change errno, from which WriteFailed takes its
        // reason.
        const int why = errno;
        file_ = TFile();
        RemoveFile(part_);
        errno = why;
        throw WriteFailed(what_, path_);
    }
    if (!RenameOver(part_, path_)) {
        // Made before the part is removed, for the same reason.
        const std::runtime_error failed = WriteFailed(what_, path_);
        RemoveFile(part_);
        throw failed;
    }
}
