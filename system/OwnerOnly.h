#pragma once
// Files and folders only their owner may read: the service's key, the
// page that lets the user's browser in, the index. Made so whatever the
// umask the program was started with, and checked so before they are
// trusted.

#include "system/FileStatus.h"

#include <string>

// From now on every file and folder the process makes is its owner's
// alone (the umask 077), whatever mode it is made with.
void CreateOwnerOnlyFromNowOn();

// Whether the file is the effective user's and nobody else's: no
// permission for its group or for others.
bool IsOwnerOnly(const TFileStatus &status);

// The folder exists, is a folder of the effective user's and nobody
// else's (0700, made so when it was not); missing parents are made as any
// folder of the user's. Throws std::runtime_error naming what failed when
// it cannot be so.
void MakeOwnerOnlyFolder(const std::string &folder);

// Writes bytes to path, a file only the owner may read (0600), through no
// symbolic link; false when it cannot be written whole.
bool WriteOwnerOnlyFile(const std::string &path, const std::string &bytes);

// How PlaceOwnerOnlyFile went.
enum class TPlaced {
    Placed,    // path holds the bytes
    NameTaken, // another file took the name first
    NotWritten,
    NotPlaced
};
// Writes bytes whole to a new file of the owner's alone (0600) named from
// temporary (ending in XXXXXX), synced to the disk, then gives it the name
// path in one step and only where no file has it: a reader never sees
// half of it, and of two writers at once one wins. errno says why it
// failed.
TPlaced PlaceOwnerOnlyFile(std::string temporary, const std::string &path, const std::string &bytes);
