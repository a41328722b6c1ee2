/*
 * Passes names between text and paths byte for byte, without conversion; the charset is null and
 * wide names give empty text.
 */
#include "system/PathText.h"

std::filesystem::path PathOf(std::string_view text)
{
    return std::filesystem::path(std::string(text));
}

std::string PathText(const std::filesystem::path &path)
{
    return path.native();
}

std::string GenericPathText(const std::filesystem::path &path)
{
    return path.native();
}

const char *UnsaidNameCharset()
{
    return nullptr;
}

std::string WideNameText(const wchar_t *)
{
    return {};
}
