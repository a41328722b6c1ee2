#pragma once
// The command line's commands: where the service keeps what it keeps
// unless told otherwise. The index in the user's data folder, fetched
// corpora (and the words' dictionary, where the system has none) beside
// it, the catalogue installed beside the program and the user's own
// entries in the config folder.

#include "fetch/Catalogue.h"
#include "words/WordCutter.h"

#include <string>
#include <vector>

// Where corpora fetched from the catalogue are kept: beside the index
// folder, one place whatever --db says.
std::string CorporaFolder(const std::string &db);

// The catalogue installed beside the program (…/bin/../share/hittally),
// or beside it in the build tree.
std::string InstalledCatalogue();

// The user's own catalogue entries: catalogue.json in the hittally folder
// of the user's config folder.
std::string UserCatalogue();

// The index folder without --db: hittally/index in the user's data folder.
std::string DefaultIndexFolder();

// Where the words' dictionary is looked for with the index in db: the
// system's package's folder, then the one fetched below the corpora folder.
TUniDicPlaces UniDicPlaces(const std::string &db);

// The catalogue as this system lists it: the installed file with the
// user's, the entry of the words' dictionary left out where the system's
// package has installed it. What could not be read is said in problems.
TCatalogue ServiceCatalogue(std::vector<std::string> &problems);
