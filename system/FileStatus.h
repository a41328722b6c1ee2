#pragma once
// What the system says of a file without opening it: its kind, size,
// time, identity, owner and permissions, and whether the program may read
// it.

#include "system/CurrentUser.h"

#include <optional>
#include <string>

struct TFileStatus {
    bool regular = false;
    bool folder = false;
    bool link = false;
    long long size = 0;
    long long bytesOnDisk = 0; // what its blocks take
    long long modifiedSeconds = 0;
    long long modifiedNs = 0;        // since the epoch, in nanoseconds
    unsigned long long identity = 0; // the same file has the same, while it is there
    unsigned long long device = 0;
    TUserId owner{};
    unsigned permissions = 0; // as the system's mode bits (0644, 0600)
};

// The file at path, a link followed to what it names.
std::optional<TFileStatus> StatusOf(const std::string &path);
// The same, of a link itself.
std::optional<TFileStatus> LinkStatusOf(const std::string &path);
// Whether anything is at path.
bool Exists(const std::string &path);
// Whether the program may read it, and list it when it is a folder.
bool MayRead(const std::string &path, bool folder);
