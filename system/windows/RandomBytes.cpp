/*
 * Fills a buffer from the system's preferred random generator, looping because one call takes only
 * a 32-bit length.
 */
#include "system/RandomBytes.h"

#include "system/windows/Win32.h"

#include <bcrypt.h>

#include <cerrno>

bool FillRandom(void *bytes, std::size_t size)
{
    auto *at = static_cast<unsigned char *>(bytes);
    while (size > 0) {
        const ULONG chunk = size > 0x10000000U ? 0x10000000U : static_cast<ULONG>(size);
        if (::BCryptGenRandom(nullptr, at, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
            // Chunks filled before the failure stay in the buffer.
            errno = EIO;
            return false;
        }
        at += chunk;
        size -= chunk;
    }
    return true;
}
