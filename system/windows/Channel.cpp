/*
 * Carries bytes between two processes over a Windows named pipe. Pair creates the server end,
 * opens the client end on the same name and then confirms the connection; Adopt takes over a
 * handle by its number. A channel owns its end and closes it when destroyed or assigned to.
 */
#include "system/Channel.h"

#include "system/windows/Win32.h"

#include <atomic>
#include <cerrno>
#include <string>
#include <utility>

// A channel is the two ends of a named pipe, each end both ways, made for
// this one pair and taking no other client; an end is the pipe's handle,
// whose number a child that inherits it is given.

namespace {

HANDLE HandleOf(int end)
{
    // Windows handles carry 32 significant bits, so one survives the trip through int; widening
    // through intptr_t extends the sign as the system expects.
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(end));
}

int NumberOf(HANDLE handle)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(handle));
}

} // namespace

TChannel::~TChannel()
{
    Close();
}

TChannel::TChannel(TChannel &&other) noexcept : end_(std::exchange(other.end_, -1)) {}

TChannel &TChannel::operator=(TChannel &&other) noexcept
{
    if (this != &other) {
        Close();
        end_ = std::exchange(other.end_, -1);
    }
    return *this;
}

bool TChannel::Pair(TChannel &here, TChannel &there)
{
    // Process id, counter and tick count together keep names apart, both between pairs of this
    // process and between processes. FILE_FLAG_FIRST_PIPE_INSTANCE makes creation fail if the name
    // exists all the same.
    static std::atomic<unsigned> made{0};
    const std::wstring name = L"\\\\.\\pipe\\hittally-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(made++) + L"-" + std::to_wstring(::GetTickCount64());
    const HANDLE server = ::CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 1 << 16, 1 << 16, 0, nullptr);
    if (server == INVALID_HANDLE_VALUE)
        return FailWith(::GetLastError());
    const HANDLE client =
        ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (client == INVALID_HANDLE_VALUE) {
        // The error is taken before CloseHandle, which may overwrite it.
        const DWORD error = ::GetLastError();
        ::CloseHandle(server);
        return FailWith(error);
    }
    // The client has already connected by now, which ConnectNamedPipe reports as a failure with
    // ERROR_PIPE_CONNECTED; that is the expected case.
    if (!::ConnectNamedPipe(server, nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(server);
        ::CloseHandle(client);
        return FailWith(error);
    }
    here = TChannel(NumberOf(server));
    there = TChannel(NumberOf(client));
    return true;
}

TChannel TChannel::Adopt(int number)
{
    return TChannel(number);
}

void TChannel::Close()
{
    if (end_ >= 0)
        ::CloseHandle(HandleOf(end_));
    end_ = -1;
}

long long TChannel::Read(void *bytes, std::size_t size) const
{
    DWORD got = 0;
    // ReadFile takes a 32-bit count, so a larger size is capped at 0x10000000: cast directly,
    // 0x100000001 would become 1. The caller may get fewer bytes than asked, as with any read.
    const DWORD chunk = size > 0x10000000U ? 0x10000000U : static_cast<DWORD>(size);
    if (::ReadFile(HandleOf(end_), bytes, chunk, &got, nullptr))
        return got;
    const DWORD error = ::GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED)
        return 0; // the other end is closed
    FailWith(error);
    return -1;
}

long long TChannel::ReadWithin(void *bytes, std::size_t size, int milliseconds) const
{
    // A negative time is taken as 0, which still looks at the pipe once.
    const ULONGLONG until = ::GetTickCount64() + static_cast<ULONGLONG>(milliseconds < 0 ? 0 : milliseconds);
    for (;;) {
        DWORD available = 0;
        // ReadFile would block on an empty pipe, so the loop peeks about every millisecond until
        // bytes come, the other end closes or the time is up.
        if (!::PeekNamedPipe(HandleOf(end_), nullptr, 0, nullptr, &available, nullptr)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED)
                return 0;
            FailWith(error);
            return -1;
        }
        // Asking for no more than is there keeps Read from waiting: with 10 bytes available and
        // room for 100, it asks for 10.
        if (available > 0)
            return Read(bytes, size < available ? size : available);
        if (::GetTickCount64() >= until)
            return NothingYet;
        ::Sleep(1);
    }
}

bool TChannel::WriteAll(const void *bytes, std::size_t size) const
{
    const char *at = static_cast<const char *>(bytes);
    while (size > 0) {
        DWORD written = 0;
        const DWORD chunk = size > 0x10000000U ? 0x10000000U : static_cast<DWORD>(size);
        if (!::WriteFile(HandleOf(end_), at, chunk, &written, nullptr) || written == 0)
            return FailWith(::GetLastError());
        // Each turn moves on by what was taken, so sizes above the cap go out in several writes.
        at += written;
        size -= written;
    }
    return true;
}

void TChannel::WriteOnce(const void *bytes, std::size_t size) const
{
    DWORD written = 0;
    ::WriteFile(HandleOf(end_), bytes, static_cast<DWORD>(size), &written, nullptr);
}

void IgnoreBrokenChannels()
{
    // A write to a pipe whose reader is gone fails with ERROR_NO_DATA here;
    // nothing ends the process for it.
}
