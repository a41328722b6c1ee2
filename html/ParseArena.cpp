/*
 * Adds a block when Allocate finds no room in those held, and trims and rewinds them between
 * pages.
 */
#include "html/ParseArena.h"

#include <algorithm>

void *TParseArena::AllocateInNewBlock(std::size_t size)
{
    // Blocks double in size, so a page of any length needs few of them.
    const std::size_t last = blocks_.empty() ? FirstBlock / 2 : blocks_.back().size;
    // The first block is 256 KiB, the second 512 KiB, unless a request needs more.
    const std::size_t blockSize = std::max(size, last * 2);
    blocks_.push_back(Block{std::unique_ptr<std::byte[]>(new std::byte[blockSize]), blockSize});
    current_ = blocks_.size() - 1;
    used_ = size;
    return blocks_.back().data.get();
}

void TParseArena::Rewind()
{
    std::size_t kept = 0;
    std::size_t n = 0;
    // The first block stays whatever its size; later ones only while the sum fits 4 MiB.
    while (n < blocks_.size() && (n == 0 || kept + blocks_[n].size <= KeepAtMost)) {
        kept += blocks_[n].size;
        ++n;
    }
    blocks_.resize(n);
    current_ = 0;
    used_ = 0;
}

std::size_t TParseArena::Reserved() const
{
    std::size_t total = 0;
    for (const Block &block : blocks_)
        total += block.size;
    return total;
}
