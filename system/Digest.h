#pragma once
// The digest of bytes given in pieces, from the system's own cryptography:
// a download is checked against its publisher's checksum with it (SHA-1
// for a wiki's dumps, SHA-256 for a Debian package).

#include <cstddef>
#include <memory>
#include <string>

enum class TDigestKind { Sha1, Sha256 };

class TDigest {
public:
    explicit TDigest(TDigestKind kind);
    ~TDigest();
    TDigest(const TDigest &) = delete;
    TDigest &operator=(const TDigest &) = delete;
    // False once the system has failed; every later call fails too.
    bool Add(const void *bytes, std::size_t size);
    // The digest of everything added, in lower-case hex; empty when the
    // system failed. The object is spent afterwards.
    std::string Hex();

private:
    struct TState;
    std::unique_ptr<TState> state_;
};
