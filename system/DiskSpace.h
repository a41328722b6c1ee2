#pragma once
// Room left on a disk, for what is about to be written there.

#include <string>

// Bytes the program may still write on the disk that holds path; -1 when
// the system cannot tell.
long long FreeBytes(const std::string &path);
