// The results service's readers of corpus files: text in an unknown
// encoding, manual pages, HTML pages. Whatever the bytes, each gives valid
// UTF-8 of a size in proportion to its input.
#include "FuzzCheck.h"
#include "corpus/Roff.h"
#include "corpus/TextDecoding.h"
#include "html/DocumentText.h"
#include "html/PageCharset.h"
#include "text/Utf8.h"

#include <cstdint>
#include <string>

// Input: one byte choosing the reader, then the file's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string bytes(reinterpret_cast<const char *>(data + 1), size - 1);
    switch (data[0] % 3) {
    case 0:
        if (const auto text = DecodeText(bytes)) {
            FUZZ_CHECK(IsValidUtf8(*text));
            // Three times at most: a half-width katakana byte of Shift_JIS
            // takes three bytes in UTF-8.
            FUZZ_CHECK(text->size() <= 3 * bytes.size() + 16);
        }
        break;
    case 1: {
        if (!IsValidUtf8(bytes))
            break; // manual pages reach the roff reader decoded
        std::string title;
        const std::string text = RoffText(bytes, title);
        FUZZ_CHECK(IsValidUtf8(text) && IsValidUtf8(title));
        FUZZ_CHECK(text.size() <= 2 * bytes.size() + 2);
        break;
    }
    default: {
        std::string title;
        const std::string text = html::DocumentText(html::DecodeToUtf8(bytes, {}), title);
        FUZZ_CHECK(IsValidUtf8(text) && IsValidUtf8(title));
        break;
    }
    }
    return 0;
}
