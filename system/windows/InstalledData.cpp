#include "system/InstalledData.h"

// Windows installs no Japanese manuals and no dictionary for MeCab: the
// service counts in what it is given and fetches UniDic from its catalogue.

std::vector<std::string> InstalledDocumentation()
{
    return {};
}

std::string InstalledUniDicFolder()
{
    return {};
}

std::string UniDicPackageInstall()
{
    return {};
}
