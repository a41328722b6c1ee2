#pragma once
// Writing a text file that appears whole or not at all: the text goes to a
// temporary file beside the target, which replaces the target only once
// everything is written and closed. Every failure is thrown as a TIOError
// with the message the user sees.

#include "system/File.h"

#include <QString>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

class TIOError : public std::runtime_error {
public:
    TIOError(int code, const std::string &message) : std::runtime_error(message), code_(code) {}
    int Code() const { return code_; }

private:
    int code_;
};

// The user's words for a failed file operation with the given errno.
QString IOErrorMessage(int error);
[[noreturn]] void ThrowIOError(int error);

class TTextFile {
public:
    explicit TTextFile(std::string path);
    ~TTextFile(); // an unfinished file is removed, the target left as it was
    TTextFile(const TTextFile &) = delete;
    TTextFile &operator=(const TTextFile &) = delete;

    // Creates the temporary file in the target's folder.
    void Rewrite();
    void Write(std::string_view text)
    {
        if (text.size() > BufferSize - used_)
            WriteSlow(text);
        else {
            std::memcpy(buffer_.get() + used_, text.data(), text.size());
            used_ += text.size();
        }
    }
    void WriteLn() { Write("\r\n"); }

    // Room for up to n bytes straight in the output buffer (n at most
    // BufferSize): fill what is needed, then Commit where the text ends.
    char *Reserve(std::size_t n)
    {
        if (n > BufferSize - used_)
            Flush();
        return buffer_.get() + used_;
    }
    void Commit(const char *end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }
    static constexpr std::size_t BufferSize = 1024 * 1024;
    // Writes out what is buffered, closes, and puts the file in place.
    void Close();

private:
    void WriteSlow(std::string_view text);
    void Flush();
    void Discard();

    std::string path_;
    std::string tempPath_;
    TFile file_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0; // bytes waiting in buffer_; only ever there while the file is open
};
