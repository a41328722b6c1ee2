/*
 * Lets the owner read and change the list of corpus sources over HTTP, and start or stop the index
 * run. A POST that names a source has its JSON body checked first, then edits the list through
 * EditSourceList; a reason given back by the edit is answered as an error and starts no run, an
 * empty string is followed by runner.Update(). Requests that succeed answer the runner's status,
 * taken after the change. KeepFetchedSource makes the same kind of edit for a caller in the
 * program, without a request.
 */
#include "service/SourcesApi.h"

#include "index/SourceList.h"

#include <algorithm>

namespace {

// A request's body is a small JSON object.
constexpr std::size_t MaxBody = 64 * 1024;

void Answer(httplib::Response &response, int status, const nlohmann::json &body)
{
    response.status = status;
    // A client polls the same path for a status that changes, so no cache may answer for the
    // service.
    response.set_header("Cache-Control", "no-store");
    response.set_content(body.dump(), "application/json");
}

// body must come in null, as both callers pass it: a request over MaxBody is not parsed, and the
// null left in body then fails is_object() and gets the same 400 as broken JSON. 65536 bytes are
// still parsed, 65537 are not.
bool ReadBody(const httplib::Request &request, httplib::Response &response, nlohmann::json &body)
{
    if (request.body.size() <= MaxBody)
        body = nlohmann::json::parse(request.body, nullptr, false);
    // With exceptions off, a failed parse gives a discarded value, which is no object. The type is
    // tested before the key is looked up, so both callers can read body["path"] as a non-empty
    // string.
    if (!body.is_object() || !body.contains("path") || !body["path"].is_string() ||
        body["path"].get<std::string>().empty()) {
        Answer(response, 400, {{"error", "a JSON object with a path"}});
        return false;
    }
    return true;
}

} // namespace

std::string KeepFetchedSource(const std::string &dbFolder, TIndexRunner &runner, const std::string &path,
                              const std::string &split)
{
    TCorpusSource source{NormalSourcePath(path), TTextSplit::Whole};
    if (!ParseTextSplit(split, source.split))
        return "split is whole, paragraph or line";
    std::string refused = EditSourceList(dbFolder, [&](std::vector<TCorpusSource> &list) {
        for (TCorpusSource &kept : list)
            if (kept.path == source.path) {
                // A path already in the list is no error here: it takes the new split, and
                // SourceRefusal is asked only about a path that is new.
                kept.split = source.split;
                return std::string();
            }
        std::string why = SourceRefusal(dbFolder, list, source.path);
        if (why.empty())
            list.push_back(source);
        return why;
    });
    if (refused.empty())
        runner.Update();
    return refused;
}

// The handlers run after this has returned, so runner and index, held by reference, must outlive
// them. dbFolder is copied into those that need it, and the local path must not be used inside
// one.
void ServeSources(TResultsService &service, TIndexRunner &runner, TServedIndex &index, const std::string &dbFolder)
{
    const std::string path = SourcesPath;
    service.HandleForOwner("GET", path, [&](const httplib::Request &, httplib::Response &response) {
        Answer(response, 200, runner.Status(index.DocumentsBySource()));
    });
    service.HandleForOwner(
        "POST", path + "/add", [&, dbFolder](const httplib::Request &request, httplib::Response &response) {
            nlohmann::json body;
            if (!ReadBody(request, response, body))
                return;
            TCorpusSource source{NormalSourcePath(body["path"].get<std::string>()), TTextSplit::Whole};
            // Without a split the source stays Whole. The type is tested first because
            // get<std::string>() throws on a number, say.
            if (body.contains("split") &&
                (!body["split"].is_string() || !ParseTextSplit(body["split"].get<std::string>(), source.split)))
                return Answer(response, 400, {{"error", "split is whole, paragraph or line"}});
            const std::string refused = EditSourceList(dbFolder, [&](std::vector<TCorpusSource> &list) {
                std::string why = SourceRefusal(dbFolder, list, source.path);
                if (why.empty())
                    list.push_back(source);
                return why;
            });
            if (!refused.empty())
                return Answer(response, 409, {{"error", refused}});
            runner.Update();
            Answer(response, 200, runner.Status(index.DocumentsBySource()));
        });
    service.HandleForOwner(
        "POST", path + "/remove", [&, dbFolder](const httplib::Request &request, httplib::Response &response) {
            nlohmann::json body;
            if (!ReadBody(request, response, body))
                return;
            const std::string gone = NormalSourcePath(body["path"].get<std::string>());
            const std::string refused = EditSourceList(dbFolder, [&](std::vector<TCorpusSource> &list) {
                // Shifts the sources to keep forward and gives the end of them: removing B from A,
                // B, C leaves A, C in front and kept at index 2, and the erase cuts the rest.
                // Nothing matched when kept is still the list's end.
                const auto kept = std::remove_if(list.begin(), list.end(),
                                                 [&gone](const TCorpusSource &source) { return source.path == gone; });
                if (kept == list.end())
                    return std::string("not a source");
                list.erase(kept, list.end());
                return std::string();
            });
            if (!refused.empty())
                return Answer(response, 404, {{"error", refused}});
            runner.Update();
            Answer(response, 200, runner.Status(index.DocumentsBySource()));
        });
    service.HandleForOwner("POST", path + "/update", [&](const httplib::Request &, httplib::Response &response) {
        runner.Update();
        Answer(response, 200, runner.Status(index.DocumentsBySource()));
    });
    service.HandleForOwner("POST", path + "/stop", [&](const httplib::Request &, httplib::Response &response) {
        runner.Stop();
        Answer(response, 200, runner.Status(index.DocumentsBySource()));
    });
}
