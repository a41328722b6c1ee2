#pragma once
// The executable's version-information block, with the contract of the
// three calls that read one: ask its size, copy the block into a buffer of
// that size, then query a value by its path inside the block.
//
// A block is a list of (path, value) entries, stored as bytes:
//   u32 entry count, then per entry: u16 path length, path bytes,
//   u32 value length, value bytes (all little-endian).

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using VersionEntries = std::vector<std::pair<std::string, std::string>>;

// Builds a block from its entries (the build generates the program's own).
std::string MakeVersionBlock(const VersionEntries &entries);

// The block compiled into this executable.
std::string_view OwnVersionResource();

// 0 when there is no block.
std::uint32_t GetFileVersionInfoSize(std::string_view resource);
// Copies the block into buffer (size bytes); false when it does not fit.
bool GetFileVersionInfo(std::string_view resource, std::uint32_t size, void *buffer);
// Finds the value at path; false and a zero length when it is not there.
bool VerQueryValue(const void *block, std::uint32_t blockSize, std::string_view path, const void **value,
                   std::uint32_t *length);
