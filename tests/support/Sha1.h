#pragma once
// The SHA-1 of bytes in lower-case hex, as dumps publish it (and the
// SHA-256, as Debian publishes its packages'): what a test server
// announces, worked out apart from the code under test.

#include <openssl/evp.h>

#include <string>

namespace fixture {

inline std::string DigestHex(const std::string &bytes, const EVP_MD *kind)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, kind, nullptr);
    static constexpr char Hex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += Hex[digest[i] >> 4];
        hex += Hex[digest[i] & 15];
    }
    return hex;
}

inline std::string Sha1Hex(const std::string &bytes)
{
    return DigestHex(bytes, EVP_sha1());
}

inline std::string Sha256Hex(const std::string &bytes)
{
    return DigestHex(bytes, EVP_sha256());
}

} // namespace fixture
