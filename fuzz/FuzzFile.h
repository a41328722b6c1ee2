#pragma once
// The fuzzer's bytes as a file of a chosen name, for readers that open
// files by path and choose what to do by a file's name.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// Writes the bytes to name in a folder made once per fuzzer run.
inline std::string WriteFuzzFile(const char *name, const uint8_t *data, size_t size)
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/hittally-fuzz-XXXXXX";
        return std::string(::mkdtemp(pattern));
    }();
    const std::string path = folder + "/" + name;
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    return path;
}
