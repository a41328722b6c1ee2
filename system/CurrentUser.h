#pragma once
// Who runs the program, as the system numbers its users: what the owner
// checks compare a port's listener and a file's owner with.

// A user's number as the system gives it.
using TUserId = unsigned int;

// The user the program runs for (the real user).
TUserId CurrentUserId();
// The user whose rights the program has (the effective user), who owns
// the files it creates.
TUserId EffectiveUserId();
