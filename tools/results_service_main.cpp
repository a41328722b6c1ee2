// hittally-results-service: the local results service. Brings its index up
// to date with the corpus folders it is given (or, with no index yet, with
// the Japanese documentation Debian installs), then answers search requests
// on 127.0.0.1 until stopped. The first line on standard output names the
// address it serves on; indexing reports on standard error.
#include "tools/IndexUpdate.h"
#include "tools/ResultsService.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Doubles as a printf format: main fills its one %d with the built-in port, so a literal percent
// sign added to this text has to be written twice.
constexpr const char *Usage = "usage: hittally-results-service [--corpus FOLDER]... [--db FOLDER] [--index-only]\n"
                              "                                [--port N] [--delay-ms N]\n"
                              "\n"
                              "Counts the documents of a corpus that contain every term of a keyword and\n"
                              "answers the search requests of HitTally with them, on 127.0.0.1.\n"
                              "\n"
                              "  --corpus FOLDER  bring the index up to date with the files below FOLDER\n"
                              "                   (may be given more than once); without it, an existing\n"
                              "                   index is served as it is, and with no index yet the\n"
                              "                   Japanese documentation installed on this system is read\n"
                              "  --db FOLDER      the index folder (default: the hittally/index folder in\n"
                              "                   the user's data folder, ~/.local/share)\n"
                              "  --index-only     stop once the index is up to date\n"
                              "  --port N         the port to serve on (default %d; 0 picks a free one)\n"
                              "  --delay-ms N     answer every request N milliseconds late\n"
                              "  --idle-exit N    stop after N seconds without a request\n"
                              "  --help           show this text\n"
                              "  --version        show the version\n";

// Japanese documentation Debian packages install; the default corpus.
const char *const DefaultCorpus[] = {"/usr/share/man/ja", "/usr/share/debian-reference", "/usr/share/doc/debian/FAQ/ja",
                                     "/usr/share/doc/debian-policy/ja"};

// Accepts a whole decimal number from 0 up to the largest int. Empty text, a leading plus sign,
// trailing characters, a negative number and one too large for an int all give false. value may
// have been written even then ("80x" leaves 80 in it), so a caller has to go by the result.
bool ReadNumber(const char *text, int &value)
{
    const std::string_view s(text);
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    return error == std::errc() && end == s.data() + s.size() && value >= 0;
}

std::string DefaultIndexFolder()
{
    const char *data = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is passed over; the index would otherwise move with the working
    // directory.
    if (data && data[0] == '/')
        return std::string(data) + "/hittally/index";
    const char *home = std::getenv("HOME");
    // Without HOME the folder is taken below the working directory, as
    // ./.local/share/hittally/index.
    return std::string(home ? home : ".") + "/.local/share/hittally/index";
}

// Progress on a terminal: a bar that redraws itself on one line.
class TReport {
public:
    TReport() : terminal_(::isatty(STDERR_FILENO) != 0) {}

    // The callbacks hold this, so the report has to outlive the progress object and every copy of
    // it.
    TIndexProgress Progress()
    {
        TIndexProgress progress;
        progress.advanced = [this](long long done, long long total) { Advanced(done, total); };
        progress.skipped = [this](const std::string &what, const std::string &why) {
            ClearBar();
            std::fprintf(stderr, "skipped %s: %s\n", what.c_str(), why.c_str());
        };
        return progress;
    }

    void Finished(const TIndexSummary &summary)
    {
        // The bar ends without a line break, so the summary would otherwise run on behind it.
        ClearBar();
        std::fprintf(stderr, "%s\n", SummaryLine(summary).c_str());
    }

private:
    void Advanced(long long done, long long total)
    {
        // A total of 0 would divide by zero below; and when standard error is a file or a pipe,
        // redrawing would fill it with carriage returns.
        if (!terminal_ || total == 0)
            return;
        constexpr int Width = 40;
        // The product comes before the division, as done / total alone would be 0 until the end.
        // With 50 of 200 files done, 50 * 40 / 200 gives 10 filled cells.
        const int filled = static_cast<int>(done * Width / total);
        // The precision cuts the row of 40 marks to the filled cells, and the padded empty string
        // adds the blanks, so the closing bracket stays in place. The row has to be at least Width
        // marks long.
        std::fprintf(stderr, "\r[%.*s%*s] %lld/%lld files", filled, "########################################",
                     Width - filled, "", done, total);
        std::fflush(stderr);
        barShown_ = true;
    }

    void ClearBar()
    {
        // Returns to the start of the line and erases to its end. barShown_ is set only on a
        // terminal, which keeps the escape sequence out of redirected output.
        if (barShown_)
            std::fputs("\r\033[K", stderr);
        barShown_ = false;
    }

    bool terminal_;
    bool barShown_ = false;
};

} // namespace

// Exits with 0 when done or stopped, 1 when the index or the service fails, and 2 for a bad
// option.
int main(int argc, char *argv[])
{
    // The port the program's built-in endpoint points at.
    int port = HITTALLY_SERVICE_PORT;
    std::vector<std::string> corpus;
    std::string db;
    bool indexOnly = false;
    int delayMs = 0;
    int idleExit = 0;
    for (int i = 1; i < argc; ++i) {
        // Taking a value moves i on, so the option's own place is kept for the message, which then
        // shows both option and value.
        const int at = i;
        const std::string_view option = argv[i];
        // Null behind the last argument. An option that needs a value then matches no branch below
        // and is reported as bad.
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool good = true;
        if (option == "--help") {
            std::printf(Usage, HITTALLY_SERVICE_PORT);
            return 0;
        } else if (option == "--version") {
            std::printf("hittally-results-service %s\n", HITTALLY_VERSION);
            return 0;
        } else if (option == "--index-only") {
            indexOnly = true;
        } else if (option == "--port" && value) {
            good = ReadNumber(value, port) && port <= 65535;
            ++i;
        } else if (option == "--corpus" && value) {
            corpus.emplace_back(value);
            ++i;
        } else if (option == "--db" && value) {
            db = value;
            ++i;
        } else if (option == "--delay-ms" && value) {
            good = ReadNumber(value, delayMs);
            ++i;
        } else if (option == "--idle-exit" && value) {
            // An idleExit of 0 stands for no limit further down, so 0 is refused as a given value.
            good = ReadNumber(value, idleExit) && idleExit > 0;
            ++i;
        } else {
            good = false;
        }
        if (!good) {
            std::fprintf(stderr, "hittally-results-service: bad option %s%s%s (see --help)\n", argv[at],
                         i > at ? " " : "", i > at ? argv[i] : "");
            return 2;
        }
    }
    if (db.empty())
        db = DefaultIndexFolder();

    try {
        // The default folders are looked at only when no folder was given and there is no index
        // yet. Once an index exists, a start without --corpus skips the update and serves it
        // unchanged.
        if (corpus.empty() && CurrentGeneration(db).empty()) {
            for (const char *folder : DefaultCorpus)
                if (std::filesystem::is_directory(folder))
                    corpus.emplace_back(folder);
            if (corpus.empty()) {
                std::fprintf(stderr,
                             "hittally-results-service: no index in %s and no corpus to build one: "
                             "install manpages-ja or give --corpus FOLDER\n",
                             db.c_str());
                return 1;
            }
            std::fprintf(stderr, "building the index in %s from the Japanese documentation installed here\n",
                         db.c_str());
        }
        if (!corpus.empty()) {
            TReport report;
            const TIndexSummary summary = UpdateIndex(db, corpus, report.Progress());
            report.Finished(summary);
        }
        if (indexOnly)
            return 0;

        // The search handler refers to this variable, so it is declared before the service and is
        // destroyed after it.
        std::unique_ptr<TSearchIndex> index = OpenCurrentIndex(db);
        TResultsService service([&index](const std::string &keyword) { return index->Search(keyword); });
        service.SetDelay(delayMs);
        // Binding is separate from serving so that the port is known, and can be printed, before
        // Serve() takes over this thread. With port 0 bound differs from port.
        const int bound = service.Bind(port);
        if (bound < 0) {
            std::fprintf(stderr, "hittally-results-service: cannot listen on 127.0.0.1:%d\n", port);
            return 1;
        }
        std::printf("http://127.0.0.1:%d\n", bound);
        // Standard output is buffered when it is a pipe, so a program waiting there for the
        // address would not get it while Serve() runs.
        std::fflush(stdout);
        std::fprintf(stderr, "results service on http://127.0.0.1:%d, %lld documents in %s\n", bound,
                     index->DocumentCount(), db.c_str());
        // Started on demand by the program, it goes once nobody asks.
        std::atomic<bool> serving{true};
        std::thread idleWatch;
        // Looks at the idle time every 200 milliseconds and, once the limit is reached, calls
        // Stop(), which makes Serve() return on the main thread.
        if (idleExit > 0)
            idleWatch = std::thread([&] {
                while (serving && service.IdleSeconds() < idleExit)
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                service.Stop();
            });
        service.Serve();
        // When serving ended for another reason, this lets the watch leave its loop at its next
        // look instead of waiting for the idle limit.
        serving = false;
        // A thread still joinable at its destruction would end the program, and the watch uses
        // serving and service by reference, so it has to finish before they go.
        if (idleWatch.joinable())
            idleWatch.join();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "hittally-results-service: %s\n", error.what());
        return 1;
    }
    return 0;
}
