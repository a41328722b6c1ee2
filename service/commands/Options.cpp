#include "service/commands/Options.h"

#include "system/PathText.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string_view>

namespace {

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

} // namespace

int ReadOptions(int argc, char *argv[], TServiceOptions &options)
{
    // The port the program's built-in endpoint points at.
    options.port = HITTALLY_SERVICE_PORT;
    std::vector<TCorpusSource> *lastGiven = nullptr; // where --split goes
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
            options.indexOnly = true;
        } else if (option == "--no-words") {
            options.words = false;
        } else if (option == "--open") {
            options.open = true;
        } else if (option == "--port" && value) {
            good = ReadNumber(value, options.port) && options.port <= 65535;
            ++i;
        } else if ((option == "--corpus" || option == "--add") && value) {
            lastGiven = option == "--corpus" ? &options.corpus : &options.adds;
            lastGiven->push_back({value, TTextSplit::Whole});
            ++i;
        } else if (option == "--split" && value) {
            // Of the source just given.
            good = lastGiven && ParseTextSplit(value, lastGiven->back().split);
            ++i;
        } else if (option == "--remove" && value) {
            options.removes.emplace_back(value);
            ++i;
        } else if (option == "--list") {
            options.list = true;
        } else if (option == "--catalogue") {
            options.catalogueCommand = option;
        } else if ((option == "--fetch" || option == "--fetch-stop") && value) {
            options.catalogueCommand = option;
            options.catalogueId = value;
            ++i;
        } else if (option == "--db" && value) {
            options.db = value;
            ++i;
        } else if (option == "--delay-ms" && value) {
            good = ReadNumber(value, options.delayMs);
            ++i;
        } else if (option == "--run-for-service" && value) {
            good = ReadNumber(value, options.runChannel);
            ++i;
        } else if (option == "--idle-exit" && value) {
            good = ReadNumber(value, options.idleExit) && options.idleExit > 0;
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
    for (const TCorpusSource &source : options.corpus) {
        std::error_code error;
        if (!std::filesystem::exists(PathOf(source.path), error)) {
            std::fprintf(stderr, "hittally-results-service: bad option --corpus %s: no such file or folder\n",
                         source.path.c_str());
            return 2;
        }
    }
    return -1;
}
