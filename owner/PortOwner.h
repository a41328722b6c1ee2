#pragma once
// Who listens on a loopback TCP port, as the kernel reports it: checked
// before the owner's key is sent, so that another account's program on the
// port never receives it.

#include "system/CurrentUser.h"

#include <optional>

// The user id of the socket listening on the port on a loopback or any
// address, or nothing when none listens (or the kernel's table cannot be
// read).
std::optional<TUserId> PortListenerOwner(int port);
