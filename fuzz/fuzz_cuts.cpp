/*
 * Splits the input into a marker and a text, then holds AnsiPos, TextAfter and CutBefore to one
 * another's answers about where the marker stands.
 */
#include "FuzzCheck.h"
#include "text/CodePage932.h"
#include "text/SubString.h"

#include <cstdint>
#include <string>

// Input: one byte giving the marker's length, then marker, then text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // At most 15 bytes, fewer when the input ends sooner: a first byte of 0x23 asks for 3, but an
    // input of 3 bytes leaves 2.
    const std::size_t markerLen = std::min<std::size_t>(data[0] % 16, size - 1);
    const std::string marker(reinterpret_cast<const char *>(data + 1), markerLen);
    const std::string text(reinterpret_cast<const char *>(data + 1 + markerLen), size - 1 - markerLen);

    const std::size_t pos = cp932::AnsiPos(marker, text);
    // Positions count from 1, so 0 is free to mean no match.
    if (pos != 0) {
        FUZZ_CHECK(text.compare(pos - 1, marker.size(), marker) == 0);
        // The match starts on a character boundary.
        std::size_t b = 0;
        while (b < pos - 1)
            b += cp932::CharLength(text, b);
        FUZZ_CHECK(b == pos - 1);
    }

    const std::string after = TextAfter(marker, text);
    FUZZ_CHECK(after.size() <= text.size());
    FUZZ_CHECK(text.size() >= after.size() && text.compare(text.size() - after.size(), after.size(), after) == 0);

    std::string rest = text;
    const std::string before = CutBefore(marker, rest);
    if (pos != 0) {
        FUZZ_CHECK(before + marker + rest == text);
        FUZZ_CHECK(rest == after);
    } else {
        // Without a match nothing is cut, and TextAfter gives the whole text.
        FUZZ_CHECK(before.empty() && rest == text && after == text);
    }
    return 0;
}
