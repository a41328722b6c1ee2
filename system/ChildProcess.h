#pragma once
// A program started as a process of its own: started, waited for with or
// without blocking, asked to stop and stopped hard, and how it ended. The
// object is the starter's handle on it; dropping the handle neither waits
// for the process nor stops it.

#include <optional>
#include <string>
#include <vector>

struct TChildOptions {
    // The program and its arguments: argv[0] is what is started, a path,
    // or with searchPath a name looked for in the folders of PATH.
    std::vector<std::string> argv;
    bool searchPath = false;
    // Work that yields to the starter's: started at background priority,
    // without core dumps, ended when the starter ends (and not started at
    // all when the starter has ended by the time it would run). None of
    // the starter's open files go with it but passOn.
    bool background = false;
    // A descriptor of the starter's (a channel's end) that a background
    // child keeps under the same number; -1 for none.
    int passOn = -1;
};

// How a process ended: with an exit status, or ended by a signal.
struct TChildEnd {
    bool exited = false;
    int exitStatus = 0; // when exited
    int signal = 0;     // when not: the signal's number
    // Whether it was ended for touching a page of a mapped file that
    // cannot be had (the disk full under it, the file cut short).
    bool BusError() const;
};

class TChildProcess {
public:
    TChildProcess() = default;
    TChildProcess(const TChildProcess &) = delete;
    TChildProcess &operator=(const TChildProcess &) = delete;

    // Starts the program; false (errno says why) when no process could be
    // made. A program that cannot be run once the process is made ends
    // with exit status 127.
    bool Start(const TChildOptions &options);
    bool Started() const { return id_ > 0; }
    long long Id() const { return id_; }

    // How it ended once it has; with block, waits for that. Nothing while
    // it runs (or when it was waited for already).
    std::optional<TChildEnd> Wait(bool block);
    // Asks it to stop (it may finish what it does first), then ends it at
    // once. Safe from any thread while the process has not been waited for.
    void AskToStop() const;
    void StopNow() const;

private:
    long long id_ = 0;
    // The system's handle on the process, where it gives one apart from
    // its id, and whether StopNow ended it (Windows: a POSIX system says
    // both by the id and the signal).
    [[maybe_unused]] void *handle_ = nullptr;
    [[maybe_unused]] mutable bool stoppedHard_ = false;
};
