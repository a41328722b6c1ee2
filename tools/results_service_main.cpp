// hittally-results-service [--port N] [--corpus FOLDER] [--delay-ms N]:
// serves results pages for searches of the documents below FOLDER (by
// default the Japanese manual pages) on 127.0.0.1 until stopped, each
// answer after N milliseconds when asked to play a slow service.
#include "tools/ResultsService.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char *argv[])
{
    int port = 18930;
    std::string corpus = "/usr/share/man/ja";
    int delayMs = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--corpus") == 0 && i + 1 < argc) {
            corpus = argv[++i];
        } else if (std::strcmp(argv[i], "--delay-ms") == 0 && i + 1 < argc) {
            delayMs = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--port N] [--corpus FOLDER] [--delay-ms N]\n", argv[0]);
            return 2;
        }
    }
    Corpus documents = Corpus::Load(corpus);
    std::fprintf(stderr, "results service on http://127.0.0.1:%d, %zu documents from %s\n", port, documents.Size(),
                 corpus.c_str());
    ResultsService service(std::move(documents));
    service.SetDelay(delayMs);
    if (!service.Run(port)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    return 0;
}
