// hittally-results-service: the local results service. Brings its index up
// to date with the corpus folders it is given (or, with no index yet, with
// the Japanese documentation the system installs, or nothing where it
// installs none), then answers search requests
// on 127.0.0.1 until stopped. The first line on standard output names the
// address it serves on; indexing reports on standard error. Each command
// of the command line is a file of service/commands/; this reads the
// options and picks one.
#include "index/SourceList.h"
#include "owner/OwnerKey.h"
#include "service/commands/CatalogueCommand.h"
#include "service/commands/DefaultFolders.h"
#include "service/commands/GivenCorpus.h"
#include "service/commands/IndexOnly.h"
#include "service/commands/KeptSources.h"
#include "service/commands/OpenCommand.h"
#include "service/commands/Options.h"
#include "service/commands/ServeCommand.h"
#include "service/runners/IndexRunner.h"
#include "system/Console.h"
#include "system/InstalledData.h"
#include "system/OwnerOnly.h"

#include <cstdio>
#include <exception>

int main(int argc, char *argv[])
{
    TServiceOptions options;
    if (const int status = ReadOptions(argc, argv, options); status >= 0)
        return status;
    // Started for the browser alone, from a menu entry, the service keeps no
    // console window of its own on the screen; typed in a terminal, it
    // prints the link there as ever.
    if (options.open)
        LeaveOwnConsole();
    if (options.db.empty())
        options.db = DefaultIndexFolder();
    const std::string &db = options.db;
    // The index, the key and everything else written here are the user's
    // alone, whatever umask the service was started with.
    CreateOwnerOnlyFromNowOn();

    try {
        if (options.runChannel >= 0)
            return RunIndexForService(db, options.runChannel, UniDicPlaces(db).Found());
        const std::string key = LoadOrMakeOwnerKey();
        if (options.open && options.port != 0 && OpenFromRunningService(options.port, key))
            return 0;
        if (!options.catalogueCommand.empty())
            return CatalogueCommand(options.catalogueCommand, options.catalogueId, db, options.port, key);
        if (!options.adds.empty() || !options.removes.empty() || options.list) {
            // Sources added with --no-words are kept without words.
            for (TCorpusSource &source : options.adds)
                source.words = options.words;
            return EditKeptSources(db, options.adds, options.removes, options.list, options.port, key);
        }
        const std::optional<std::vector<TCorpusSource>> kept = LoadSourceList(db);
        IndexGivenCorpus(db, options.corpus, kept.has_value(), InstalledDocumentation());
        // The kept sources are brought up to date beside the counting; with
        // --index-only, before stopping.
        const bool updateKept = kept && options.corpus.empty();
        if (options.indexOnly)
            return IndexOnly(db, updateKept ? &*kept : nullptr, options.words);
        return ServeIndex(options, key, updateKept, !options.corpus.empty());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "hittally-results-service: %s\n", error.what());
        return 1;
    }
}
