#pragma once
// Random bytes from the system's own source, fit for keys.

#include <cstddef>

// Fills size bytes; false (errno says why) when the source fails.
bool FillRandom(void *bytes, std::size_t size);
