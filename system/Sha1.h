#pragma once
// The SHA-1 of bytes given in pieces, from the system's own cryptography:
// a download is checked against its publisher's checksum with it.

#include <cstddef>
#include <memory>
#include <string>

class TSha1 {
public:
    TSha1();
    ~TSha1();
    TSha1(const TSha1 &) = delete;
    TSha1 &operator=(const TSha1 &) = delete;
    // False once the system has failed; every later call fails too.
    bool Add(const void *bytes, std::size_t size);
    // The digest of everything added, in lower-case hex; empty when the
    // system failed. The object is spent afterwards.
    std::string Hex();

private:
    struct TState;
    std::unique_ptr<TState> state_;
};
