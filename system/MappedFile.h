#pragma once
// A file mapped whole into memory, read only, for as long as the object
// lives: its pages are read as they are touched and shared with every
// other reader of the file.

#include <cstddef>
#include <string>

class TMappedFile {
public:
    TMappedFile() = default;
    ~TMappedFile();
    TMappedFile(const TMappedFile &) = delete;
    TMappedFile &operator=(const TMappedFile &) = delete;
    // False where the file is missing, empty or does not map.
    bool Open(const std::string &path);
    const unsigned char *Data() const { return data_; }
    std::size_t Size() const { return size_; }

private:
    const unsigned char *data_ = nullptr;
    std::size_t size_ = 0;
};
