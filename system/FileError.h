#pragma once
// What kind of failure a file operation's error is, for the words the
// user is shown: the words are the program's, the kinds the system's.

enum class TFileErrorKind {
    Denied,   // no right to the file or its folder, or a read-only disk
    DiskFull, // no room left (the disk, the user's quota, the largest file)
    Other
};

// The error the last failed file call of the room left, as the system
// numbers its errors: errno on POSIX systems, the Windows error code (5
// for access denied, 112 for a full disk) on Windows.
int LastFileError();
// The kind of such an error.
TFileErrorKind FileErrorKind(int error);
