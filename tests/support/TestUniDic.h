#pragma once
// The dictionary the tests cut words with: the system's own where its
// package installs one; where the system installs none (Windows), the one
// the build names (HITTALLY_TEST_UNIDIC: under Wine, the build machine's
// unidic-mecab on drive Z:, its root). A test of the library hands that
// folder to what it loads; a test of the built service puts the dictionary
// where that service keeps a fetched one, as links to its files (some
// 725 MB, never copied while the file system can link them).

#include "system/InstalledData.h"
#include "system/PathText.h"

#include <QtGlobal>

#include <filesystem>
#include <string>
#include <system_error>

namespace fixture {

inline std::string TestUniDicFolder()
{
    const std::string installed = InstalledUniDicFolder();
    return installed.empty() ? std::string(HITTALLY_TEST_UNIDIC) : installed;
}

// The files the analyser loads from the dictionary's folder.
inline constexpr const char *UniDicFiles[] = {"sys.dic", "matrix.bin", "char.bin", "unk.dic", "dicrc"};

// Puts the test dictionary's files in folder (made when missing), those
// not there yet: hard links, else links by name, else copies. Returns what
// went wrong, empty when every file is there.
inline std::string LinkTestUniDic(const std::string &folder)
{
    namespace fs = std::filesystem;
    const std::string from = TestUniDicFolder();
    if (from.empty())
        return "no UniDic for the tests: the system installs none and the build names none (HITTALLY_TEST_UNIDIC)";
    std::error_code error;
    fs::create_directories(PathOf(folder), error);
    if (error)
        return "cannot make " + folder + ": " + error.message();
    for (const char *file : UniDicFiles) {
        // The file itself, where the folder holds a link to it (Debian's dicrc).
        const fs::path source = fs::canonical(PathOf(from + "/" + file), error);
        if (error)
            return "no UniDic for the tests in " + from + ": no " + file + " (" + error.message() + ")";
        const fs::path target = PathOf(folder + "/" + file);
        if (fs::exists(target, error))
            continue; // put there for a service started before over the same index
        fs::create_hard_link(source, target, error);
        if (error) {
            error.clear();
            fs::create_symlink(source, target, error);
        }
        if (error) {
            error.clear();
            fs::copy_file(source, target, error);
        }
        if (error)
            return "cannot put " + PathText(source) + " in " + folder + ": " + error.message();
    }
    return {};
}

// Gives the built service a dictionary where the system installs none:
// the test dictionary, where the service looks for the one it fetches
// (fetched, below its corpora folder). Where the system installs one the
// service finds it, and nothing is put anywhere. A test that cannot have
// one stops at once, saying why.
inline void GiveServiceUniDic(const std::string &fetched)
{
    if (!InstalledUniDicFolder().empty())
        return;
    const std::string failed = LinkTestUniDic(fetched);
    if (!failed.empty())
        qFatal("%s", failed.c_str());
}

} // namespace fixture
