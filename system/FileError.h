#pragma once
// What kind of failure a file operation's error is, for the words the
// user is shown: the words are the program's, the kinds the system's.

enum class TFileErrorKind {
    Denied,   // no right to the file or its folder, or a read-only disk
    DiskFull, // no room left (the disk, the user's quota, the largest file)
    Other
};

// The kind of the error errno gave.
TFileErrorKind FileErrorKind(int error);
