/*
 * Fills a buffer from the kernel's random source. getrandom may give fewer bytes than asked, so
 * the loop goes on behind those received.
 */
#include "system/RandomBytes.h"

#include <sys/random.h>

#include <cerrno>

bool FillRandom(void *bytes, std::size_t size)
{
    char *at = static_cast<char *>(bytes);
    for (std::size_t got = 0; got < size;) {
        const ssize_t n = ::getrandom(at + got, size - got, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}
