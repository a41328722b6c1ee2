/*
 * Finds which user listens on a local port from the kernel's socket tables, IPv4 first and then
 * IPv6. A table that cannot be opened counts as one without a listener.
 */
#include "system/PortListener.h"

#include "system/SocketTable.h"

#include <cstdio>
#include <string>

namespace {

std::optional<TUserId> ListenerIn(const char *table, int port)
{
    std::FILE *file = std::fopen(table, "re");
    if (!file)
        return std::nullopt;
    std::string text;
    char buffer[8192];
    // Read in pieces to the end, because files in /proc do not tell their size beforehand.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, got);
    std::fclose(file);
    const std::optional<unsigned long> uid = ListenerUidInTable(text, port);
    if (!uid)
        return std::nullopt;
    return static_cast<TUserId>(*uid);
}

} // namespace

std::optional<TUserId> PortListenerOwner(int port)
{
    if (auto owner = ListenerIn("/proc/net/tcp", port))
        return owner;
    return ListenerIn("/proc/net/tcp6", port);
}
