// hittally-results-service: the local results service. Brings its index up
// to date with the corpus folders it is given (or, with no index yet, with
// the Japanese documentation Debian installs), then answers search requests
// on 127.0.0.1 until stopped. The first line on standard output names the
// address it serves on; indexing reports on standard error.
#include "index/IndexUpdate.h"
#include "index/SourceList.h"
#include "service/api/FetchApi.h"
#include "service/api/SourcesApi.h"
#include "service/http/ResultsService.h"
#include "service/pages/Pages.h"
#include "service/runners/FetchRunner.h"
#include "service/runners/IndexRunner.h"
#include "service/search/ServedIndex.h"
#include "words/WordsPass.h"

#include "owner/BrowserLanding.h"
#include "owner/OwnerKey.h"
#include "system/PortListener.h"

#include "system/BackgroundPriority.h"
#include "system/ChildProcess.h"
#include "system/CurrentUser.h"
#include "system/DesktopSession.h"
#include "system/HeapTuning.h"
#include "system/OwnProgram.h"
#include "system/OwnerOnly.h"
#include "system/Terminal.h"
#include "system/UserFolders.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// Where corpora fetched from the catalogue are kept: beside the index
// folder, one place whatever --db says.
std::string CorporaFolder(const std::string &db)
{
    return (std::filesystem::path(db).parent_path() / "corpora").string();
}

constexpr const char *Usage =
    "usage: hittally-results-service [--corpus PATH [--split HOW]]... [--db FOLDER]\n"
    "                                [--index-only] [--no-words] [--port N] [--delay-ms N]\n"
    "                                [--open]\n"
    "       hittally-results-service [--add PATH [--split HOW]]... [--remove PATH]...\n"
    "                                [--list] [--db FOLDER] [--port N]\n"
    "       hittally-results-service [--catalogue | --fetch ID | --fetch-stop ID] [--db FOLDER]\n"
    "                                [--port N]\n"
    "\n"
    "Counts the documents of a corpus that contain every term of a keyword and\n"
    "answers the search requests of HitTally with them, on 127.0.0.1, to the\n"
    "user who runs it only (with the key it keeps in the hittally folder of\n"
    "$XDG_RUNTIME_DIR, or of ~/.config when that is not set).\n"
    "\n"
    "  --corpus PATH    bring the index up to date with the files below the folder\n"
    "                   PATH, or with the file PATH (a dump, an archive; may be\n"
    "                   given more than once); without it, an existing\n"
    "                   index is served as it is, and with no index yet the\n"
    "                   Japanese documentation installed on this system is read\n"
    "  --add PATH       add the folder or file PATH to the sources kept beside the\n"
    "                   index, which every start of the service serves and brings\n"
    "                   up to date beside the counting (the service running on\n"
    "                   the port is told)\n"
    "  --remove PATH    take PATH out of the kept sources\n"
    "  --list           show the kept sources\n"
    "  --catalogue      show the public corpora that can be fetched (the catalogue\n"
    "                   installed with the program, with the entries of the user's\n"
    "                   ~/.config/hittally/catalogue.json over it)\n"
    "  --fetch ID       fetch the catalogue's entry ID, resumably and checked, and\n"
    "                   keep it as a source: by the service running on the port,\n"
    "                   which goes on with it after this stops, or here; shows\n"
    "                   how far it has come until it is done\n"
    "  --fetch-stop ID  stop the running service's fetch of ID (the bytes fetched\n"
    "                   are kept, to go on from)\n"
    "  --split HOW      how the plain text of the --corpus or --add before it is made\n"
    "                   documents: whole (the default), paragraph (a document per\n"
    "                   block of lines between blank lines) or line\n"
    "  --db FOLDER      the index folder (default: the hittally/index folder in\n"
    "                   the user's data folder, ~/.local/share)\n"
    "  --index-only     stop once the index is up to date and the words of its\n"
    "                   documents are cut\n"
    "  --no-words       do not cut the words of the documents (the lists of what\n"
    "                   surrounds a keyword and the counts by lemma need them;\n"
    "                   the string counts do not); the words are cut after the\n"
    "                   index, with UniDic; the sources of --add are kept\n"
    "                   without words for good\n"
    "  --port N         the port to serve on (default %d; 0 picks a free one)\n"
    "  --delay-ms N     answer every request N milliseconds late\n"
    "  --idle-exit N    stop after N seconds without a request\n"
    "  --open           print a one-time link that lets this user's web browser\n"
    "                   in, and open it there (the service already running on\n"
    "                   the port is asked for it; otherwise this one serves)\n"
    "  --help           show this text\n"
    "  --version        show the version\n";

bool ReadNumber(const char *text, int &value)
{
    const std::string_view s(text);
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    return error == std::errc() && end == s.data() + s.size() && value >= 0;
}

// The catalogue installed beside the program (…/bin/../share/hittally),
// or beside it in the build tree.
std::string InstalledCatalogue()
{
    std::error_code error;
    const std::filesystem::path program = OwnProgramFolder();
    for (const std::filesystem::path &candidate :
         {program / "../share/hittally/catalogue.json", program / "share/hittally/catalogue.json"})
        if (std::filesystem::exists(candidate, error))
            return candidate.lexically_normal().string();
    return "/usr/share/hittally/catalogue.json";
}

// The user's own catalogue entries: catalogue.json in the hittally folder
// of the user's config folder.
std::string UserCatalogue()
{
    return ConfigFolder() + "/hittally/catalogue.json";
}

std::string DefaultIndexFolder()
{
    return DataFolder() + "/hittally/index";
}

// Opens the link in the desktop's browser, when there is a desktop,
// through a page of the user's own (see BrowserLanding.h).
void OpenInBrowser(const std::string &link)
{
    if (!DesktopSessionRuns())
        return;
    const std::string page = WriteBrowserLanding(link);
    if (page.empty())
        return;
    TChildOptions options;
    options.argv = {"xdg-open", page};
    options.searchPath = true;
    TChildProcess opener;
    if (opener.Start(options))
        opener.Wait(true);
}

// With --open and the user's own service already on the port: asks it for
// a one-time link. False when none of the user's answers there.
bool LinkFromRunningService(int port, const std::string &key, std::string &link)
{
    if (PortListenerOwner(port) != CurrentUserId())
        return false;
    httplib::Client client("127.0.0.1", port);
    const auto answer = client.Post(TResultsService::TokenPath, {{OwnerKeyHeader, key}}, std::string(), "text/plain");
    if (!answer || answer->status != 200)
        return false;
    std::string token = answer->body;
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r'))
        token.pop_back();
    link = BrowserLink(port, token);
    return true;
}

// Progress on a terminal: a bar that redraws itself on one line.
// Cuts the words of the sources in use, after their index; going false
// stops it (what is whole stays). tell: the progress on stderr; runner,
// when given, tells it in the status and may stop it.
void CutWordsOf(const std::string &db, const std::atomic<bool> &going, bool tell, TIndexRunner *runner = nullptr)
{
    if (!HasUniDic()) {
        std::fprintf(stderr,
                     "hittally-results-service: the lists of what surrounds a keyword need UniDic (%s); "
                     "the counts do not\n",
                     UniDicInstall);
        return;
    }
    int told = -1;
    const bool whole = CutWords(db, [&](const TWordsProgress &progress) {
        if (runner && !runner->OwnWordsAdvanced(progress.doneDocuments, progress.totalDocuments, progress.source))
            return false;
        const int percent = progress.totalDocuments > 0
                                ? static_cast<int>(progress.doneDocuments * 100 / progress.totalDocuments)
                                : 100;
        if (tell && percent != told) {
            told = percent;
            std::fprintf(stderr, "\rwords: %d%%%s", percent, percent == 100 ? "\n" : "");
        }
        return going.load();
    });
    if (tell && !whole)
        std::fprintf(stderr, "\nwords: stopped\n");
}

class TReport {
public:
    TReport() : terminal_(ErrorsGoToTerminal()) {}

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
        ClearBar();
        std::fprintf(stderr, "%s\n", SummaryLine(summary).c_str());
    }

private:
    // The bar follows the bytes read (as stored: compressed bytes for a
    // compressed file), with the time left at the pace so far.
    void Advanced(long long done, long long total)
    {
        if (!terminal_ || total == 0)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastDrawn_ < std::chrono::milliseconds(100) && done < total)
            return;
        lastDrawn_ = now;
        constexpr int Width = 40;
        const int filled = static_cast<int>(std::min(done, total) * Width / total);
        const double elapsed = std::chrono::duration<double>(now - started_).count();
        char left[32] = "";
        if (done > 0 && done < total && elapsed > 1) {
            const auto seconds =
                static_cast<long long>(elapsed * static_cast<double>(total - done) / static_cast<double>(done));
            std::snprintf(left, sizeof left, ", %lld:%02lld left", seconds / 60, seconds % 60);
        }
        std::fprintf(stderr, "\r[%.*s%*s] %.1f/%.1f MB%s\033[K", filled, "########################################",
                     Width - filled, "", static_cast<double>(done) / 1e6, static_cast<double>(total) / 1e6, left);
        std::fflush(stderr);
        barShown_ = true;
    }

    void ClearBar()
    {
        if (barShown_)
            std::fputs("\r\033[K", stderr);
        barShown_ = false;
    }

    bool terminal_;
    bool barShown_ = false;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastDrawn_{};
};

// --add, --remove, --list: the kept sources edited and shown; the user's
// service on the port, when one runs, is told to read them.
int EditKeptSources(const std::string &db, const std::vector<TCorpusSource> &adds,
                    const std::vector<std::string> &removes, bool list, int port, const std::string &key)
{
    int status = 0;
    bool changed = false;
    for (const TCorpusSource &source : adds) {
        const std::string refused = AddSource(db, source);
        if (!refused.empty()) {
            std::fprintf(stderr, "hittally-results-service: cannot add %s: %s\n", source.path.c_str(), refused.c_str());
            status = 1;
        } else {
            changed = true;
        }
    }
    for (const std::string &path : removes) {
        const std::string refused = RemoveSource(db, path);
        if (!refused.empty()) {
            std::fprintf(stderr, "hittally-results-service: cannot remove %s: %s\n", path.c_str(), refused.c_str());
            status = 1;
        } else {
            changed = true;
        }
    }
    if (list) {
        if (const std::optional<std::vector<TCorpusSource>> kept = LoadSourceList(db)) {
            // A source kept without its words says so in a third column.
            for (const TCorpusSource &source : *kept)
                std::printf("%s\t%s%s\n", source.path.c_str(), TextSplitName(source.split),
                            source.words ? "" : "\tno-words");
        } else {
            // None kept yet: the sources the index holds, which the first
            // list starts from.
            for (const auto &[path, generation] : IndexedSources(db))
                if (!path.empty())
                    std::printf("%s\t%s\n", path.c_str(), TextSplitName(SplitOfGeneration(generation)));
        }
        std::fprintf(stderr, "fetched corpora are kept in %s\n", CorporaFolder(db).c_str());
    }
    if (changed && PortListenerOwner(port) == CurrentUserId()) {
        httplib::Client client("127.0.0.1", port);
        const std::string update = std::string(SourcesPath) + "/update";
        const auto answer = client.Post(update, {{OwnerKeyHeader, key}}, std::string(), "application/json");
        if (answer && answer->status == 200)
            std::fprintf(stderr, "the service on port %d is bringing the index up to date\n", port);
    }
    return status;
}

// One line of a fetch's progress.
std::string FetchLine(const nlohmann::json &fetch)
{
    const std::string state = fetch.value("state", std::string());
    std::string line = fetch.value("id", std::string()) + ": " + state;
    if (state == "downloading" || state == "verifying") {
        const long long bytes = fetch.value("bytes", 0LL);
        const long long total = fetch.value("total", 0LL);
        char text[96];
        if (total > 0 || !fetch.contains("files"))
            std::snprintf(text, sizeof text, " %.1f/%.1f MB", static_cast<double>(bytes) / 1e6,
                          static_cast<double>(total) / 1e6);
        else // many small files, their sizes not known before
            std::snprintf(text, sizeof text, " %lld/%lld files, %.1f MB", fetch.value("files_done", 0LL),
                          fetch.value("files", 0LL), static_cast<double>(bytes) / 1e6);
        line += text;
        if (fetch.contains("seconds_left")) {
            const long long left = fetch["seconds_left"].get<long long>();
            std::snprintf(text, sizeof text, ", %lld:%02lld left", left / 60, left % 60);
            line += text;
        }
    }
    if (state == "done" && fetch.value("passed_over", 0LL) > 0)
        line += " (" + std::to_string(fetch.value("passed_over", 0LL)) + " files the server no longer has passed over)";
    if (fetch.contains("newer"))
        line += " (a newer release, " + fetch["newer"].get<std::string>() + ", is out: --fetch again to fetch it)";
    if (fetch.contains("error"))
        line += ": " + fetch["error"].get<std::string>();
    return line;
}

// Follows a fetch until it ends, one line redrawn on a terminal; 0 when it
// is done.
int FollowFetch(const std::string &id, const std::function<nlohmann::json()> &fetches)
{
    const bool terminal = ErrorsGoToTerminal();
    std::string last;
    for (;;) {
        nlohmann::json fetch;
        for (const nlohmann::json &f : fetches())
            if (f.value("id", std::string()) == id)
                fetch = f;
        const std::string state = fetch.is_object() ? fetch.value("state", std::string()) : std::string();
        const std::string line = fetch.is_object() ? FetchLine(fetch) : id + ": not known to the service";
        if (line != last) {
            std::fprintf(stderr, terminal ? "\r%s\033[K" : "%s\n", line.c_str());
            last = line;
        }
        if (state == "done" || state == "failed" || state == "stopped" || !fetch.is_object()) {
            if (terminal)
                std::fputc('\n', stderr);
            return state == "done" ? 0 : 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}

// --catalogue, --fetch, --fetch-stop: by the user's service on the port
// when one runs, otherwise here.
int CatalogueCommand(const std::string &command, const std::string &id, const std::string &db, int port,
                     const std::string &key)
{
    std::vector<std::string> problems;
    TCatalogue catalogue = LoadCatalogue(InstalledCatalogue(), UserCatalogue(), problems);
    for (const std::string &problem : problems)
        std::fprintf(stderr, "hittally-results-service: catalogue %s\n", problem.c_str());
    if (command == "--catalogue") {
        for (const TCatalogueEntry &entry : catalogue.entries)
            std::printf("%s\t%s\t%s\t%s\n", entry.id.c_str(), entry.name.c_str(),
                        SizeInWords(entry.downloadBytes).c_str(), entry.licence.c_str());
        return 0;
    }
    if (!catalogue.Find(id)) {
        std::fprintf(stderr, "hittally-results-service: %s is not in the catalogue (see --catalogue)\n", id.c_str());
        return 1;
    }
    const bool serviceRuns = PortListenerOwner(port) == CurrentUserId();
    const std::string body = nlohmann::json{{"id", id}}.dump();
    if (serviceRuns) {
        httplib::Client client("127.0.0.1", port);
        const httplib::Headers owner = {{OwnerKeyHeader, key}};
        const std::string path = std::string(FetchPath) + (command == "--fetch-stop" ? "/stop" : "");
        const auto answer = client.Post(path, owner, body, "application/json");
        if (!answer || answer->status != 200) {
            const nlohmann::json why = answer ? nlohmann::json::parse(answer->body, nullptr, false) : nlohmann::json();
            std::fprintf(stderr, "hittally-results-service: %s\n",
                         why.is_object() ? why.value("error", std::string("refused")).c_str()
                                         : "the service did not answer");
            return 1;
        }
        if (command == "--fetch-stop")
            return 0;
        std::fprintf(stderr, "the service on port %d is fetching %s (it goes on if this stops)\n", port, id.c_str());
        return FollowFetch(id, [&client, &owner] {
            const auto answer = client.Get(FetchPath, owner);
            const nlohmann::json status =
                answer ? nlohmann::json::parse(answer->body, nullptr, false) : nlohmann::json();
            return status.is_object() && status.contains("fetches") ? status["fetches"] : nlohmann::json::array();
        });
    }
    if (command == "--fetch-stop") {
        std::fprintf(stderr, "hittally-results-service: no service of yours runs on port %d\n", port);
        return 1;
    }
    // Here: fetched, then kept as a source, indexed at the service's next
    // start (or with --index-only).
    TDownloadOptions options;
    options.userAgent = std::string("HitTally/") + HITTALLY_VERSION;
    TFetchRunner fetcher(std::move(catalogue), CorporaFolder(db), options,
                         [&db](const std::string &path, const std::string &split, const std::string &replaces) {
                             TCorpusSource source{path, TTextSplit::Whole, replaces};
                             ParseTextSplit(split, source.split);
                             return KeepSource(db, source);
                         });
    fetcher.Start(id);
    const int status = FollowFetch(id, [&fetcher] { return fetcher.Fetches(); });
    if (status == 0)
        std::fprintf(stderr, "kept as a source: the service indexes it when it next starts\n");
    return status;
}

} // namespace

int main(int argc, char *argv[])
{
    // The port the program's built-in endpoint points at.
    int port = HITTALLY_SERVICE_PORT;
    std::vector<TCorpusSource> corpus;
    std::vector<TCorpusSource> adds;
    std::vector<std::string> removes;
    bool list = false;
    std::string catalogueCommand; // --catalogue, --fetch or --fetch-stop
    std::string catalogueId;
    std::vector<TCorpusSource> *lastGiven = nullptr; // where --split goes
    std::string db;
    bool indexOnly = false;
    bool words = true;
    bool open = false;
    int delayMs = 0;
    int idleExit = 0;
    int runChannel = -1; // an index run for the service that started this one
    for (int i = 1; i < argc; ++i) {
        const int at = i;
        const std::string_view option = argv[i];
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
        } else if (option == "--no-words") {
            words = false;
        } else if (option == "--open") {
            open = true;
        } else if (option == "--port" && value) {
            good = ReadNumber(value, port) && port <= 65535;
            ++i;
        } else if ((option == "--corpus" || option == "--add") && value) {
            lastGiven = option == "--corpus" ? &corpus : &adds;
            lastGiven->push_back({value, TTextSplit::Whole});
            ++i;
        } else if (option == "--split" && value) {
            // Of the source just given.
            good = lastGiven && ParseTextSplit(value, lastGiven->back().split);
            ++i;
        } else if (option == "--remove" && value) {
            removes.emplace_back(value);
            ++i;
        } else if (option == "--list") {
            list = true;
        } else if (option == "--catalogue") {
            catalogueCommand = option;
        } else if ((option == "--fetch" || option == "--fetch-stop") && value) {
            catalogueCommand = option;
            catalogueId = value;
            ++i;
        } else if (option == "--db" && value) {
            db = value;
            ++i;
        } else if (option == "--delay-ms" && value) {
            good = ReadNumber(value, delayMs);
            ++i;
        } else if (option == "--run-for-service" && value) {
            good = ReadNumber(value, runChannel);
            ++i;
        } else if (option == "--idle-exit" && value) {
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
    // A path to count in that is not there is a mistyped option: serving an
    // index without it would look like success. (A source that goes away
    // later is passed over with a message, as every broken file is.)
    for (const TCorpusSource &source : corpus) {
        std::error_code error;
        if (!std::filesystem::exists(source.path, error)) {
            std::fprintf(stderr, "hittally-results-service: bad option --corpus %s: no such file or folder\n",
                         source.path.c_str());
            return 2;
        }
    }
    if (db.empty())
        db = DefaultIndexFolder();
    // The index, the key and everything else written here are the user's
    // alone, whatever umask the service was started with.
    CreateOwnerOnlyFromNowOn();

    try {
        if (runChannel >= 0)
            return RunIndexForService(db, runChannel);
        const std::string key = LoadOrMakeOwnerKey();
        if (open && port != 0) {
            std::string link;
            if (LinkFromRunningService(port, key, link)) {
                std::printf("%s\n", link.c_str());
                std::fflush(stdout);
                // This process ends here: the browser is sent on before it
                // does (a thread of its own would end with it, unstarted).
                OpenInBrowser(link);
                return 0;
            }
        }
        if (!catalogueCommand.empty())
            return CatalogueCommand(catalogueCommand, catalogueId, db, port, key);
        if (!adds.empty() || !removes.empty() || list) {
            // Sources added with --no-words are kept without words.
            for (TCorpusSource &source : adds)
                source.words = words;
            return EditKeptSources(db, adds, removes, list, port, key);
        }
        const std::optional<std::vector<TCorpusSource>> kept = LoadSourceList(db);
        if (corpus.empty() && !kept && IndexedSources(db).empty()) {
            for (const char *folder : InstalledDocumentation)
                if (std::filesystem::is_directory(folder))
                    corpus.push_back({folder, TTextSplit::Whole});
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
        // The kept sources are brought up to date beside the counting; with
        // --index-only, before stopping.
        const bool updateKept = kept && corpus.empty();
        if (indexOnly) {
            if (updateKept) {
                TReport report;
                report.Finished(UpdateIndex(db, *kept, report.Progress()));
            }
            const std::atomic<bool> going{true};
            if (words)
                CutWordsOf(db, going, true);
            return 0;
        }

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
        TPageContext pages(SearchIn(index));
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
            LoadCatalogue(InstalledCatalogue(), UserCatalogue(), problems), CorporaFolder(db), fetching,
            [&db, &runner](const std::string &path, const std::string &split, const std::string &replaces) {
                return KeepFetchedSource(db, runner, path, split, replaces);
            });
        for (const std::string &problem : problems)
            std::fprintf(stderr, "hittally-results-service: catalogue %s\n", problem.c_str());
        // An older release's files go once its index is out of use; the
        // fetched wikis are looked at for newer dumps once a day.
        fetcher.ServeAlongside([&index](const std::string &path) { return index.DocumentsBySource().count(path) > 0; });
        ServeFetches(service, fetcher);
        pages.SetSourceNotes([&fetcher] { return TSourceNotes{fetcher.Credits(), fetcher.SourceNames()}; });
        service.SetDelay(delayMs);
        const int bound = service.Bind(port);
        if (bound < 0) {
            std::fprintf(stderr, "hittally-results-service: cannot listen on 127.0.0.1:%d\n", port);
            return 1;
        }
        // The first line names where the service answers: with --open, as
        // the one-time link for the user's browser.
        const std::string link = open ? BrowserLink(bound, service.NewBrowserToken()) : std::string();
        std::printf("%s\n", open ? link.c_str() : ("http://127.0.0.1:" + std::to_string(bound)).c_str());
        std::fflush(stdout);
        if (open)
            std::thread([link] { OpenInBrowser(link); }).detach();
        std::fprintf(stderr, "results service on http://127.0.0.1:%d, %lld documents in %s\n", bound,
                     index.DocumentCount(), db.c_str());
        if (updateKept)
            runner.Update();
        // The words of a corpus given here (or of the documentation a first
        // start reads, or what an earlier start left uncut) follow its index
        // beside the counting, at low priority, told in the status as an
        // index run's are (the kept sources' come with their index runs).
        std::atomic<bool> cutting{true};
        std::thread cutter;
        if (words && !updateKept && (!corpus.empty() || HasUniDic()) && !WordsKept(db)) {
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
    } catch (const std::exception &error) {
        std::fprintf(stderr, "hittally-results-service: %s\n", error.what());
        return 1;
    }
    return 0;
}
