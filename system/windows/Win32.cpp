/*
 * Holds the text, error, identity and access helpers under the other Windows sources. Names go
 * through Wide on their way to the system and through Utf8 on their way back. FailWith turns a
 * system error into errno and a false result, which KeepForUserAlone returns directly. The
 * identity helpers return an empty string when they cannot answer, so callers must test for it
 * before using the result.
 */
#include "system/windows/Win32.h"

#include <aclapi.h>
#include <sddl.h>

#include <cerrno>
#include <cstdlib>
#include <cwctype>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// The C library's number for a system error, as its own calls would set it.
int ErrnoOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_PRIVILEGE_NOT_HELD:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    // Unlisted codes become a general I/O error, so a failure never leaves errno at zero.
    default:
        return EIO;
    }
}

} // namespace

std::wstring Wide(std::string_view text)
{
    if (text.empty())
        return {};
    // The first call only measures. Because the length is passed explicitly, no terminating null
    // is counted, and with flags 0 malformed UTF-8 is replaced instead of failing the call.
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::string Utf8(std::wstring_view text)
{
    // The conversion call rejects a zero length, so empty text is answered before it.
    if (text.empty())
        return {};
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr, nullptr);
    return utf8;
}

std::wstring FileName(std::string_view utf8)
{
    std::wstring path = Wide(utf8);
    const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    // The separator after the colon is required: C:x depends on the drive's current folder and is
    // returned unchanged.
    const bool drive = path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' && separator(path[2]);
    // A ? or . in third place marks a path already extended or a device's own, which must not get
    // a second prefix.
    const bool share =
        path.size() >= 3 && separator(path[0]) && separator(path[1]) && path[2] != L'?' && path[2] != L'.';
    if (!drive && !share)
        return path;
    std::wstring parts;
    // A share starts after its two leading separators; a drive's C: is kept as the first part.
    std::size_t from = share ? 2 : 0;
    while (from <= path.size()) {
        std::size_t end = from;
        while (end < path.size() && !separator(path[end]))
            ++end;
        const std::wstring_view part(path.data() + from, end - from);
        // The extended form takes every part as it is: . and .. would name
        // folders of those names.
        if (part == L"." || part == L"..")
            return path;
        if (!part.empty()) {
            if (!parts.empty())
                parts += L'\\';
            parts += part;
        }
        from = end + 1;
    }
    // C:/ leaves only the two characters C:, which without the backslash would name the volume and
    // not its root folder.
    if (drive && parts.size() == 2)
        parts += L'\\'; // the drive's root
    return (share ? L"\\\\?\\UNC\\" : L"\\\\?\\") + parts;
}

bool FailWith(DWORD error)
{
    // Several codes share one errno, such as access denied and sharing violation under EACCES, so
    // the exact code is kept here.
    _doserrno = static_cast<unsigned long>(error);
    errno = ErrnoOf(error);
    return false;
}

std::string ProcessUserSid()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    // This call is expected to fail; it is made for the buffer size it reports.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    const bool got = size > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    ::CloseHandle(token);
    if (!got)
        return {};
    const auto *user = reinterpret_cast<const TOKEN_USER *>(buffer.data());
    // The Sid pointer leads into the local buffer, so the identifier's own bytes are copied out
    // before that goes away.
    const DWORD length = ::GetLengthSid(user->User.Sid);
    return std::string(static_cast<const char *>(user->User.Sid), length);
}

std::string SidText(PSID sid)
{
    LPWSTR text = nullptr;
    // The text is allocated by the system and must be released with LocalFree.
    if (!sid || !::ConvertSidToStringSidW(sid, &text))
        return {};
    std::string result = Utf8(text);
    ::LocalFree(text);
    return result;
}

bool KeepForUserAlone(HANDLE object, bool folder)
{
    std::string sid = ProcessUserSid();
    if (sid.empty())
        return FailWith(::GetLastError());
    EXPLICIT_ACCESSW access{};
    access.grfAccessPermissions = GENERIC_ALL;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = folder ? SUB_CONTAINERS_AND_OBJECTS_INHERIT : NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_USER;
    // With TRUSTEE_IS_SID this field carries a pointer to the identifier, not a name, so sid must
    // outlive the SetEntriesInAclW call.
    access.Trustee.ptstrName = reinterpret_cast<LPWSTR>(sid.data());
    PACL list = nullptr;
    // With no old list to merge, the new one holds this single entry.
    DWORD error = ::SetEntriesInAclW(1, &access, nullptr, &list);
    if (error != ERROR_SUCCESS)
        return FailWith(error);
    // The handle must have been opened with the right to change the access list (WRITE_DAC).
    error = ::SetSecurityInfo(object, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, list, nullptr);
    ::LocalFree(list);
    return error == ERROR_SUCCESS || FailWith(error);
}

std::string WinePosixUser()
{
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports this function and Windows' own does not, so finding it tells the two
    // apart.
    if (!ntdll || !::GetProcAddress(ntdll, "wine_get_version"))
        return {};
    std::istringstream status(ReadWholeFile(L"Z:\\proc\\self\\status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Uid:", 0) == 0) {
            // The line lists several ids and the first is the real one: "Uid: 1000 1001 ..." gives
            // 1000.
            std::istringstream fields(line.substr(4));
            std::string real;
            fields >> real;
            return real;
        }
    return {};
}

std::string ReadWholeFile(const wchar_t *path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open())
        return {};
    std::ostringstream text;
    // Streamed to its end without asking the size first, since files under /proc commonly report a
    // size of zero.
    text << file.rdbuf();
    return text.str();
}
