/*
 * Computes a SHA-256 or SHA-1 digest with OpenSSL, fed piece by piece through Add and ended once
 * by Hex. The flag good carries a failure from any step onwards, so checking Hex for an empty
 * result is enough.
 */
#include "system/Digest.h"

#include <openssl/evp.h>

#include <string_view>

struct TDigest::TState {
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> context{EVP_MD_CTX_new(), EVP_MD_CTX_free};
    bool good = false;
};

TDigest::TDigest(TDigestKind kind) : state_(std::make_unique<TState>())
{
    const EVP_MD *digest = kind == TDigestKind::Sha256 ? EVP_sha256() : EVP_sha1();
    state_->good = state_->context && EVP_DigestInit_ex(state_->context.get(), digest, nullptr) == 1;
}

TDigest::~TDigest() = default;

bool TDigest::Add(const void *bytes, std::size_t size)
{
    state_->good = state_->good && EVP_DigestUpdate(state_->context.get(), bytes, size) == 1;
    return state_->good;
}

std::string TDigest::Hex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!state_->good || EVP_DigestFinal_ex(state_->context.get(), digest, &length) != 1)
        return {};
    // The context is finished: a later Add returns false and a second Hex is empty.
    state_->good = false;
    static constexpr std::string_view Digits = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xA7 gives "a7".
        hex += Digits[digest[i] >> 4];
        hex += Digits[digest[i] & 15];
    }
    return hex;
}
