/*
 * Starts a child program and follows it to its end. An ordinary child goes through posix_spawn; a
 * background one is forked, so that its priority, limits and descriptors can be set before exec.
 * Wait collects the end and clears id_, after which the stop calls do nothing.
 */
#include "system/ChildProcess.h"

#include "system/BackgroundPriority.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char **environ;

bool TChildEnd::BusError() const
{
    return !exited && signal == SIGBUS;
}

bool TChildProcess::Start(const TChildOptions &options)
{
    // exec wants writable char pointers, so they point into this copy, which must outlive the
    // call. Both are built before fork, since allocating in the child is not safe there.
    std::vector<std::string> texts = options.argv;
    std::vector<char *> argv;
    argv.reserve(texts.size() + 1);
    for (std::string &text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    if (!options.background) {
        pid_t child = 0;
        const int failed = options.searchPath ? ::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ)
                                              : ::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ);
        if (failed != 0) {
            // posix_spawn returns its error instead of setting errno.
            errno = failed;
            return false;
        }
        id_ = child;
        return true;
    }
    const pid_t starter = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec. A disk full under
        // the child's mapped files leaves no core dump to fill it further.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A starter that died before prctl took effect would send no death signal; the changed
        // parent id shows it.
        if (::getppid() != starter)
            ::_exit(127);
        ::setpriority(PRIO_PROCESS, 0, BackgroundNiceness);
        const struct rlimit noCore {
        };
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC); // the starter's sockets stay with it
        // This must follow close_range, which marks each descriptor from 3 up to close at exec;
        // clearing the flag keeps this one open.
        if (options.passOn >= 0)
            ::fcntl(options.passOn, F_SETFD, 0);
        if (options.searchPath)
            ::execvp(argv[0], argv.data());
        else
            ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (pid < 0)
        return false;
    // A background program that cannot be run still counts as started; Wait then reports exit
    // status 127.
    id_ = pid;
    return true;
}

std::optional<TChildEnd> TChildProcess::Wait(bool block)
{
    if (id_ <= 0)
        return std::nullopt;
    int status = 0;
    pid_t got = 0;
    while ((got = ::waitpid(static_cast<pid_t>(id_), &status, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
    }
    // With block false, 0 means the child still runs: id_ stays, so Wait can be called again.
    if (got <= 0)
        return std::nullopt;
    id_ = 0;
    TChildEnd end;
    end.exited = WIFEXITED(status);
    end.exitStatus = end.exited ? WEXITSTATUS(status) : 0;
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return end;
}

void TChildProcess::AskToStop() const
{
    if (id_ > 0)
        ::kill(static_cast<pid_t>(id_), SIGTERM);
}

void TChildProcess::StopNow() const
{
    if (id_ > 0)
        ::kill(static_cast<pid_t>(id_), SIGKILL);
}
