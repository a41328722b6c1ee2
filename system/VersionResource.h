#pragma once
// The version resource of a program's file, as Windows keeps it: its size,
// its bytes, and a value found in them by its path (\VarFileInfo\Translation,
// \StringFileInfo\041103A4\FileVersion), the value in the code page of the
// table it is in. POSIX systems keep no such resource: there the program
// makes a block of its own (platform/VersionInfo), and this has no part.

#include <cstdint>
#include <string>

// 0 when the file has none.
std::uint32_t VersionResourceSize(const std::string &program);
bool ReadVersionResource(const std::string &program, std::uint32_t size, void *buffer);
bool FindVersionValue(const void *block, const std::string &path, const void **value, std::uint32_t *length);
