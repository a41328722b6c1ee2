/*
 * Wraps the system's version resource calls, used in order: ask the size, read the block into a
 * buffer of that size, then look up values in it.
 */
#include "system/VersionResource.h"

#include "system/windows/Win32.h"

std::uint32_t VersionResourceSize(const std::string &program)
{
    DWORD ignored = 0;
    return program.empty() ? 0 : ::GetFileVersionInfoSizeW(Wide(program).c_str(), &ignored);
}

bool ReadVersionResource(const std::string &program, std::uint32_t size, void *buffer)
{
    return !program.empty() && ::GetFileVersionInfoW(Wide(program).c_str(), 0, size, buffer);
}

bool FindVersionValue(const void *block, const std::string &path, const void **value, std::uint32_t *length)
{
    // The result points into block, so it lasts no longer than block does.
    void *found = nullptr;
    UINT size = 0;
    if (!::VerQueryValueA(block, path.c_str(), &found, &size) || !found)
        return false;
    *value = found;
    *length = size;
    return true;
}
