/*
 * Turns UTF-8 text into paths and paths back into UTF-8, with either native or forward-slash
 * separators.
 */
#include "system/PathText.h"

#include "system/windows/Win32.h"

std::filesystem::path PathOf(std::string_view text)
{
    return std::filesystem::path(Wide(text));
}

std::string PathText(const std::filesystem::path &path)
{
    return Utf8(path.native());
}

std::string GenericPathText(const std::filesystem::path &path)
{
    return Utf8(path.generic_wstring());
}

const char *UnsaidNameCharset()
{
    return "UTF-8";
}

std::string WideNameText(const wchar_t *name)
{
    // Null is caught here because a string view cannot be built from it.
    return name ? Utf8(name) : std::string();
}
