#include "fetch/CorpusFetch.h"

#include "fetch/AozoraList.h"
#include "fetch/DumpStatus.h"

namespace {

// A wiki's listing and a dump's status are small: larger answers are none.
constexpr long long MaxListingBytes = 4 * 1024 * 1024;

// An address without its query or fragment.
std::string AddressPath(const std::string &url)
{
    return url.substr(0, url.find_first_of("?#"));
}

std::string LastPathPart(const std::string &url)
{
    const std::string path = AddressPath(url);
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(slash + 1);
}

TFetchPlanning PlanDump(const TCatalogueEntry &entry, const std::string &folder, const TDownloadOptions &options)
{
    TFetchPlanning planning;
    const TSmallFetch listing = FetchSmall(entry.url, options, MaxListingBytes);
    if (!listing.error.empty()) {
        planning.error = "the list of dumps cannot be read: " + listing.error;
        return planning;
    }
    const std::vector<std::string> dates = DumpDates(listing.body);
    if (dates.empty()) {
        planning.error = "the list of dumps names no dated dump";
        return planning;
    }
    // Each dated folder tried is named with why it was not taken.
    std::string why;
    // Gathers the reasons into one text, such as "20240601: …; 20240520: …", shown only if no date
    // serves.
    const auto passedOver = [&why](const std::string &date, const std::string &reason) {
        why += (why.empty() ? "" : "; ") + date + ": " + reason;
    };
    for (std::size_t i = 0; i < dates.size() && i < static_cast<std::size_t>(DumpDatesTried); ++i) {
        // Relies on the '/' that ParseCatalogue puts at the end of a dump's address.
        const std::string dated = entry.url + dates[i] + "/";
        const TSmallFetch status = FetchSmall(dated + "dumpstatus.json", options, MaxListingBytes);
        if (!status.error.empty()) {
            passedOver(dates[i], "the dump's status cannot be read: " + status.error);
            continue;
        }
        try {
            // Throws when this dump will not do, before the plan is touched, so a date passed over
            // leaves nothing of itself in the plan and the next one starts from an empty one.
            const std::vector<TDumpFile> files = DoneDumpFiles(status.body, entry.job, dated);
            TFetchPlan &plan = planning.plan;
            plan.release = dates[i];
            plan.sourcePath = folder + "/" + dates[i];
            for (const TDumpFile &file : files) {
                // The published size and sum go along with each file: Download checks the finished
                // file against them.
                plan.files.push_back({file.url, plan.sourcePath + "/" + file.name, file.size, file.sha1});
                plan.bytes += file.size;
            }
            return planning;
        } catch (const TDumpStatusError &error) {
            passedOver(dates[i], error.what());
        }
    }
    planning.error = "no complete dump found (" + why + ")";
    return planning;
}

// The zip of the list is a few megabytes, its CSV some tens; a work's text
// zip is well under a megabyte.
constexpr long long MaxAozoraZipBytes = 64 * 1024 * 1024;
// Bounds the list once unpacked; the bound above holds only for the compressed bytes.
constexpr long long MaxAozoraCsvBytes = 128 * 1024 * 1024;
constexpr long long MaxAozoraWorkBytes = 64 * 1024 * 1024;

// The library's top: where the list is, up to its last '/'.
std::string FolderOf(const std::string &url)
{
    const std::string path = AddressPath(url);
    const std::size_t slash = path.rfind('/');
    const std::size_t host = path.find("://");
    return slash == std::string::npos || host == std::string::npos || slash < host + 3 ? path + "/"
                                                                                       : path.substr(0, slash + 1);
}

TFetchPlanning PlanAozora(const TCatalogueEntry &entry, const std::string &folder, const TDownloadOptions &options)
{
    TFetchPlanning planning;
    const TSmallFetch zip = FetchSmall(entry.url, options, MaxAozoraZipBytes);
    if (!zip.error.empty()) {
        planning.error = "the list of works cannot be read: " + zip.error;
        return planning;
    }
    TAozoraList list;
    // Faults of the zip and of the CSV inside it arrive as the same exception and end the planning
    // alike.
    try {
        list = FreeAozoraWorks(AozoraListCsv(zip.body, MaxAozoraCsvBytes));
    } catch (const TAozoraListError &error) {
        planning.error = error.what();
        return planning;
    }
    if (list.works.empty()) {
        planning.error = "the list of works names no work free to copy";
        return planning;
    }
    // The list's address may be a mirror's: the texts come from beside it,
    // on the same server, whatever host the list names.
    std::string top = FolderOf(entry.url);
    if (top.size() > 12 && top.compare(top.size() - 12, 12, "index_pages/") == 0)
        top.resize(top.size() - 12);
    TFetchPlan &plan = planning.plan;
    plan.release = list.newest;
    plan.sourcePath = folder + "/works";
    plan.pauseMs = PolitePauseMs;
    plan.passOverMissing = true;
    // All the zips go into one folder, so the card is put before the name
    // ("000081-456_ruby_123.zip") to keep equal names of two cards apart. The list gives no size
    // or sum: the size stays 0, the last value bounds the download instead, and plan.bytes remains
    // 0.
    for (const TAozoraTextZip &work : list.works)
        plan.files.push_back(
            {top + work.Path(), plan.sourcePath + "/" + work.card + "-" + work.file, 0, {}, MaxAozoraWorkBytes});
    return planning;
}

} // namespace

TFetchPlanning PlanFetch(const TCatalogueEntry &entry, const std::string &folder, const TDownloadOptions &options)
{
    switch (entry.kind) {
    case TCorpusKind::MediaWikiDump:
        return PlanDump(entry, folder, options);
    case TCorpusKind::AozoraBunko:
        return PlanAozora(entry, folder, options);
    case TCorpusKind::File:
    case TCorpusKind::WordsDictionary: {
        // A dictionary's package is one file too; what is taken out of it
        // once it is whole goes elsewhere, and is no source.
        TFetchPlanning planning;
        const std::string name = LastPathPart(entry.url);
        if (!IsPlainFileName(name)) {
            planning.error = "the address names no file";
            return planning;
        }
        planning.plan.release = name;
        planning.plan.sourcePath = folder + "/" + name;
        planning.plan.files.push_back({entry.url, planning.plan.sourcePath, entry.size, entry.sha1, 0, entry.sha256});
        planning.plan.bytes = entry.size;
        return planning;
    }
    }
    return {{}, "this kind of corpus cannot be fetched"};
}
