#include "system/CurrentUser.h"

#include "system/windows/Win32.h"

#include <fstream>
#include <sstream>

namespace {

// Under Wine, a Windows program is a process of a POSIX user: the user a
// POSIX service on the same machine names in its identity line, readable
// in the process's own status through the drive Wine maps the POSIX root
// to. Empty on Windows itself.
std::string WineUserNumber()
{
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (!ntdll || !::GetProcAddress(ntdll, "wine_get_version"))
        return {};
    std::ifstream status(L"Z:\\proc\\self\\status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Uid:", 0) == 0) {
            std::istringstream fields(line.substr(4));
            std::string real;
            fields >> real;
            return real;
        }
    return {};
}

} // namespace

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
    const std::string number = WineUserNumber();
    return !number.empty() && text == number;
}
