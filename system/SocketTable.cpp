#include "system/SocketTable.h"

#include <cstdio>
#include <cstring>
#include <string>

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

} // namespace

std::optional<unsigned long> ListenerUidInTable(std::string_view table, int port)
{
    bool header = true;
    while (!table.empty()) {
        const std::size_t end = table.find('\n');
        const std::string line(table.substr(0, end));
        table.remove_prefix(end == std::string_view::npos ? table.size() : end + 1);
        if (header) {
            header = false;
            continue;
        }
        char local[64] = {};
        char remote[64] = {};
        unsigned int state = 0;
        unsigned long uid = 0;
        // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid
        if (std::sscanf(line.c_str(), " %*s %63s %63s %x %*s %*s %*s %lu", local, remote, &state, &uid) != 4)
            continue;
        const char *colon = std::strrchr(local, ':');
        if (!colon || state != 0x0A || !ReachableFromLoopback(std::string_view(local, colon - local)))
            continue;
        unsigned int localPort = 0;
        if (std::sscanf(colon + 1, "%x", &localPort) != 1 || static_cast<int>(localPort) != port)
            continue;
        return uid;
    }
    return std::nullopt;
}
