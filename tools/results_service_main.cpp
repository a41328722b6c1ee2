// hittally-results-service [--port N]: serves the stand-in results pages
// on 127.0.0.1 until stopped.
#include "tools/ResultsService.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char *argv[])
{
    int port = 18930;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--port N]\n", argv[0]);
            return 2;
        }
    }
    ResultsService service;
    std::fprintf(stderr, "results service on http://127.0.0.1:%d\n", port);
    if (!service.Run(port)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    return 0;
}
