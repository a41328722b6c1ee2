#include "system/PortListener.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Addresses a connection to 127.0.0.1 can reach, as the table writes
// them: 127.x.x.x and any address (IPv4, bytes in the machine's order),
// ::, ::1 and ::ffff:127.x.x.x (IPv6, in words of the machine's order).
bool ReachableFromLoopback(std::string_view address)
{
    if (address.size() == 8)
        return address == "00000000" || address.substr(6) == "7F";
    return address == "00000000000000000000000000000000" || address == "00000000000000000000000001000000" ||
           (address.substr(0, 24) == "0000000000000000FFFF0000" && address.substr(30) == "7F");
}

// The kernel's table of TCP sockets: a line per socket with its local
// address and port in hexadecimal, its state (0A: listening) and its
// owner's user id.
std::optional<TUserId> ListenerIn(const char *table, int port)
{
    std::FILE *file = std::fopen(table, "re");
    if (!file)
        return std::nullopt;
    std::optional<TUserId> owner;
    char line[512];
    bool header = true;
    while (std::fgets(line, sizeof line, file)) {
        if (header) {
            header = false;
            continue;
        }
        char local[64] = {};
        char remote[64] = {};
        unsigned int state = 0;
        unsigned long uid = 0;
        // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid
        if (std::sscanf(line, " %*s %63s %63s %x %*s %*s %*s %lu", local, remote, &state, &uid) != 4)
            continue;
        const char *colon = std::strrchr(local, ':');
        if (!colon || state != 0x0A || !ReachableFromLoopback(std::string_view(local, colon - local)))
            continue;
        unsigned int localPort = 0;
        if (std::sscanf(colon + 1, "%x", &localPort) != 1 || static_cast<int>(localPort) != port)
            continue;
        owner = static_cast<TUserId>(uid);
        break;
    }
    std::fclose(file);
    return owner;
}

} // namespace

std::optional<TUserId> PortListenerOwner(int port)
{
    if (auto owner = ListenerIn("/proc/net/tcp", port))
        return owner;
    return ListenerIn("/proc/net/tcp6", port);
}
