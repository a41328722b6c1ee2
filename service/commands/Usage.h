#pragma once
// The command line's commands: the text of --help, which names the folders
// the service keeps things in as the user's system names them.

#include "system/UserFolders.h"

#include <string>

// The text, with the folders named as given and the default port.
std::string UsageText(const TUserFolderNames &folders, int port);
