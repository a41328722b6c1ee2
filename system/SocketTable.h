#pragma once
// The Linux kernel's table of TCP sockets (/proc/net/tcp and tcp6), read by
// the POSIX part of PortListener and, under Wine, by its Windows part too:
// there the system's own table names no process for any socket, but the
// POSIX root is a drive away.

#include <optional>
#include <string_view>

// The user id of the socket listening on the port on an address a
// connection to 127.0.0.1 reaches, in the table's text; nothing when none.
std::optional<unsigned long> ListenerUidInTable(std::string_view table, int port);
