// What the service reads when it fetches corpora, whatever a server or a
// user's file holds: a catalogue, a wiki's listing of dated dumps, a
// dump's status, and a library's list of works (its CSV, and the zip it
// comes in). No crash; every id a catalogue gives can name a folder,
// every address is http(s); every dump file is a plain name inside the
// folder its status came from, with a size and a checksum that are one;
// every work is a plain zip's name in a folder of digits, each once; the
// CSV out of a zip is never more than was allowed; the files taken out of
// a package (a .deb or a tar archive, as the words' dictionary comes) are
// only those asked for, by their last names, never more bytes than
// allowed, and a package read whole has every one of them.
#include "FuzzCheck.h"
#include "fetch/AozoraList.h"
#include "fetch/Catalogue.h"
#include "fetch/DumpStatus.h"
#include "fetch/PackageFiles.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char *>(data + 1), size - 1);
    switch (data[0] % 6) {
    case 0:
        try {
            const TCatalogue catalogue = ParseCatalogue(bytes);
            for (const TCatalogueEntry &entry : catalogue.entries) {
                FUZZ_CHECK(IsPlainFileName(entry.id));
                FUZZ_CHECK(entry.url.rfind("http://", 0) == 0 || entry.url.rfind("https://", 0) == 0);
                FUZZ_CHECK(entry.sha1.empty() || entry.sha1.size() == 40);
                FUZZ_CHECK(entry.sha256.empty() || entry.sha256.size() == 64);
                for (const std::string &file : entry.files)
                    FUZZ_CHECK(!file.empty() && file.front() != '/' && file.find("..") == std::string::npos);
            }
        } catch (const TCatalogueError &) {
        }
        break;
    case 1:
        for (const std::string &date : DumpDates(bytes))
            FUZZ_CHECK(date.size() == 8 && date.find_first_not_of("0123456789") == std::string::npos);
        break;
    case 3:
        try {
            const TAozoraList list = FreeAozoraWorks(bytes);
            std::set<std::string> paths;
            for (const TAozoraTextZip &work : list.works) {
                FUZZ_CHECK(!work.card.empty() && work.card.find_first_not_of("0123456789") == std::string::npos);
                FUZZ_CHECK(IsPlainFileName(work.file) && work.file.size() > 4 &&
                           work.file.compare(work.file.size() - 4, 4, ".zip") == 0);
                FUZZ_CHECK(paths.insert(work.Path()).second);
            }
            FUZZ_CHECK(list.newest.empty() ||
                       (list.newest.size() == 8 && list.newest.find_first_not_of("0123456789") == std::string::npos));
        } catch (const TAozoraListError &) {
        }
        break;
    case 4:
        try {
            FUZZ_CHECK(AozoraListCsv(bytes, 64 * 1024).size() <= 64 * 1024);
        } catch (const TAozoraListError &) {
        }
        break;
    case 5: {
        const std::vector<std::string> files = {"var/lib/mecab/dic/unidic/sys.dic", "usr/share/mecab/dic/unidic/dicrc"};
        constexpr long long MaxBytes = 1 << 20;
        std::string error;
        const std::map<std::string, std::string> taken = PackageFilesInMemory(bytes, files, MaxBytes, error);
        long long total = 0;
        for (const auto &[name, content] : taken) {
            FUZZ_CHECK(name == "sys.dic" || name == "dicrc");
            total += static_cast<long long>(content.size());
        }
        FUZZ_CHECK(total <= MaxBytes);
        if (error.empty())
            FUZZ_CHECK(taken.size() == files.size());
        break;
    }
    case 2: {
        const std::string folder = "https://mirror.example/wiki/20260101/";
        try {
            for (const TDumpFile &file : DoneDumpFiles(bytes, "articlesmultistreamdump", folder)) {
                FUZZ_CHECK(IsPlainFileName(file.name));
                FUZZ_CHECK(file.url.rfind(folder, 0) == 0 && file.url.find('/', folder.size()) == std::string::npos);
                FUZZ_CHECK(file.size >= 0);
                FUZZ_CHECK(file.sha1.empty() || file.sha1.size() == 40);
            }
        } catch (const TDumpStatusError &) {
        }
    }
    }
    return 0;
}
