/*
 * Gives the service's benchmarks their input text, their figures and a child process to measure.
 * SourceText reads the installed documentation into code points, and Utf8 turns such text back
 * into bytes. TService forks the service and, when it serves, blocks until its first output line
 * gives the port. A run that ends by itself is followed with Wait, which samples memory through
 * StatusKb; otherwise the destructor ends the process.
 */
#include "ServiceProcess.h"

#include "ReferenceSearch.h"
#include "corpus/DocumentReaders.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace bench {

std::u32string SourceText()
{
    static const char *const Sources[] = {"/usr/share/man/ja", "/usr/share/debian-reference",
                                          "/usr/share/doc/debian/FAQ/ja", "/usr/share/doc/debian-policy/ja"};
    std::string text;
    for (const char *folder : Sources) {
        std::error_code error;
        // A folder that is not installed sets the error and leaves the iterator at its end, so it
        // adds nothing and the next one is tried.
        for (fs::recursive_directory_iterator it(folder, error), end; it != end; it.increment(error)) {
            if (error || !it->is_regular_file(error))
                continue;
            for (const TDocument &document : ReadAllDocuments(it->path().string()))
                text += document.text + " ";
        }
    }
    const std::u32string points = reference::Normalized(text);
    std::u32string folded;
    // White space is kept only after a character other than a space, so a run shrinks to one space
    // and leading space is dropped: "a", newline, tab, "b" becomes "a b".
    for (const char32_t c : points)
        if (!(c == U' ' || c == U'\n' || c == U'\t' || c == U'\r') || (!folded.empty() && folded.back() != U' '))
            folded += (c == U'\n' || c == U'\t' || c == U'\r') ? U' ' : c;
    return folded;
}

std::string Utf8(const std::u32string &text)
{
    std::string out;
    for (const char32_t c : text) {
        char bytes[U8_MAX_LENGTH];
        std::int32_t length = 0;
        // The macro advances length itself and checks no bounds; U8_MAX_LENGTH bytes hold any one
        // code point.
        U8_APPEND_UNSAFE(bytes, length, static_cast<UChar32>(c));
        out.append(bytes, static_cast<std::size_t>(length));
    }
    return out;
}

double Percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    // Needs at least one value. With four values, p = 0.5 gives index 2, the third smallest; p = 1
    // would give index 4 and is capped at 3.
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Report(const char *bench, const char *what, double value, const char *unit, const char *comparison, double target)
{
    const bool met = std::string(comparison) == "at most" ? value <= target : value >= target;
    std::printf("%s %s = %.2f %s (target %s %.1f)%s\n", bench, what, value, unit, comparison, target,
                met ? "" : "  ** missed **");
    std::fflush(stdout);
}

long StatusKb(pid_t pid, const std::string &field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // The colon makes the field match as a whole name, and stol skips the padding before the
    // number and stops at the unit.
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

TService::TService(const std::vector<std::string> &arguments, bool serving)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return;
    pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        std::vector<char *> argv{const_cast<char *>(HITTALLY_RESULTS_SERVICE)};
        for (const std::string &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(HITTALLY_RESULTS_SERVICE, argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    if (serving) {
        // Read byte by byte up to the newline, end of file or a full buffer. A child that could
        // not start the service exits with 127, which ends the read and leaves port at 0.
        char line[128] = {};
        std::size_t n = 0;
        while (n + 1 < sizeof line && ::read(pipeFds[0], line + n, 1) == 1 && line[n] != '\n')
            ++n;
        const std::string address(line, n);
        const auto colon = address.rfind(':');
        if (colon != std::string::npos)
            port = std::atoi(address.c_str() + colon + 1);
    }
    ::close(pipeFds[0]);
}

int TService::Wait(long &peakOwnKb, long &peakMappedKb)
{
    peakOwnKb = peakMappedKb = 0;
    int status = 0;
    // Returns 0 while the child runs and reaps it once it has ended. A -1 from StatusKb cannot
    // lower a peak, as both start at 0.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        peakOwnKb = std::max(peakOwnKb, StatusKb(pid, "RssAnon"));
        peakMappedKb = std::max(peakMappedKb, StatusKb(pid, "RssFile"));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The number may be reused once the child is reaped, so the destructor must not signal it.
    pid = -1;
    // Follows the shell's convention: a child killed by signal 9 gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TService::~TService()
{
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
}

} // namespace bench
