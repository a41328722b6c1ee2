// The version block on Windows is the program's own version resource
// (res/windows/HitTally.rc.in), read with the system's three calls: the
// "resource" named is the program's file.
#include "platform/VersionInfo.h"

#include "system/OwnProgram.h"
#include "system/VersionResource.h"

std::string_view OwnVersionResource()
{
    static const std::string program = OwnProgram();
    return program;
}

std::uint32_t GetFileVersionInfoSize(std::string_view resource)
{
    return VersionResourceSize(std::string(resource));
}

bool GetFileVersionInfo(std::string_view resource, std::uint32_t size, void *buffer)
{
    return ReadVersionResource(std::string(resource), size, buffer);
}

bool VerQueryValue(const void *block, std::uint32_t, std::string_view path, const void **value, std::uint32_t *length)
{
    *value = nullptr;
    *length = 0;
    return FindVersionValue(block, std::string(path), value, length);
}
