/*
 * Steps through the bytes with ICU's U8_NEXT, which yields a negative value for an ill-formed
 * sequence; empty text counts as valid.
 */
#include "text/Utf8.h"

#include <unicode/utf8.h>

bool IsValidUtf8(std::string_view text)
{
    const auto *s = reinterpret_cast<const uint8_t *>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}
