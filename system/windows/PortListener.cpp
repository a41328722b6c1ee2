#include "system/PortListener.h"

#include "system/windows/Win32.h"

#include <iphlpapi.h>
#include <winsock2.h>

#include <vector>

namespace {

// Stands for a user the system does not let this one ask about: never the
// current user, whose own processes it always may.
constexpr const char *SomeoneElse = "?";

// The user a process runs as, by its id.
std::string UserOfProcess(DWORD id)
{
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (!process)
        return SomeoneElse;
    HANDLE token = nullptr;
    std::string user;
    if (::OpenProcessToken(process, TOKEN_QUERY, &token)) {
        DWORD size = 0;
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> buffer(size);
        if (size > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
            user = SidText(reinterpret_cast<const TOKEN_USER *>(buffer.data())->User.Sid);
        ::CloseHandle(token);
    }
    ::CloseHandle(process);
    return user.empty() ? std::string(SomeoneElse) : user;
}

// The process listening on the port on a loopback or any IPv4 address,
// from the system's table of listening sockets with their processes.
std::optional<DWORD> ListenerProcess(int port)
{
    ULONG size = 0;
    std::vector<unsigned char> table;
    DWORD status = ERROR_INSUFFICIENT_BUFFER;
    for (int attempt = 0; attempt < 4 && status == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
        table.resize(size);
        status = ::GetExtendedTcpTable(table.empty() ? nullptr : table.data(), &size, FALSE, AF_INET,
                                       TCP_TABLE_OWNER_PID_LISTENER, 0);
    }
    if (status != NO_ERROR)
        return std::nullopt;
    const auto *rows = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID *>(table.data());
    for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
        const MIB_TCPROW_OWNER_PID &row = rows->table[i];
        const unsigned long address = ::ntohl(row.dwLocalAddr);
        const bool reachable = address == 0 || (address >> 24) == 127;
        if (reachable && ::ntohs(static_cast<u_short>(row.dwLocalPort)) == port)
            return row.dwOwningPid;
    }
    return std::nullopt;
}

} // namespace

std::optional<TUserId> PortListenerOwner(int port)
{
    const std::optional<DWORD> process = ListenerProcess(port);
    if (!process)
        return std::nullopt;
    // Under Wine a POSIX program's socket has no Windows process: whose it
    // is, is not said (the identity the service gives is checked then).
    if (*process == 0)
        return std::nullopt;
    // The system's own listeners (HTTP.sys and what shares it, in the
    // System process) are never the user's service.
    if (*process == 4)
        return std::string(SomeoneElse);
    return UserOfProcess(*process);
}
