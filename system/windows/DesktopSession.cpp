#include "system/DesktopSession.h"

#include "system/windows/Win32.h"

bool DesktopSessionRuns()
{
    // A window station whose desktop the user sees (not a service's).
    const HWINSTA station = ::GetProcessWindowStation();
    USEROBJECTFLAGS flags{};
    DWORD needed = 0;
    return station && ::GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed) &&
           (flags.dwFlags & WSF_VISIBLE);
}
