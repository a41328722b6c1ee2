#pragma once
// The catalogue of public corpora the service can fetch: kept as data (a
// JSON file installed with the program), which a user's own file of the
// same form adds to or replaces entry by entry (a mirror of the dumps, a
// corpus of one's own on a server).

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

enum class TCorpusKind {
    File,          // one file at a fixed address
    MediaWikiDump, // the newest complete dump of a wiki, found through its published status
    AozoraBunko,   // the library's list of works, then each free work's text zip, politely
    // Not a corpus: the dictionary the words are cut with, some files taken
    // out of a package (a Debian .deb, or a tar archive) once it is whole
    // and checked, kept where the words pass looks for it.
    WordsDictionary,
};

struct TCatalogueEntry {
    std::string id; // letters, digits, '-', '_' and '.' (no two together): also the name of its folder
    std::string name;
    std::string description;
    std::string licence;
    std::string attribution; // what a page counting in it must say
    long long downloadBytes = 0;
    long long textBytes = 0;
    long long indexBytes = 0;
    TCorpusKind kind = TCorpusKind::File;
    // File: the file; MediaWikiDump: the wiki's folder of dated dumps;
    // AozoraBunko: the list of works' zip, at the library's top (its texts
    // are fetched from beside it). http or https only.
    std::string url;
    std::string job;             // MediaWikiDump: the dump job whose files are fetched
    long long size = 0;          // File: its size when known
    std::string sha1;            // File: its SHA-1 when known
    std::string sha256;          // File, WordsDictionary: its SHA-256 when known
    std::string split = "whole"; // how its plain text is made documents
    // WordsDictionary: the package's files to keep, by their paths in it
    // ("var/lib/mecab/dic/unidic/sys.dic"), each kept by its last name.
    std::vector<std::string> files;
};

// A catalogue file that cannot be used, with where and why in words.
class TCatalogueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TCatalogue {
    std::vector<TCatalogueEntry> entries;

    const TCatalogueEntry *Find(std::string_view id) const;
    // The first entry of the dictionary the words are cut with, or none.
    const TCatalogueEntry *WordsDictionary() const;
};

// A catalogue file's entries; throws TCatalogueError naming the entry and
// the field that is wrong.
TCatalogue ParseCatalogue(std::string_view json);

// The installed entries with the user's: an entry of the same id replaced,
// a new one added after them.
TCatalogue MergeCatalogues(TCatalogue installed, const TCatalogue &user);

// The catalogue from the installed file and the user's (either may be
// missing); a file that cannot be read or used is left out and said in
// problems.
TCatalogue LoadCatalogue(const std::string &installedFile, const std::string &userFile,
                         std::vector<std::string> &problems);

// The catalogue without its entries of a words dictionary: what is listed
// where the system has the dictionary installed already.
TCatalogue WithoutWordsDictionaries(TCatalogue catalogue);
