/*
 * Turns the command line into a TServiceOptions in one pass from left to right. Flags set a field,
 * options with a value consume the next argument, and anything unmatched ends the reading with
 * status 2. --help and --version answer at once, so what follows them is not read. The --corpus
 * paths are looked up on disk only after the whole line has been accepted.
 */
#include "service/commands/Options.h"

#include "service/commands/Usage.h"
#include "system/PathText.h"
#include "system/UserFolders.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string_view>

namespace {

// The whole text must be a number of zero or more: "80x", "-5", an empty text and a number too
// large for int all fail. value may have been overwritten even then, as with 80 from "80x".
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
    // Points at the list and not at its last element, which a later push_back could move. In
    // "--corpus a --split line --add b", a is split by line and b stays whole.
    std::vector<TCorpusSource> *lastGiven = nullptr; // where --split goes
    for (int i = 1; i < argc; ++i) {
        const int at = i;
        const std::string_view option = argv[i];
        // Null after the last argument, which makes the branches that need a value fail their
        // test, so a closing "--port" ends up as a bad option.
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool good = true;
        if (option == "--help") {
            std::fputs(UsageText(UserFolderNames(), HITTALLY_SERVICE_PORT).c_str(), stdout);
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
            // Zero is refused here because an idleExit of 0 means no idle limit.
            good = ReadNumber(value, options.idleExit) && options.idleExit > 0;
            ++i;
        } else {
            good = false;
        }
        // at still names the option after i has moved on to its value, so "--port 70000" is
        // reported with both parts and an unknown option alone.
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
        // With an error code given, exists returns false instead of throwing, so a path that
        // cannot be examined is refused too.
        std::error_code error;
        if (!std::filesystem::exists(PathOf(source.path), error)) {
            std::fprintf(stderr, "hittally-results-service: bad option --corpus %s: no such file or folder\n",
                         source.path.c_str());
            return 2;
        }
    }
    return -1;
}
