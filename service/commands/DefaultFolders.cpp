/*
 * Works out where the index, the fetched corpora, the catalogues and the words' dictionary lie,
 * from the index folder, the program's own folder and the user's folders.
 */
#include "service/commands/DefaultFolders.h"

#include "system/InstalledData.h"
#include "system/OwnProgram.h"
#include "system/PathText.h"
#include "system/UserFolders.h"

#include <filesystem>

// Kept as sources are, '/' between names: the fetched corpora in it are
// sources.
std::string CorporaFolder(const std::string &db)
{
    // Taken from the parent of db, so /data/a and /data/b share /data/corpora.
    return GenericPathText(PathOf(db).parent_path() / "corpora");
}

// The first candidate that exists wins. With the error code, a folder that cannot be looked into
// counts as absent instead of throwing. lexically_normal() works on the text alone:
// /opt/bin/../share becomes /opt/share. The last path is returned without a test that it exists.
std::string InstalledCatalogue()
{
    std::error_code error;
    const std::filesystem::path program = OwnProgramFolder();
    for (const std::filesystem::path &candidate :
         {program / "../share/hittally/catalogue.json", program / "share/hittally/catalogue.json"})
        if (std::filesystem::exists(candidate, error))
            return PathText(candidate.lexically_normal());
    return "/usr/share/hittally/catalogue.json";
}

std::string UserCatalogue()
{
    return ConfigFolder() + "/hittally/catalogue.json";
}

std::string DefaultIndexFolder()
{
    return DataFolder() + "/hittally/index";
}

TUniDicPlaces UniDicPlaces(const std::string &db)
{
    return {InstalledUniDicFolder(), FetchedUniDicFolder(CorporaFolder(db))};
}

TCatalogue ServiceCatalogue(std::vector<std::string> &problems)
{
    TCatalogue catalogue = LoadCatalogue(InstalledCatalogue(), UserCatalogue(), problems);
    // With the dictionary installed its entry is gone from the result, so a lookup by its id finds
    // nothing.
    return HasUniDic(InstalledUniDicFolder()) ? WithoutWordsDictionaries(std::move(catalogue)) : catalogue;
}
