#pragma once
// What the results service's benchmarks share: the default corpus's text
// to make documents from, the service run as a process of its own, its
// memory as the system reports it, and percentiles.
#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace bench {

// The text of the Japanese documentation installed here, normalised, as
// code points with white space folded; empty when it is not installed.
std::u32string SourceText();
std::string Utf8(const std::u32string &text);
double Percentile(std::vector<double> values, double p);
double Seconds(std::chrono::steady_clock::time_point since);
// One figure with its target, marked when it is missed.
void Report(const char *bench, const char *what, double value, const char *unit, const char *comparison, double target);

// A line of /proc/PID/status, in kB: VmRSS is all the process holds in
// memory, RssAnon its own memory, RssFile pages of the files it maps (the
// index; the system can drop and reread them); -1 when it is gone.
long StatusKb(pid_t pid, const std::string &field);

// The service as a process of its own, started with the arguments; when
// it serves, its first line is its address.
struct TService {
    pid_t pid = -1;
    int port = 0;

    explicit TService(const std::vector<std::string> &arguments, bool serving = true);
    ~TService();
    TService(const TService &) = delete;
    TService &operator=(const TService &) = delete;
    // Waits for it to end (an --index-only run): its exit status, and the
    // most own and mapped memory seen while it ran, sampled every 50 ms.
    int Wait(long &peakOwnKb, long &peakMappedKb);
};

} // namespace bench
