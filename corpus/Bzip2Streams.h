#pragma once
// A file of many bzip2 streams, as a multistream dump is published (a
// stream per hundred pages), decompressed on every core: the streams are
// found in the file as it is read (each begins with its own header, at a
// byte boundary), decompressed side by side and handed out in order. A
// bounded number of streams is in flight, so memory stays bounded however
// large the file.

#include <memory>
#include <string>

class TFile;

class TBzip2Streams {
public:
    // Whether the open file is bzip2 with more than one stream in its
    // first four megabytes: worth decompressing this way.
    static bool IsMultistream(const TFile &file);

    // Reads the file from its start; it stays the caller's, open while
    // this lives.
    explicit TBzip2Streams(const TFile &file);
    ~TBzip2Streams();
    TBzip2Streams(const TBzip2Streams &) = delete;
    TBzip2Streams &operator=(const TBzip2Streams &) = delete;

    // Up to size bytes of the decompressed data; 0 at the end, -1 on a
    // broken stream (Error() says which, by its byte in the file): what the
    // streams before it held has been handed out.
    long Read(char *into, std::size_t size);
    // Bytes of the file behind what has been handed out.
    long long FileBytesRead() const;
    const std::string &Error() const { return error_; }

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
    std::string error_;
};
