#include "system/CurrentUser.h"

#include "system/windows/Win32.h"

TUserId CurrentUserId()
{
    std::string sid = ProcessUserSid();
    return SidText(sid.empty() ? nullptr : sid.data());
}

TUserId EffectiveUserId()
{
    return CurrentUserId();
}

std::string UserIdText(const TUserId &user)
{
    return user;
}

bool IsCurrentUserText(std::string_view text)
{
    if (text.empty())
        return false;
    if (text == CurrentUserId())
        return true;
    // A service of the same POSIX user under Wine, which reads the same key.
    const std::string number = WinePosixUser();
    return !number.empty() && text == number;
}
