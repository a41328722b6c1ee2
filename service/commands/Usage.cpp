/*
 * Builds the --help text as one string, with the folder names and the port it is given put into
 * otherwise fixed text. It asks the system for nothing itself: ReadOptions passes in the names
 * from UserFolderNames and prints the result. The names made of several parts are put together
 * first, then the whole text in a single expression.
 */
#include "service/commands/Usage.h"

#include <string>

// ReadOptions passes the same constant it starts options.port with, so the default shown is the
// default used. The text ends with its own line break and is printed with fputs, so a percent sign
// in a folder name comes out as it is; used as a printf format it would not.
std::string UsageText(const TUserFolderNames &folders, int port)
{
    // A string and not a char: in "hittally" + separator below, a char would be added to the
    // literal's address instead of being joined to its text.
    const std::string separator(1, folders.separator);
    // The key is kept in the session's folder, or in the config folder
    // where a session has none.
    std::string keyFolder = folders.runtime;
    // Has to fit the sentence about the key: with runtime RUN and config CONF it reads "the
    // hittally folder of RUN, or of CONF when that is not set". Otherwise RUN stands alone.
    if (folders.runtimeMayLack)
        keyFolder += std::string(", or of ") + folders.config + " when that is not set";
    // With config CONF and the separator / this gives CONF/hittally/catalogue.json. A config that
    // ended in a separator of its own would show it twice.
    const std::string userCatalogue = folders.config + separator + "hittally" + separator + "catalogue.json";
    // Relative, because the text names the data folder separately, right after it.
    const std::string indexFolder = "hittally" + separator + "index";
    // The lines are broken by hand, with the explanations starting in column 20, and inserted
    // names are not wrapped again, so a long folder name makes its line longer. Nothing ties this
    // list to ReadOptions: an option added or changed there must be written here as well.
    // --run-for-service is accepted there and not listed here. Each + has a std::string on one
    // side, since two literals cannot be added.
    return std::string("usage: hittally-results-service [--corpus PATH [--split HOW]]... [--db FOLDER]\n"
                       "                                [--index-only] [--no-words] [--port N] [--delay-ms N]\n"
                       "                                [--open]\n"
                       "       hittally-results-service [--add PATH [--split HOW]]... [--remove PATH]...\n"
                       "                                [--list] [--db FOLDER] [--port N]\n"
                       "       hittally-results-service [--catalogue | --fetch ID | --fetch-stop ID] [--db FOLDER]\n"
                       "                                [--port N]\n"
                       "\n"
                       "Counts the documents of a corpus that contain every term of a keyword and\n"
                       "answers the search requests of HitTally with them, on 127.0.0.1, to the\n"
                       "user who runs it only (with the key it keeps in the hittally folder of\n" +
                       keyFolder +
                       ").\n"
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
                       "                   " +
                       userCatalogue +
                       " over it)\n"
                       "  --fetch ID       fetch the catalogue's entry ID, resumably and checked, and\n"
                       "                   keep it as a source: by the service running on the port,\n"
                       "                   which goes on with it after this stops, or here; shows\n"
                       "                   how far it has come until it is done\n"
                       "  --fetch-stop ID  stop the running service's fetch of ID (the bytes fetched\n"
                       "                   are kept, to go on from)\n"
                       "  --split HOW      how the plain text of the --corpus or --add before it is made\n"
                       "                   documents: whole (the default), paragraph (a document per\n"
                       "                   block of lines between blank lines) or line\n"
                       "  --db FOLDER      the index folder (default: the " +
                       indexFolder +
                       " folder in\n"
                       "                   the user's data folder, " +
                       folders.data +
                       ")\n"
                       "  --index-only     stop once the index is up to date and the words of its\n"
                       "                   documents are cut\n"
                       "  --no-words       do not cut the words of the documents (the lists of what\n"
                       "                   surrounds a keyword and the counts by lemma need them;\n"
                       "                   the string counts do not); the words are cut after the\n"
                       "                   index, with UniDic; the sources of --add are kept\n"
                       "                   without words for good\n"
                       "  --port N         the port to serve on (default " +
                       std::to_string(port) +
                       "; 0 picks a free one)\n"
                       "  --delay-ms N     answer every request N milliseconds late\n"
                       "  --idle-exit N    stop after N seconds without a request\n"
                       "  --open           print a one-time link that lets this user's web browser\n"
                       "                   in, and open it there (the service already running on\n"
                       "                   the port is asked for it; otherwise this one serves)\n"
                       "  --help           show this text\n"
                       "  --version        show the version\n");
}
