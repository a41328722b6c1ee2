#include "FuzzCheck.h"
#include "IcuCodePage.h"
#include "text/CodePage932.h"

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

    // Text markup may keep as its bytes converts back to them, and holds no
    // control character but tab and line breaks, nothing undecodable.
    if (cp932::IsPlainMarkupText(bytes)) {
        FUZZ_CHECK(cp932::FromUtf8(cp932::ToUtf8(bytes)) == bytes);
        for (const char16_t c : wide)
            FUZZ_CHECK(c < 0x20 ? c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r'
                                : !(c >= 0x7F && c <= 0xA0) && c != 0xFFFD);
    }

    // The conversions run on tables read off ICU's converter: they must give
    // what the converter itself gives, for any input.
    FUZZ_CHECK(wide == icuref::ToUtf16(bytes));
    FUZZ_CHECK(cp932::ToUtf8(bytes) == icuref::ToUtf8(bytes));
    FUZZ_CHECK(fromUtf8 == icuref::FromUtf8(bytes));
    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    FUZZ_CHECK(cp932::FromUtf16(units) == icuref::FromUtf16(units));
    return 0;
}
