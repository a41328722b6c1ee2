#pragma once
// The SHA-1 of bytes in lower-case hex, as dumps publish it: what a test
// server announces, worked out apart from the code under test.

#include <openssl/evp.h>

#include <string>

namespace fixture {

inline std::string Sha1Hex(const std::string &bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha1(), nullptr);
    static constexpr char Hex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += Hex[digest[i] >> 4];
        hex += Hex[digest[i] & 15];
    }
    return hex;
}

} // namespace fixture
