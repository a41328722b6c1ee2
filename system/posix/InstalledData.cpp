#include "system/InstalledData.h"

// Debian's manpages-ja, debian-reference-ja, debian-faq-ja and
// debian-policy-ja, and its unidic-mecab.

std::vector<std::string> InstalledDocumentation()
{
    return {"/usr/share/man/ja", "/usr/share/debian-reference", "/usr/share/doc/debian/FAQ/ja",
            "/usr/share/doc/debian-policy/ja"};
}

std::string InstalledUniDicFolder()
{
    return "/var/lib/mecab/dic/unidic";
}

std::string UniDicPackageInstall()
{
    return "apt install unidic-mecab";
}
