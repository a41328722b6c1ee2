#include "util/Sub.h"

#include "platform/VersionInfo.h"

#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <vector>

std::string GetVersionText()
{
    return GetVersionText(OwnVersionResource());
}

std::string GetVersionText(std::string_view resource)
{
    std::string result;
    const std::uint32_t size = GetFileVersionInfoSize(resource);
    if (size == 0)
        return result;
    std::vector<unsigned char> buffer(size);
    if (!GetFileVersionInfo(resource, size, buffer.data()))
        return result;

    const void *value = nullptr;
    std::uint32_t length = 0;
    VerQueryValue(buffer.data(), size, "\\VarFileInfo\\Translation", &value, &length);
    if (length == 0)
        return result;
    // Low half language, high half code page: the path wants language first.
    std::uint32_t translation = 0;
    const auto *b = static_cast<const unsigned char *>(value);
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(length, 4); ++i)
        translation |= static_cast<std::uint32_t>(b[i]) << (8 * i);
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", translation);
    const std::string swapped = std::string(hex + 4, 4) + std::string(hex, 4);

    VerQueryValue(buffer.data(), size, "\\StringFileInfo\\" + swapped + "\\FileVersion", &value, &length);
    if (length == 0)
        return result;
    // The text stops at its first NUL, as a string value in such a block does.
    std::string version(static_cast<const char *>(value), length);
    version = version.substr(0, version.find('\0'));
    // Fields are taken to be single digits: characters 1, 3, 5 and 7.
    const auto at = [&](std::size_t pos) { return pos <= version.size() ? version.substr(pos - 1, 1) : std::string(); };
    result = at(1) + "." + at(3) + at(5) + at(7);
    return result;
}

QString GetDesktopFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}
