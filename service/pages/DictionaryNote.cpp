/*
 * Builds one Japanese sentence: the catalogue's entry comes first where the notes name one, with
 * the package's command as the alternative; without an entry, the command stands alone or is left
 * out.
 */
#include "service/pages/DictionaryNote.h"

#include "service/http/HtmlEscape.h"
#include "system/InstalledData.h"

std::string HowToGetDictionary(const std::string &neededFor, const TSourceNotes &notes, bool html)
{
    const std::string package = UniDicPackageInstall();
    // Only the command and the entry are escaped; neededFor goes in as given.
    const std::string command =
        package.empty() ? std::string() : (html ? "<code>" + EscapeHtml(package) + "</code>" : package);
    if (notes.dictionaryEntry.empty())
        return neededFor + " UniDic を入れてください" + (command.empty() ? std::string() : ": " + command) + "。";
    const std::string entry = html ? EscapeHtml(notes.dictionaryEntry) : notes.dictionaryEntry;
    return neededFor + "、検索対象の画面の「入手…」で「" + entry + "」を入手してください" +
           (command.empty() ? std::string() : "（または " + command + "）") + "。";
}
