#include "system/ChildProcess.h"

#include "system/windows/Win32.h"

#include <cerrno>
#include <mutex>

// A child is a process made with CreateProcessW from its arguments quoted
// as the C runtime splits them again. Background work runs below normal
// priority in a job that ends it when the starter ends, and inherits no
// handle of the starter's but the one passed on. A stop is asked through
// the event the child's StopSignal waits on; a hard stop terminates it.

namespace {

// One argument as CommandLineToArgvW reads it back: quoted when it holds
// a space, a tab or a quote (or is empty), with the backslashes before a
// quote doubled.
std::wstring Quoted(const std::wstring &argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

// The job every background child is put in: closed (and so every child in
// it ended) when the starter ends, however it ends.
HANDLE BackgroundJob()
{
    static std::once_flag made;
    static HANDLE job = nullptr;
    std::call_once(made, [] {
        job = ::CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (job)
            ::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    });
    return job;
}

// An exception's status as a process's exit code: a page of a mapped file
// that cannot be read (the disk full under it, the file cut short).
constexpr DWORD InPageError = 0xC0000006;
// What a process ended with StopNow exits with.
constexpr DWORD StoppedHard = 1;
// The POSIX signal number a hard stop is told as, for the callers' words.
constexpr int KilledSignal = 9;

} // namespace

bool TChildEnd::BusError() const
{
    return exited && static_cast<DWORD>(exitStatus) == InPageError;
}

bool TChildProcess::Start(const TChildOptions &options)
{
    if (options.argv.empty()) {
        errno = EINVAL;
        return false;
    }
    std::wstring line;
    for (const std::string &argument : options.argv)
        line += (line.empty() ? L"" : L" ") + Quoted(Wide(argument));
    const std::wstring program = Wide(options.argv.front());
    DWORD flags = CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    HANDLE passed = nullptr;
    std::string attributes;
    if (options.background) {
        flags |= BELOW_NORMAL_PRIORITY_CLASS | CREATE_NO_WINDOW | CREATE_SUSPENDED;
        if (options.passOn >= 0) {
            passed = reinterpret_cast<HANDLE>(static_cast<intptr_t>(options.passOn));
            ::SetHandleInformation(passed, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
            SIZE_T size = 0;
            ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
            attributes.resize(size);
            startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
            if (!::InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size) ||
                !::UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &passed,
                                             sizeof passed, nullptr, nullptr))
                return FailWith(::GetLastError());
        }
    }
    PROCESS_INFORMATION made{};
    const BOOL started = ::CreateProcessW(options.searchPath ? nullptr : program.c_str(), line.data(), nullptr, nullptr,
                                          passed ? TRUE : FALSE, flags, nullptr, nullptr, &startup.StartupInfo, &made);
    const DWORD error = ::GetLastError();
    if (startup.lpAttributeList)
        ::DeleteProcThreadAttributeList(startup.lpAttributeList);
    if (passed)
        ::SetHandleInformation(passed, HANDLE_FLAG_INHERIT, 0);
    if (!started)
        return FailWith(error);
    if (options.background) {
        if (const HANDLE job = BackgroundJob())
            ::AssignProcessToJobObject(job, made.hProcess);
        ::ResumeThread(made.hThread);
    }
    ::CloseHandle(made.hThread);
    handle_ = made.hProcess;
    id_ = made.dwProcessId;
    stoppedHard_ = false;
    return true;
}

std::optional<TChildEnd> TChildProcess::Wait(bool block)
{
    if (id_ <= 0 || !handle_)
        return std::nullopt;
    if (::WaitForSingleObject(handle_, block ? INFINITE : 0) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD code = 0;
    ::GetExitCodeProcess(handle_, &code);
    ::CloseHandle(handle_);
    handle_ = nullptr;
    id_ = 0;
    TChildEnd end;
    if (stoppedHard_ && code == StoppedHard) {
        end.signal = KilledSignal;
    } else {
        end.exited = true;
        end.exitStatus = static_cast<int>(code);
    }
    return end;
}

void TChildProcess::AskToStop() const
{
    if (id_ <= 0)
        return;
    const HANDLE event = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, StopEventName(static_cast<DWORD>(id_)).c_str());
    if (event) {
        ::SetEvent(event);
        ::CloseHandle(event);
    }
}

void TChildProcess::StopNow() const
{
    if (id_ > 0 && handle_) {
        stoppedHard_ = true;
        ::TerminateProcess(handle_, StoppedHard);
    }
}
