#pragma once
// The command line's commands: where the service keeps what it keeps
// unless told otherwise. The index in the user's data folder, fetched
// corpora beside it, the catalogue installed beside the program and the
// user's own entries in the config folder.

#include <string>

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
