#pragma once
// What the Windows parts of the system room share: the program's paths and
// texts are UTF-8, the system's are UTF-16 (the wide calls, so that any
// character of a user's name or a folder's works), and a failure the
// system reports is also said as the C library's errno, which the room's
// callers read.

#include <windows.h>

#include <string>
#include <string_view>

// UTF-8 to the system's UTF-16 and back.
std::wstring Wide(std::string_view text);
std::string Utf8(std::wstring_view text);

// A file's name as the file calls take it whatever it is: an absolute
// path in the extended form (\\?\C:\...), which the system neither cuts
// at 260 characters nor reads as a device where a part is named CON, NUL,
// AUX, COM1 and the like; any other path (relative, with . or .. in it, a
// device's own) as it is.
std::wstring FileName(std::string_view utf8);

// Sets errno from the system's error (and keeps it as the system's own, for
// LastFileError); returns false, so that a call can end with it.
bool FailWith(DWORD error);

// The security identifier of the user whose rights the process has, as a
// buffer that holds it; empty when the system does not say.
std::string ProcessUserSid();
// A security identifier as its text ("S-1-5-21-…").
std::string SidText(PSID sid);

// Under Wine, a Windows program is a process of a POSIX user: that user's
// number, from the process's own status through the drive Wine maps the
// POSIX root to (what a POSIX service of the same user names in its
// identity line). Empty on Windows itself.
std::string WinePosixUser();
// A file of the POSIX side under Wine (Z:\proc\...) read whole; empty when
// it cannot be read.
std::string ReadWholeFile(const wchar_t *path);

// The event that asks the process of that id to stop (StopSignal): set by
// the process that started it.
std::wstring StopEventName(unsigned long process);

// An access list that lets the process's user alone do anything, inherited
// by what a folder holds; applied protected (no entry inherited from
// above). False (errno says why) when it cannot be set.
bool KeepForUserAlone(HANDLE object, bool folder);
