#pragma once
// The parser makes a great many small allocations (every token, node and
// growing buffer) and frees them all again when the tree is dropped. Taking
// them from blocks that are kept from one page to the next makes them a
// pointer bump, the tree is dropped by rewinding, and the heap does not hand
// its pages back to the system after every page only to fault them in again.

#include <cstddef>
#include <memory>
#include <vector>

class TParseArena {
public:
    TParseArena() = default;
    TParseArena(const TParseArena &) = delete;
    TParseArena &operator=(const TParseArena &) = delete;

    void *Allocate(std::size_t size)
    {
        size = (size + Alignment - 1) & ~(Alignment - 1);
        while (current_ < blocks_.size()) {
            Block &block = blocks_[current_];
            if (size <= block.size - used_) {
                void *p = block.data.get() + used_;
                used_ += size;
                return p;
            }
            ++current_;
            used_ = 0;
        }
        return AllocateInNewBlock(size);
    }

    // Everything handed out so far is released at once; the blocks stay for
    // the next page, except what an unusually large page made the arena grow
    // beyond.
    void Rewind();

    // The bytes of all blocks held now: what the parse of a page took.
    std::size_t Reserved() const;

private:
    void *AllocateInNewBlock(std::size_t size);

    static constexpr std::size_t Alignment = alignof(std::max_align_t);
    static constexpr std::size_t FirstBlock = 256 * 1024;
    static constexpr std::size_t KeepAtMost = 4 * 1024 * 1024;

    struct Block {
        std::unique_ptr<std::byte[]> data;
        std::size_t size;
    };
    std::vector<Block> blocks_;
    std::size_t current_ = 0;
    std::size_t used_ = 0;
};
