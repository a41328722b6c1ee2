/*
 * Serves the owner's view of the corpus sources and the changes to them. Changes to the kept list
 * go through EditSourceList or KeepSource, and an index run is started only when these give back
 * an empty string. The two routes that change a source already kept, remove and words, are built
 * by one helper and differ only in what they do to the entry found. Requests that succeed answer
 * the runner's status, to which the plain GET adds whether the sources are nothing but installed
 * documentation.
 */
#include "service/api/SourcesApi.h"

#include "index/SourceList.h"
#include "service/http/JsonAnswer.h"
#include "system/InstalledData.h"

#include <algorithm>
#include <functional>
#include <vector>

// split is parsed before anything is kept, so a bad one leaves the list alone and starts no run.
// path goes to KeepSource as given, without the NormalSourcePath that the HTTP routes apply.
std::string KeepFetchedSource(const std::string &dbFolder, TIndexRunner &runner, const std::string &path,
                              const std::string &split, const std::string &replaces)
{
    TCorpusSource source{path, TTextSplit::Whole, replaces};
    if (!ParseTextSplit(split, source.split))
        return "split is whole, paragraph or line";
    std::string refused = KeepSource(dbFolder, source);
    if (refused.empty())
        runner.Update();
    return refused;
}

// Handlers run after this has returned: runner and index must outlive them, dbFolder is copied
// into those that use it, and the local path is used only while registering.
void ServeSources(TResultsService &service, TIndexRunner &runner, TServedIndex &index, const std::string &dbFolder)
{
    const std::string path = SourcesPath;
    service.HandleForOwner("GET", path, [&](const httplib::Request &, httplib::Response &response) {
        nlohmann::json status = runner.Status(index.DocumentsBySource());
        const std::vector<std::string> documentation = InstalledDocumentation();
        // Starts true for any array, so an empty list counts as documentation only, and one source
        // outside the installed folders turns it false for good. contains() comes first because []
        // on a missing key would add a null "sources" to the status.
        bool onlyDocumentation = status.contains("sources") && status["sources"].is_array();
        for (const auto &source : status.value("sources", nlohmann::json::array())) {
            const std::string sourcePath = source.value("path", std::string());
            onlyDocumentation = onlyDocumentation && std::find(documentation.begin(), documentation.end(),
                                                               sourcePath) != documentation.end();
        }
        status["installed_documentation_only"] = onlyDocumentation;
        AnswerJson(response, 200, status);
    });
    service.HandleForOwner(
        "POST", path + "/add", [&, dbFolder](const httplib::Request &request, httplib::Response &response) {
            nlohmann::json body;
            if (!ReadJsonObject(request, response, "path", "a JSON object with a path", body))
                return;
            TCorpusSource source{NormalSourcePath(body["path"].get<std::string>()), TTextSplit::Whole};
            // A missing split leaves Whole. A split of another type, such as 3, stops at
            // is_string() and gets the 400, where get<std::string>() would throw.
            if (body.contains("split") &&
                (!body["split"].is_string() || !ParseTextSplit(body["split"].get<std::string>(), source.split)))
                return AnswerJson(response, 400, {{"error", "split is whole, paragraph or line"}});
            // The refusal is asked for inside the edit, so it judges the same list that the source
            // is then appended to.
            const std::string refused = EditSourceList(dbFolder, [&](std::vector<TCorpusSource> &list) {
                std::string why = SourceRefusal(dbFolder, list, source.path);
                if (why.empty())
                    list.push_back(source);
                return why;
            });
            if (!refused.empty())
                return AnswerJson(response, 409, {{"error", refused}});
            runner.Update();
            AnswerJson(response, 200, runner.Status(index.DocumentsBySource()));
        });
    // A change to the source a request names ({"path": …}), then an index
    // run: 404 where it names none.
    using TSources = std::vector<TCorpusSource>;
    // change gets the list and an iterator to the first source with the named path, never end().
    // It may erase that source, which invalidates the iterator, so nothing uses the iterator after
    // the call.
    const auto changeNamed = [&, dbFolder](const char *what,
                                           const std::function<void(TSources &, TSources::iterator)> &change) {
        // change is copied into the handler because the std::function made from the caller's
        // lambda ends with the call to changeNamed. what is needed only here, to build the route's
        // path.
        service.HandleForOwner(
            "POST", path + what, [&, dbFolder, change](const httplib::Request &request, httplib::Response &response) {
                nlohmann::json body;
                if (!ReadJsonObject(request, response, "path", "a JSON object with a path", body))
                    return;
                const std::string named = NormalSourcePath(body["path"].get<std::string>());
                const std::string refused = EditSourceList(dbFolder, [&](std::vector<TCorpusSource> &list) {
                    const auto it = std::find_if(list.begin(), list.end(), [&named](const TCorpusSource &source) {
                        return source.path == named;
                    });
                    if (it == list.end())
                        return std::string("not a source");
                    change(list, it);
                    return std::string();
                });
                if (!refused.empty())
                    return AnswerJson(response, 404, {{"error", refused}});
                runner.Update();
                AnswerJson(response, 200, runner.Status(index.DocumentsBySource()));
            });
    };
    changeNamed("/remove", [](TSources &list, TSources::iterator source) { list.erase(source); });
    // A source kept without its words gets them: the run cuts them after
    // its index, as it does for every other source.
    changeNamed("/words", [](TSources &, TSources::iterator source) { source->words = true; });
    service.HandleForOwner("POST", path + "/update", [&](const httplib::Request &, httplib::Response &response) {
        runner.Update();
        AnswerJson(response, 200, runner.Status(index.DocumentsBySource()));
    });
    service.HandleForOwner("POST", path + "/stop", [&](const httplib::Request &, httplib::Response &response) {
        // The status is read after Stop() has returned, so the answer is never one from before the
        // request to stop.
        runner.Stop();
        AnswerJson(response, 200, runner.Status(index.DocumentsBySource()));
    });
}
