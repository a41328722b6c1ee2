#include "system/MappedFile.h"

#include "system/windows/Win32.h"

TMappedFile::~TMappedFile()
{
    if (data_)
        ::UnmapViewOfFile(const_cast<unsigned char *>(data_));
}

bool TMappedFile::Open(const std::string &path)
{
    // Shared with writers and with a rename over it, as a POSIX mapping
    // is: an index put in place while it is read keeps this one whole.
    const HANDLE file =
        ::CreateFileW(FileName(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return FailWith(::GetLastError());
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(file, &size) && size.QuadPart > 0) {
        const HANDLE mapping = ::CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (mapping) {
            void *view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
            if (view) {
                data_ = static_cast<const unsigned char *>(view);
                size_ = static_cast<std::size_t>(size.QuadPart);
            }
            // The view keeps the mapping, and the mapping the file.
            ::CloseHandle(mapping);
        }
    }
    ::CloseHandle(file);
    return data_ != nullptr;
}
