#include "system/UserFolders.h"

#include "system/windows/Win32.h"

#include <knownfolders.h>
#include <shlobj.h>

// The user's folders are the shell's known folders: the profile, the
// roaming application data (configuration, which follows the user from
// machine to machine) and the local one (data, and what the session keeps,
// which never leaves this machine). Paths have forward slashes, as the
// rest of the program joins them.

namespace {

std::string KnownFolder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    std::string folder;
    if (::SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path) == S_OK)
        folder = Utf8(path);
    ::CoTaskMemFree(path);
    for (char &c : folder)
        if (c == '\\')
            c = '/';
    return folder;
}

} // namespace

std::string HomeFolder(THomeValue)
{
    const std::string home = KnownFolder(FOLDERID_Profile);
    return home.empty() ? std::string(".") : home;
}

std::string ConfigFolder(THomeValue)
{
    const std::string config = KnownFolder(FOLDERID_RoamingAppData);
    return config.empty() ? HomeFolder(THomeValue::AsSet) + "/AppData/Roaming" : config;
}

std::string DataFolder()
{
    const std::string data = KnownFolder(FOLDERID_LocalAppData);
    return data.empty() ? HomeFolder(THomeValue::AsSet) + "/AppData/Local" : data;
}

std::string RuntimeFolder()
{
    return KnownFolder(FOLDERID_LocalAppData);
}

TUserFolderNames UserFolderNames()
{
    // The variables that name the two application data folders, as the
    // command prompt and Explorer's address bar take them.
    return {"%APPDATA%", "%LOCALAPPDATA%", "%LOCALAPPDATA%", false, '\\'};
}
