#pragma once
// Fetching a corpus's file over HTTP(S) with libcurl: into a ".part" file
// beside where it is to be, with what is expected of it (address, size,
// checksum) kept beside that, so that a fetch stopped, cut off or killed
// goes on from the bytes on disk; retried with growing pauses on network
// faults; checked (size, SHA-1 or SHA-256) before it takes its name, and discarded
// when it is not what was expected. TLS is verified; a redirect never
// leaves http(s), nor https for plain http.

#include <atomic>
#include <functional>
#include <string>

struct TDownloadOptions {
    std::string userAgent;     // names the program and its version
    std::string trustedCaFile; // certificates trusted besides the system's (empty: the system's only)
    int attempts = 8;          // on network faults, each from the bytes on disk
    int firstPauseMs = 1000;   // before the second attempt; doubling, at most a minute
    int stallSeconds = 60;     // no byte for this long is a network fault
};

struct TDownloadTarget {
    std::string url;
    std::string path;   // where the whole, checked file is to be
    long long size = 0; // its size, when known
    std::string sha1;   // its SHA-1 in lower-case hex, when known
    // Of a file of a size not known before, the most it may be (0: no
    // bound): a server that sends more is refused and the bytes discarded.
    long long maxSize = 0;
    std::string sha256 = {}; // its SHA-256 in lower-case hex, when known (checked in place of SHA-1)
};

struct TDownloadProgress {
    long long bytes = 0;       // of the file, on disk
    long long total = 0;       // the file's size, or 0 while unknown
    double bytesPerSecond = 0; // over the last seconds
    bool verifying = false;    // the file is whole and its checksum is being worked out
};

struct TDownloadResult {
    bool done = false;      // the file is at target.path, whole and checked
    bool stopped = false;   // stopped as asked: the bytes on disk are kept
    std::string error;      // why not, in words
    long long received = 0; // bytes that came over the network in this call
    long httpStatus = 0;    // the last answer's status, or 0 when none came
};

using TProgressSink = std::function<void(const TDownloadProgress &)>;

TDownloadResult Download(const TDownloadTarget &target, const TDownloadOptions &options, const TProgressSink &progress,
                         const std::atomic<bool> &stop);

// A small document (a dump's status, a folder's listing) into memory: at
// most maxBytes, or an error in words.
struct TSmallFetch {
    std::string body;
    std::string error;
};
TSmallFetch FetchSmall(const std::string &url, const TDownloadOptions &options, long long maxBytes);

// The SHA-1 of a file in lower-case hex, empty when it cannot be read or
// stop was asked for.
std::string FileSha1(const std::string &path, const std::atomic<bool> &stop);
// Its SHA-256 alike.
std::string FileSha256(const std::string &path, const std::atomic<bool> &stop);

// A size in the unit that fits it: 3.2 GB, 420 MB, 4.5 MB, 12 KB, 800 bytes.
std::string SizeInWords(long long bytes);

// Why a folder has no room for so many more bytes (with what it has), or
// empty when it has.
std::string NoRoomFor(const std::string &folder, long long bytes);

// The file beside target.path that holds its bytes until it is whole, and
// the one that says what they are to be.
std::string PartPath(const std::string &path);
std::string PartAboutPath(const std::string &path);
