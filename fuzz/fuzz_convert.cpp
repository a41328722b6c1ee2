#include "FuzzCheck.h"
#include "platform/CodePage932.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const std::u16string wide = cp932::ToUtf16(bytes);
    // Every byte yields at most one UTF-16 unit; nothing is invented.
    FUZZ_CHECK(wide.size() <= bytes.size());
    // Once text has passed through the code page, a second pass keeps it.
    const std::string once = cp932::FromUtf16(wide);
    FUZZ_CHECK(cp932::FromUtf16(cp932::ToUtf16(once)) == once);
    // Arbitrary bytes read as UTF-8 still encode to something sane.
    const std::string fromUtf8 = cp932::FromUtf8(bytes);
    FUZZ_CHECK(cp932::FromUtf16(cp932::ToUtf16(fromUtf8)) == fromUtf8);
    return 0;
}
