#pragma once
// Some files taken out of a package fetched from the catalogue: a Debian
// package (.deb, an ar archive whose data.tar.* holds the files) or a tar
// archive, compressed or not. Read once from its start, whatever the
// server sent: a file asked for is taken only where it is a regular file
// of the package under exactly that path, each once, and no more bytes are
// written than allowed.

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Takes files (paths inside the package, "var/lib/mecab/dic/unidic/sys.dic")
// out of the package file into folder, each under its last name; at most
// maxBytes written in all. Returns why not every one of them is there, or
// empty. What was written is left for the caller to keep or remove.
std::string UnpackPackageFiles(const std::string &package, const std::vector<std::string> &files,
                               const std::string &folder, long long maxBytes, const std::atomic<bool> &stop);

// The same from a package's bytes in memory, each file's bytes by its last
// name; error says why not every one was found (and then the map may hold
// some of them).
std::map<std::string, std::string> PackageFilesInMemory(std::string_view package, const std::vector<std::string> &files,
                                                        long long maxBytes, std::string &error);
