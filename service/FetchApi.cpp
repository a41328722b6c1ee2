#include "service/FetchApi.h"

namespace {

constexpr std::size_t MaxBody = 64 * 1024;

void Answer(httplib::Response &response, int status, const nlohmann::json &body)
{
    response.status = status;
    response.set_header("Cache-Control", "no-store");
    response.set_content(body.dump(), "application/json");
}

// The entry a request names, or empty with the answer given.
std::string EntryId(const httplib::Request &request, httplib::Response &response)
{
    nlohmann::json body;
    if (request.body.size() <= MaxBody)
        body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("id") || !body["id"].is_string() || body["id"].get<std::string>().empty()) {
        Answer(response, 400, {{"error", "a JSON object with an id"}});
        return {};
    }
    return body["id"].get<std::string>();
}

} // namespace

void ServeFetches(TResultsService &service, TFetchRunner &fetcher)
{
    service.HandleForOwner("GET", CataloguePath, [&fetcher](const httplib::Request &, httplib::Response &response) {
        Answer(response, 200, {{"entries", fetcher.Catalogue()}});
    });
    service.HandleForOwner("GET", FetchPath, [&fetcher](const httplib::Request &, httplib::Response &response) {
        Answer(response, 200, {{"fetches", fetcher.Fetches()}});
    });
    for (const bool stop : {false, true})
        service.HandleForOwner("POST", std::string(FetchPath) + (stop ? "/stop" : ""),
                               [&fetcher, stop](const httplib::Request &request, httplib::Response &response) {
                                   const std::string id = EntryId(request, response);
                                   if (id.empty())
                                       return;
                                   const std::string refused = stop ? fetcher.Stop(id) : fetcher.Start(id);
                                   if (!refused.empty())
                                       return Answer(response, 404, {{"error", refused}});
                                   Answer(response, 200, {{"fetches", fetcher.Fetches()}});
                               });
}
