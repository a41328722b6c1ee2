/*
 * Computes a SHA-1 or SHA-256 digest over bytes given in pieces and tells it as lower-case hex.
 * The constructor opens the provider and the hash, Add feeds the hash, and Hex finishes it once. A
 * failed opening or a failed Add leaves one flag false, after which Add answers false and Hex an
 * empty string.
 */
#include "system/Digest.h"

#include "system/windows/Win32.h"

#include <bcrypt.h>

#include <string_view>
#include <vector>

// BCrypt's SHA-1 or SHA-256 provider, opened for each digest: a handful of digests a
// download, so no provider is kept between them.
struct TDigest::TState {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    // The hash works in this memory: it must stay in place, unresized, until the hash is
    // destroyed.
    std::vector<UCHAR> object;
    ULONG digestSize = 0;
    bool good = false;
};

TDigest::TDigest(TDigestKind kind) : state_(std::make_unique<TState>())
{
    TState &s = *state_;
    const bool sha256 = kind == TDigestKind::Sha256;
    s.digestSize = sha256 ? 32 : 20;
    if (::BCryptOpenAlgorithmProvider(&s.algorithm, sha256 ? BCRYPT_SHA256_ALGORITHM : BCRYPT_SHA1_ALGORITHM, nullptr,
                                      0) != 0) {
        s.algorithm = nullptr;
        return;
    }
    DWORD objectSize = 0;
    ULONG written = 0;
    if (::BCryptGetProperty(s.algorithm, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&objectSize), sizeof objectSize,
                            &written, 0) != 0)
        return;
    s.object.resize(objectSize);
    s.good = ::BCryptCreateHash(s.algorithm, &s.hash, s.object.data(), objectSize, nullptr, 0, 0) == 0;
}

TDigest::~TDigest()
{
    if (state_->hash)
        ::BCryptDestroyHash(state_->hash);
    if (state_->algorithm)
        ::BCryptCloseAlgorithmProvider(state_->algorithm, 0);
}

bool TDigest::Add(const void *bytes, std::size_t size)
{
    auto *at = static_cast<const UCHAR *>(bytes);
    while (state_->good && size > 0) {
        // BCryptHashData takes a 32-bit length: 2.5 GiB go in as 1, 1 and 0.5 GiB.
        const ULONG chunk = size > 0x40000000U ? 0x40000000U : static_cast<ULONG>(size);
        state_->good = ::BCryptHashData(state_->hash, const_cast<PUCHAR>(at), chunk, 0) == 0;
        at += chunk;
        size -= chunk;
    }
    return state_->good;
}

std::string TDigest::Hex()
{
    std::vector<UCHAR> digest(state_->digestSize);
    if (!state_->good || ::BCryptFinishHash(state_->hash, digest.data(), state_->digestSize, 0) != 0)
        return {};
    // A finished hash takes nothing more: a later Add answers false, a second Hex an empty string.
    state_->good = false;
    static constexpr std::string_view Digits = "0123456789abcdef";
    std::string hex;
    for (const UCHAR byte : digest) {
        hex += Digits[byte >> 4];
        hex += Digits[byte & 15];
    }
    return hex;
}
