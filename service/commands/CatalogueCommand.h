#pragma once
// The command line's commands: --catalogue, --fetch and --fetch-stop, the
// corpora that can be fetched shown, a fetch started or stopped, by the
// user's service on the port when one runs, otherwise here, and followed
// until it ends.

#include <string>

// command is "--catalogue", "--fetch" or "--fetch-stop"; 0 when it is
// done.
int CatalogueCommand(const std::string &command, const std::string &id, const std::string &db, int port,
                     const std::string &key);
