#include "system/StopSignal.h"

#include "system/windows/Win32.h"

#include <atomic>
#include <string>

// A stop is asked of a process on Windows by Ctrl+C or Ctrl+Break on its
// console, or the console closing, or (from the process that started it)
// by the event named after its process id, which a child of the service
// has no console to be sent a key on.

namespace {

std::atomic<bool> stopAsked{false};

BOOL WINAPI AskToStop(DWORD)
{
    stopAsked = true;
    return TRUE;
}

DWORD WINAPI WaitForStopEvent(LPVOID event)
{
    if (::WaitForSingleObject(static_cast<HANDLE>(event), INFINITE) == WAIT_OBJECT_0)
        stopAsked = true;
    return 0;
}

} // namespace

std::wstring StopEventName(unsigned long process)
{
    return L"Local\\hittally-stop-" + std::to_wstring(process);
}

void CatchStopSignals()
{
    ::SetConsoleCtrlHandler(AskToStop, TRUE);
    const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, StopEventName(::GetCurrentProcessId()).c_str());
    if (event) {
        const HANDLE watcher = ::CreateThread(nullptr, 0, WaitForStopEvent, event, 0, nullptr);
        if (watcher)
            ::CloseHandle(watcher);
    }
}

bool StopSignalled()
{
    return stopAsked.load();
}
