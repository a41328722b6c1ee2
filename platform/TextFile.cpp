#include "platform/TextFile.h"

#include "system/File.h"
#include "system/FileError.h"

#include <cerrno>
#include <cstdio>

QString IOErrorMessage(int error)
{
    switch (FileErrorKind(error)) {
    case TFileErrorKind::Denied:
        return QStringLiteral("ファイルへのアクセスが拒否されました");
    case TFileErrorKind::DiskFull:
        return QStringLiteral("ディスクがいっぱいです");
    case TFileErrorKind::Other:
        break;
    }
    return QStringLiteral("I/O エラー (%1)").arg(error);
}

void ThrowIOError(int error)
{
    throw TIOError(error, IOErrorMessage(error).toStdString());
}

TTextFile::TTextFile(std::string path)
    : path_(std::move(path)), buffer_(std::make_unique_for_overwrite<char[]>(BufferSize))
{
}

TTextFile::~TTextFile()
{
    Discard();
}

void TTextFile::Rewrite()
{
    Discard();
    const auto slash = path_.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path_.substr(0, slash);
    std::string pattern = folder + "/." + path_.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
    TFile file = TFile::CreateTemporary(pattern);
    if (!file.IsOpen())
        ThrowIOError(LastFileError());
    file_ = std::move(file);
    tempPath_ = pattern;
    // A temporary file is made private; give it the permissions any new file gets.
    file_.PermitAsNewFile();
}

void TTextFile::WriteSlow(std::string_view text)
{
    Flush();
    if (text.size() <= BufferSize) {
        std::memcpy(buffer_.get(), text.data(), text.size());
        used_ = text.size();
        return;
    }
    // Larger than the whole buffer: straight to the file.
    if (!file_.WriteAll(text.data(), text.size()))
        ThrowIOError(LastFileError());
}

void TTextFile::Flush()
{
    if (!file_.IsOpen())
        ThrowIOError(EBADF);
    if (!file_.WriteAll(buffer_.get(), used_))
        ThrowIOError(LastFileError());
    used_ = 0;
}

void TTextFile::Close()
{
    Flush();
    if (!file_.Close()) {
        const int error = LastFileError();
        Discard();
        ThrowIOError(error);
    }
    if (!RenameOver(tempPath_, path_)) {
        const int error = LastFileError();
        Discard();
        ThrowIOError(error);
    }
    tempPath_.clear();
}

void TTextFile::Discard()
{
    file_ = TFile();
    if (!tempPath_.empty()) {
        RemoveFile(tempPath_);
        tempPath_.clear();
    }
    used_ = 0;
}
