#include "service/commands/ServeCommand.h"

#include "index/SourceList.h"
#include "owner/BrowserLanding.h"
#include "service/api/FetchApi.h"
#include "service/api/SourcesApi.h"
#include "service/commands/DefaultFolders.h"
#include "service/commands/OpenCommand.h"
#include "service/commands/SourceWords.h"
#include "service/http/ResultsService.h"
#include "service/pages/Pages.h"
#include "service/runners/FetchRunner.h"
#include "service/runners/IndexRunner.h"
#include "service/search/ServedIndex.h"
#include "words/WordCutter.h"
#include "words/WordsPass.h"

#include "system/BackgroundPriority.h"
#include "system/HeapTuning.h"
#include "system/OwnProgram.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

int ServeIndex(const TServiceOptions &options, const std::string &key, bool updateKept, bool corpusGiven)
{
    const std::string &db = options.db;
    const bool open = options.open;
    const bool words = options.words;
    const int idleExit = options.idleExit;
    // Each thread that allocates would get a heap of its own (up to
    // eight per core), each keeping what it once held: with the
    // server's workers and the counting threads, that came to more
    // memory than the counting itself needs.
    LimitHeapArenas(2);
    // A count reads posting lists into buffers of up to megabytes.
    // Given back to the system after each keyword, they came back as
    // fresh pages for the next, the faults costing more than the
    // reading: what a count freed is kept for the next one.
    MapOnlyBlocksAbove(32 * 1024 * 1024);
    KeepFreeHeapUpTo(256 * 1024 * 1024);
    TServedIndex index(db);
    const TUniDicPlaces dictionary = UniDicPlaces(db);
    TPageContext pages(SearchIn(index, dictionary));
    TResultsService service(key);
    ServePages(service, pages);
    // Each index run is this program again, in a process of its own.
    TIndexRunner runner(OwnProgram(), db, [&index] {
        const std::string why = index.Reopen();
        if (!why.empty())
            std::fprintf(stderr, "hittally-results-service: the new index cannot be opened: %s\n", why.c_str());
    });
    ServeSources(service, runner, index, db);
    // Corpora fetched from the catalogue go beside the index.
    std::vector<std::string> problems;
    TDownloadOptions fetching;
    fetching.userAgent = std::string("HitTally/") + HITTALLY_VERSION;
    TFetchRunner fetcher(
        ServiceCatalogue(problems), CorporaFolder(db), fetching,
        [&db, &runner](const std::string &path, const std::string &split, const std::string &replaces) {
            return KeepFetchedSource(db, runner, path, split, replaces);
        });
    // The words' dictionary, once fetched, cuts the words of the sources
    // in use in an index run, which reads the kept list: one is made of
    // what the index holds where there is none yet (the installed
    // documentation a first start counted in).
    fetcher.OnDictionaryKept([&db, &runner] {
        try {
            EditSourceList(db, [](std::vector<TCorpusSource> &) { return std::string(); });
            runner.Update();
        } catch (const std::exception &error) {
            std::fprintf(stderr, "hittally-results-service: words: %s\n", error.what());
        }
    });
    for (const std::string &problem : problems)
        std::fprintf(stderr, "hittally-results-service: catalogue %s\n", problem.c_str());
    // An older release's files go once its index is out of use; the
    // fetched wikis are looked at for newer dumps once a day.
    fetcher.ServeAlongside([&index](const std::string &path) { return index.DocumentsBySource().count(path) > 0; });
    ServeFetches(service, fetcher);
    pages.SetSourceNotes([&fetcher] {
        return TSourceNotes{fetcher.Credits(), fetcher.SourceNames(), fetcher.WordsDictionaryName()};
    });
    service.SetDelay(options.delayMs);
    const int bound = service.Bind(options.port);
    if (bound < 0) {
        std::fprintf(stderr, "hittally-results-service: cannot listen on 127.0.0.1:%d\n", options.port);
        return 1;
    }
    // The first line names where the service answers: with --open, as
    // the one-time link for the user's browser.
    const std::string link = open ? BrowserLink(bound, service.NewBrowserToken()) : std::string();
    std::printf("%s\n", open ? link.c_str() : ("http://127.0.0.1:" + std::to_string(bound)).c_str());
    std::fflush(stdout);
    if (open)
        std::thread([link] { OpenInBrowser(link); }).detach();
    std::fprintf(stderr, "results service on http://127.0.0.1:%d, %lld documents in %s\n", bound, index.DocumentCount(),
                 db.c_str());
    if (updateKept)
        runner.Update();
    // The words of a corpus given here (or of the documentation a first
    // start reads, or what an earlier start left uncut) follow its index
    // beside the counting, at low priority, told in the status as an
    // index run's are (the kept sources' come with their index runs).
    std::atomic<bool> cutting{true};
    std::thread cutter;
    if (words && !updateKept && (corpusGiven || !dictionary.Found().empty()) && !WordsKept(db)) {
        runner.OwnWordsAdvanced(0, 0, {});
        cutter = std::thread([&db, &cutting, &runner] {
            LowerThisThreadPriority();
            try {
                CutWordsOf(db, cutting, false, &runner);
            } catch (const std::exception &error) {
                std::fprintf(stderr, "hittally-results-service: words: %s\n", error.what());
            }
            runner.OwnWordsEnded();
        });
    }
    // Started on demand by the program, it goes once nobody asks.
    std::atomic<bool> serving{true};
    std::thread idleWatch;
    if (idleExit > 0)
        idleWatch = std::thread([&] {
            while (serving && (service.IdleSeconds() < idleExit || runner.Busy() || fetcher.Busy()))
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            service.Stop();
        });
    service.Serve();
    serving = false;
    cutting = false;
    if (idleWatch.joinable())
        idleWatch.join();
    if (cutter.joinable())
        cutter.join();
    return 0;
}
