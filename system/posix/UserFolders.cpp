/*
 * Works out the user's folders from environment variables read afresh at each call. With
 * XDG_CONFIG_HOME set to the relative "conf" and HOME to /home/u, ConfigFolder gives
 * /home/u/.config.
 */
#include "system/UserFolders.h"

#include <cstdlib>

namespace {

// The variable's value when it is an absolute path, or empty.
std::string AbsoluteVariable(const char *name)
{
    const char *value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

} // namespace

std::string HomeFolder(THomeValue taken)
{
    // AbsoluteOnly turns a relative or empty HOME into "."; AsSet hands it on unchanged.
    if (taken == THomeValue::AbsoluteOnly) {
        const std::string home = AbsoluteVariable("HOME");
        return home.empty() ? std::string(".") : home;
    }
    const char *home = std::getenv("HOME");
    return home ? std::string(home) : std::string(".");
}

std::string ConfigFolder(THomeValue home)
{
    const std::string config = AbsoluteVariable("XDG_CONFIG_HOME");
    return config.empty() ? HomeFolder(home) + "/.config" : config;
}

std::string DataFolder()
{
    const std::string data = AbsoluteVariable("XDG_DATA_HOME");
    return data.empty() ? HomeFolder(THomeValue::AsSet) + "/.local/share" : data;
}

std::string RuntimeFolder()
{
    // No folder stands in here, so callers must handle an empty result.
    return AbsoluteVariable("XDG_RUNTIME_DIR");
}

TUserFolderNames UserFolderNames()
{
    return {"~/.config", "~/.local/share", "$XDG_RUNTIME_DIR", true, '/'};
}
