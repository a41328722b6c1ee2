#pragma once
// Who listens on a loopback TCP port, as the system reports it: checked
// before the owner's key is sent, so that another account's program on the
// port never receives it.

#include "system/CurrentUser.h"

#include <optional>

// The user of the socket listening on the port on a loopback or any
// address, or nothing when none listens (or the system's table cannot be
// read, or does not say whose the socket is).
std::optional<TUserId> PortListenerOwner(int port);
