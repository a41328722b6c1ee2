#include "system/HeapTuning.h"

// The Windows heap (the C runtime's, over the system's low-fragmentation
// heap) keeps and gives back memory as it judges best, with no knobs of
// the kind glibc's allocator has: the service's tuning asks nothing of it.

void LimitHeapArenas(int) {}

void MapOnlyBlocksAbove(std::size_t) {}

void KeepFreeHeapUpTo(std::size_t) {}
