#pragma once
// The user's own folders, as the desktop's conventions name them: where
// configuration, data and what lasts only for the session go. A folder
// variable that is not an absolute path is not taken (relative ones are
// ignored), and the home folder stands in for it.

#include <string>

// How the home folder's variable is taken where it stands in.
enum class THomeValue {
    AsSet,       // whatever it holds; "." when it is not set
    AbsoluteOnly // only an absolute path; "." otherwise
};

// The home folder, taken as asked.
std::string HomeFolder(THomeValue taken);
// $XDG_CONFIG_HOME, otherwise the home folder's .config.
std::string ConfigFolder(THomeValue home = THomeValue::AsSet);
// $XDG_DATA_HOME, otherwise the home folder's .local/share.
std::string DataFolder();
// $XDG_RUNTIME_DIR: the user's own folder that goes at logout; empty when
// there is none.
std::string RuntimeFolder();

// How the folders above are named to the user, as a help text says them:
// the names the desktop's conventions or the shell give them, and what
// joins the parts of a path.
struct TUserFolderNames {
    const char *config;  // ~/.config; %APPDATA%
    const char *data;    // ~/.local/share; %LOCALAPPDATA%
    const char *runtime; // $XDG_RUNTIME_DIR; %LOCALAPPDATA%
    bool runtimeMayLack; // whether a session may have no RuntimeFolder
    char separator;      // '/'; '\\'
};
TUserFolderNames UserFolderNames();
