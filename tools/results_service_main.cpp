// hittally-results-service [--port N] [--corpus FOLDER] [--delay-ms N]:
// serves results pages for searches of the documents below FOLDER (by
// default the Japanese manual pages) on 127.0.0.1 until stopped, each
// answer after N milliseconds when asked to play a slow service. With
// --port 0 it picks a free port; the first line on standard output names
// the address it serves on.
#include "tools/ResultsService.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

bool ReadNumber(const char *text, int &value)
{
    const std::string_view s(text);
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    return error == std::errc() && end == s.data() + s.size() && value >= 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // The port the program's built-in endpoint points at.
    int port = HITTALLY_SERVICE_PORT;
    std::string corpus = "/usr/share/man/ja";
    int delayMs = 0;
    for (int i = 1; i < argc; i += 2) {
        const char *option = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool good = value != nullptr;
        if (good && std::strcmp(option, "--port") == 0)
            good = ReadNumber(value, port) && port <= 65535;
        else if (good && std::strcmp(option, "--corpus") == 0)
            corpus = value;
        else if (good && std::strcmp(option, "--delay-ms") == 0)
            good = ReadNumber(value, delayMs);
        else
            good = false;
        if (!good) {
            std::fprintf(stderr, "usage: %s [--port N] [--corpus FOLDER] [--delay-ms N]\n", argv[0]);
            return 2;
        }
    }
    TCorpus documents = TCorpus::Load(corpus);
    const std::size_t count = documents.Size();
    TResultsService service(std::move(documents));
    service.SetDelay(delayMs);
    const int bound = service.Bind(port);
    if (bound < 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("http://127.0.0.1:%d\n", bound);
    std::fflush(stdout);
    std::fprintf(stderr, "results service on http://127.0.0.1:%d, %zu documents from %s\n", bound, count,
                 corpus.c_str());
    service.Serve();
    return 0;
}
