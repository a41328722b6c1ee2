/*
 * Puts the fetch runner behind owner-only HTTP routes: each handler makes its call on the runner
 * and answers with the runner's state as JSON. Starting and stopping share one handler body, which
 * first takes the entry's id from the request and goes no further when there is none. The runner
 * is held by reference, so it must outlive the handlers.
 */
#include "service/api/FetchApi.h"

#include "service/http/JsonAnswer.h"

namespace {

// The entry a request names, or empty with the answer given.
std::string EntryId(const httplib::Request &request, httplib::Response &response)
{
    nlohmann::json body;
    // The condition of ?: is finished before either branch runs, so body is filled by the time its
    // id is read.
    return ReadJsonObject(request, response, "id", "a JSON object with an id", body) ? body["id"].get<std::string>()
                                                                                     : std::string();
}

} // namespace

void ServeFetches(TResultsService &service, TFetchRunner &fetcher)
{
    service.HandleForOwner("GET", CataloguePath, [&fetcher](const httplib::Request &, httplib::Response &response) {
        AnswerJson(response, 200, {{"entries", fetcher.Catalogue()}});
    });
    service.HandleForOwner("GET", FetchPath, [&fetcher](const httplib::Request &, httplib::Response &response) {
        AnswerJson(response, 200, {{"fetches", fetcher.Fetches()}, {"checking", fetcher.Checking()}});
    });
    service.HandleForOwner("POST", std::string(FetchPath) + "/check",
                           [&fetcher](const httplib::Request &, httplib::Response &response) {
                               fetcher.CheckForUpdates();
                               AnswerJson(response, 200, {{"fetches", fetcher.Fetches()}});
                           });
    // Registers two routes: stop false gives FetchPath itself, which starts a fetch, and stop true
    // gives FetchPath with /stop. The handler copies stop, since the loop's variable is gone when
    // a request comes.
    for (const bool stop : {false, true})
        service.HandleForOwner("POST", std::string(FetchPath) + (stop ? "/stop" : ""),
                               [&fetcher, stop](const httplib::Request &request, httplib::Response &response) {
                                   const std::string id = EntryId(request, response);
                                   if (id.empty())
                                       return;
                                   // Start and Stop both give an empty string when they accept the
                                   // id, otherwise the reason, which goes out with a 404.
                                   const std::string refused = stop ? fetcher.Stop(id) : fetcher.Start(id);
                                   if (!refused.empty())
                                       return AnswerJson(response, 404, {{"error", refused}});
                                   AnswerJson(response, 200, {{"fetches", fetcher.Fetches()}});
                               });
}
