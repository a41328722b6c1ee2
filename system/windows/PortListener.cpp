#include "system/PortListener.h"

#include "system/SocketTable.h"
#include "system/windows/Win32.h"

#include <iphlpapi.h>
#include <winsock2.h>

#include <string>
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

// The user of the listener as the POSIX side under Wine names it: this
// user when it is this process's POSIX user, someone else otherwise, and
// nothing on Windows itself.
std::optional<TUserId> WineListenerOwner(int port)
{
    const std::string self = WinePosixUser();
    if (self.empty())
        return std::nullopt;
    std::optional<unsigned long> uid = ListenerUidInTable(ReadWholeFile(L"Z:\\proc\\net\\tcp"), port);
    if (!uid)
        uid = ListenerUidInTable(ReadWholeFile(L"Z:\\proc\\net\\tcp6"), port);
    if (!uid)
        return std::nullopt;
    return std::to_string(*uid) == self ? CurrentUserId() : std::string(SomeoneElse);
}

} // namespace

std::optional<TUserId> PortListenerOwner(int port)
{
    const std::optional<DWORD> process = ListenerProcess(port);
    if (!process)
        return std::nullopt;
    // Under Wine no socket has a Windows process in the table (every one is
    // held by the POSIX process that serves them all): whose it is, the
    // POSIX side's own table says, by its POSIX user.
    if (*process == 0)
        return WineListenerOwner(port);
    // The system's own listeners (HTTP.sys and what shares it, in the
    // System process) are never the user's service.
    if (*process == 4)
        return std::string(SomeoneElse);
    return UserOfProcess(*process);
}
