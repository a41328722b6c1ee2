#include "system/DesktopSession.h"

#include <cstdlib>

bool DesktopSessionRuns()
{
    // An X or a Wayland display to show windows on.
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}
