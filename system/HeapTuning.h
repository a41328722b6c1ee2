#pragma once
// How the C library's heap keeps and gives back memory, for a long-running
// process whose threads allocate much and often.

#include <cstddef>

// At most this many heaps shared by all threads.
void LimitHeapArenas(int arenas);
// Blocks below bytes come from the heap rather than mappings of their own.
void MapOnlyBlocksAbove(std::size_t bytes);
// Free memory at the heap's top is kept up to bytes rather than given back.
void KeepFreeHeapUpTo(std::size_t bytes);
