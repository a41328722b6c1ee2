#include "corpus/JisX0213.h"

#include <array>
#include <string_view>

namespace {

constexpr int Cells = 94;

// Every position of both planes, plane by plane, row by row, in UTF-8.
constexpr std::array<std::string_view, 2 *Cells *Cells> Characters = {
#include "jisx0213-table.inc"
};

} // namespace

struct TJisX0213::TState {};

TJisX0213::TJisX0213() = default;

TJisX0213::~TJisX0213() = default;

std::string TJisX0213::Character(int plane, int row, int cell)
{
    if (plane < 1 || plane > 2 || row < 1 || row > Cells || cell < 1 || cell > Cells)
        return {};
    return std::string(Characters[static_cast<std::size_t>(((plane - 1) * Cells + row - 1) * Cells + cell - 1)]);
}
