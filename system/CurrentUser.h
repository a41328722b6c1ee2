#pragma once
// Who runs the program, as the system names its users: what the owner
// checks compare a port's listener and a file's owner with.

#include <string>
#include <string_view>

// A user as the system names them: a number on POSIX systems, the text of
// a security identifier (S-1-5-21-…) on Windows.
#ifdef _WIN32
using TUserId = std::string;
#else
using TUserId = unsigned int;
#endif

// The user the program runs for (the real user).
TUserId CurrentUserId();
// The user whose rights the program has (the effective user), who owns
// the files it creates.
TUserId EffectiveUserId();

// A user as the service's identity line names them.
std::string UserIdText(const TUserId &user);
// Whether an identity line's user is the one the program runs for.
bool IsCurrentUserText(std::string_view text);
