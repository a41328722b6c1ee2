#include "system/BackgroundPriority.h"

#include "system/windows/Win32.h"

void LowerThisThreadPriority()
{
    // Background mode lowers the thread's processor, disk and memory
    // priority together, as a niceness and an idle disk class would.
    ::SetThreadPriority(::GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN);
}
