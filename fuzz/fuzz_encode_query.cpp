/*
 * Runs the input through EncodeQuery and walks the result byte by byte, for a keyword must stay
 * one value inside a query string.
 */
#include "FuzzCheck.h"
#include "text/SubHTML.h"

#include <cctype>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string keyword(reinterpret_cast<const char *>(data), size);
    const std::string out = EncodeQuery(keyword);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        FUZZ_CHECK(c != '&' && c != '#' && c != '+');
        if (c == '%') {
            // Every '%' opens an escape of two upper-case hex digits.
            FUZZ_CHECK(i + 2 < out.size());
            // The casts matter: these functions are undefined for a negative char.
            FUZZ_CHECK(std::isxdigit(static_cast<unsigned char>(out[i + 1])) &&
                       std::isxdigit(static_cast<unsigned char>(out[i + 2])));
            FUZZ_CHECK(!std::islower(static_cast<unsigned char>(out[i + 1])) &&
                       !std::islower(static_cast<unsigned char>(out[i + 2])));
            // With the loop's own step this passes the whole escape: from %41 at 0 to 3.
            i += 2;
        }
    }
    // Escapes only ever add bytes.
    FUZZ_CHECK(out.size() >= keyword.size());
    return 0;
}
