#include "corpus/JisX0213.h"

#include "text/Utf8.h"

#include <iconv.h>

#include <array>
#include <cstdint>
#include <optional>

// The C library's converter for the EUC form (plane 1 as two bytes from
// 0xA1, plane 2 after 0x8F), opened at the first character asked for and
// kept for the work.
struct TJisX0213::TState {
    bool opened = false;
    std::optional<iconv_t> converter;
};

TJisX0213::TJisX0213() : state_(std::make_unique<TState>()) {}

TJisX0213::~TJisX0213()
{
    if (state_->converter)
        iconv_close(*state_->converter);
}

std::string TJisX0213::Character(int plane, int row, int cell)
{
    if (!state_->opened) {
        state_->opened = true;
        // (iconv_t)-1 when the C library has no such converter.
        const iconv_t converter = iconv_open("UTF-8", "EUC-JISX0213");
        if (reinterpret_cast<std::intptr_t>(converter) != -1)
            state_->converter = converter;
    }
    if (!state_->converter)
        return {};
    const iconv_t converter = *state_->converter;
    std::array<char, 3> in{};
    std::size_t inBytes = 0;
    if (plane == 2)
        in[inBytes++] = static_cast<char>(0x8F);
    in[inBytes++] = static_cast<char>(0xA0 + row);
    in[inBytes++] = static_cast<char>(0xA0 + cell);
    std::array<char, 16> out{};
    char *inAt = in.data();
    char *outAt = out.data();
    std::size_t outLeft = out.size();
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    const bool converted = iconv(converter, &inAt, &inBytes, &outAt, &outLeft) != static_cast<std::size_t>(-1) &&
                           inBytes == 0 &&
                           iconv(converter, nullptr, nullptr, &outAt, &outLeft) != static_cast<std::size_t>(-1);
    const std::string character(out.data(), static_cast<std::size_t>(outAt - out.data()));
    return converted && IsValidUtf8(character) ? character : std::string();
}
