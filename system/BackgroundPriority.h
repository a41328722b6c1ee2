#pragma once
// Work in the background (an index run, the words pass beside the
// counting) yields the processor to the work someone waits for.

// The niceness background work runs at.
inline constexpr int BackgroundNiceness = 10;

// The calling thread, alone of its process, goes to background priority.
void LowerThisThreadPriority();
