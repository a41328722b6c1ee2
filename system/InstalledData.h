#pragma once
// What the system's own packages install that the service reads, where
// they install it: the Japanese documentation a first start counts in and
// the dictionary the words are cut with. Debian's packages on POSIX
// systems; Windows installs neither, and the service starts with nothing
// to count in and fetches the dictionary from its catalogue.

#include <string>
#include <vector>

// The folders of Japanese documentation the system's packages install, the
// default corpus; none where the system installs none.
std::vector<std::string> InstalledDocumentation();

// The folder of the compiled UniDic for MeCab the system's package installs
// (whether it is there or not); empty where the system has no such package.
std::string InstalledUniDicFolder();

// What a user runs to install that package; empty where there is none.
std::string UniDicPackageInstall();
