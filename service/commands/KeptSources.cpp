/*
 * Edits the kept source list of one index folder, prints it on request and then notifies a service
 * already running. Additions go first, then removals, so a removal can act on a source just added
 * and the printed list shows the result of both. A refused edit is reported and the rest go on.
 */
#include "service/commands/KeptSources.h"

#include "index/IndexUpdate.h"
#include "owner/OwnerKey.h"
#include "service/api/SourcesApi.h"
#include "service/commands/DefaultFolders.h"
#include "system/CurrentUser.h"
#include "system/PortListener.h"

#include <httplib.h>

#include <cstdio>

int EditKeptSources(const std::string &db, const std::vector<TCorpusSource> &adds,
                    const std::vector<std::string> &removes, bool list, int port, const std::string &key)
{
    // One refusal is enough for status 1, while changed records that at least one edit went
    // through: with one source refused and one accepted, the service is still told and the result
    // is 1.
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
    // The request carries the owner key, so the port's listener must belong to this user before
    // anything is sent. No answer, or a status other than 200, is passed over silently and leaves
    // the exit status alone, as the edits are already made.
    if (changed && PortListenerOwner(port) == CurrentUserId()) {
        httplib::Client client("127.0.0.1", port);
        const std::string update = std::string(SourcesPath) + "/update";
        const auto answer = client.Post(update, {{OwnerKeyHeader, key}}, std::string(), "application/json");
        if (answer && answer->status == 200)
            std::fprintf(stderr, "the service on port %d is bringing the index up to date\n", port);
    }
    return status;
}
