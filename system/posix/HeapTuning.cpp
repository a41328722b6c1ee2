/*
 * Sets limits of glibc's malloc for the whole process; sizes must fit an int, which mallopt takes.
 */
#include "system/HeapTuning.h"

#include <malloc.h>

void LimitHeapArenas(int arenas)
{
    mallopt(M_ARENA_MAX, arenas);
}

void MapOnlyBlocksAbove(std::size_t bytes)
{
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(bytes));
}

void KeepFreeHeapUpTo(std::size_t bytes)
{
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(bytes));
}
