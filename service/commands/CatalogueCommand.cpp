/*
 * Carries out the catalogue commands: listing the entries, or starting or stopping the fetch of
 * one. When the port's listener belongs to the current user, the request is posted to it with the
 * owner's key; otherwise a fetch runs in this process and its result is kept as a source for a
 * later index run. Both ways hand FollowFetch a function that gives the current fetches as JSON,
 * so progress looks the same wherever the work is done. Listings go to standard output, progress
 * and errors to standard error.
 */
#include "service/commands/CatalogueCommand.h"

#include "fetch/Catalogue.h"
#include "fetch/Download.h"
#include "index/SourceList.h"
#include "owner/OwnerKey.h"
#include "service/api/FetchApi.h"
#include "service/commands/DefaultFolders.h"
#include "service/runners/FetchRunner.h"
#include "system/CurrentUser.h"
#include "system/PortListener.h"
#include "system/Terminal.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

// One line of a fetch's progress.
std::string FetchLine(const nlohmann::json &fetch)
{
    const std::string state = fetch.value("state", std::string());
    std::string line = fetch.value("id", std::string()) + ": " + state;
    if (state == "downloading" || state == "verifying") {
        const long long bytes = fetch.value("bytes", 0LL);
        const long long total = fetch.value("total", 0LL);
        char text[96];
        // Megabytes are shown when the total is known or the fetch has no file count: 1500000 of
        // 3000000 bytes reads 1.5/3.0 MB. With a total of 0 and a count of files, progress is told
        // in files instead.
        if (total > 0 || !fetch.contains("files"))
            std::snprintf(text, sizeof text, " %.1f/%.1f MB", static_cast<double>(bytes) / 1e6,
                          static_cast<double>(total) / 1e6);
        else // many small files, their sizes not known before
            std::snprintf(text, sizeof text, " %lld/%lld files, %.1f MB", fetch.value("files_done", 0LL),
                          fetch.value("files", 0LL), static_cast<double>(bytes) / 1e6);
        line += text;
        if (fetch.contains("seconds_left")) {
            const long long left = fetch["seconds_left"].get<long long>();
            // Minutes and two-digit seconds: 125 gives 125 / 60 = 2 and 125 % 60 = 5, so 2:05.
            // There are no hours, so 3725 reads 62:05.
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
        // Stays null when no fetch has the id, which is_object() then tells apart: the loop says
        // so once and ends with 1 instead of waiting for a fetch that is not there.
        nlohmann::json fetch;
        for (const nlohmann::json &f : fetches())
            if (f.value("id", std::string()) == id)
                fetch = f;
        const std::string state = fetch.is_object() ? fetch.value("state", std::string()) : std::string();
        const std::string line = fetch.is_object() ? FetchLine(fetch) : id + ": not known to the service";
        if (line != last) {
            // On a terminal \r goes back to the line's start and \033[K clears what a longer line
            // left behind. Elsewhere, as in a log, each changed line stands on its own, and an
            // unchanged one is not repeated.
            std::fprintf(stderr, terminal ? "\r%s\033[K" : "%s\n", line.c_str());
            last = line;
        }
        if (state == "done" || state == "failed" || state == "stopped" || !fetch.is_object()) {
            // The redrawn line has no newline of its own, so one is added before the shell's
            // prompt returns.
            if (terminal)
                std::fputc('\n', stderr);
            return state == "done" ? 0 : 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}

} // namespace

int CatalogueCommand(const std::string &command, const std::string &id, const std::string &db, int port,
                     const std::string &key)
{
    std::vector<std::string> problems;
    TCatalogue catalogue = ServiceCatalogue(problems);
    // A catalogue problem is only reported: the command goes on with the entries that were loaded.
    for (const std::string &problem : problems)
        std::fprintf(stderr, "hittally-results-service: catalogue %s\n", problem.c_str());
    if (command == "--catalogue") {
        for (const TCatalogueEntry &entry : catalogue.entries)
            std::printf("%s\t%s\t%s\t%s\n", entry.id.c_str(), entry.name.c_str(),
                        SizeInWords(entry.downloadBytes).c_str(), entry.licence.c_str());
        return 0;
    }
    // Stands before both fetch and stop, and lets the code below use Find(id) without testing it
    // again.
    if (!catalogue.Find(id)) {
        std::fprintf(stderr, "hittally-results-service: %s is not in the catalogue (see --catalogue)\n", id.c_str());
        return 1;
    }
    // The owner's key is sent only when the process listening on the port runs as this user; a
    // listener of another user is treated as no service.
    const bool serviceRuns = PortListenerOwner(port) == CurrentUserId();
    const std::string body = nlohmann::json{{"id", id}}.dump();
    if (serviceRuns) {
        httplib::Client client("127.0.0.1", port);
        const httplib::Headers owner = {{OwnerKeyHeader, key}};
        const std::string path = std::string(FetchPath) + (command == "--fetch-stop" ? "/stop" : "");
        const auto answer = client.Post(path, owner, body, "application/json");
        // answer is false when no HTTP response came at all. That case, and a body that is not a
        // JSON object, are reported as no answer; an object gives its error text, or "refused"
        // without one.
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
            // A poll that fails gives an empty array, so FollowFetch no longer finds the id and
            // ends with 1, while the fetch itself is the service's and does not depend on this
            // command.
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
    const bool dictionary = catalogue.Find(id)->kind == TCorpusKind::WordsDictionary;
    TDownloadOptions options;
    options.userAgent = std::string("HitTally/") + HITTALLY_VERSION;
    // The function keeps what was fetched in the list of db. No index run is started here, hence
    // the messages about the service's next start.
    TFetchRunner fetcher(std::move(catalogue), CorporaFolder(db), options,
                         [&db](const std::string &path, const std::string &split, const std::string &replaces) {
                             TCorpusSource source{path, TTextSplit::Whole, replaces};
                             ParseTextSplit(split, source.split);
                             return KeepSource(db, source);
                         });
    fetcher.Start(id);
    // fetcher is local and is destroyed when the command returns, so following the fetch also
    // keeps it alive until it has ended.
    const int status = FollowFetch(id, [&fetcher] { return fetcher.Fetches(); });
    if (status == 0 && dictionary)
        std::fprintf(stderr, "kept: the service cuts the words of its sources with it when it next starts\n");
    else if (status == 0)
        std::fprintf(stderr, "kept as a source: the service indexes it when it next starts\n");
    return status;
}
