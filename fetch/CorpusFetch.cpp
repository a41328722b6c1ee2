#include "fetch/CorpusFetch.h"

#include "fetch/DumpStatus.h"

namespace {

// A wiki's listing and a dump's status are small: larger answers are none.
constexpr long long MaxListingBytes = 4 * 1024 * 1024;

std::string LastPathPart(const std::string &url)
{
    std::string path = url.substr(0, url.find_first_of("?#"));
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
    std::string why;
    for (std::size_t i = 0; i < dates.size() && i < static_cast<std::size_t>(DumpDatesTried); ++i) {
        const std::string dated = entry.url + dates[i] + "/";
        const TSmallFetch status = FetchSmall(dated + "dumpstatus.json", options, MaxListingBytes);
        if (!status.error.empty()) {
            why = dates[i] + ": the dump's status cannot be read: " + status.error;
            continue;
        }
        try {
            const std::vector<TDumpFile> files = DoneDumpFiles(status.body, entry.job, dated);
            TFetchPlan &plan = planning.plan;
            plan.release = dates[i];
            plan.sourcePath = folder + "/" + dates[i];
            for (const TDumpFile &file : files) {
                plan.files.push_back({file.url, plan.sourcePath + "/" + file.name, file.size, file.sha1});
                plan.bytes += file.size;
            }
            return planning;
        } catch (const TDumpStatusError &error) {
            why = dates[i] + ": " + error.what();
        }
    }
    planning.error = "no complete dump found (" + why + ")";
    return planning;
}

} // namespace

TFetchPlanning PlanFetch(const TCatalogueEntry &entry, const std::string &folder, const TDownloadOptions &options)
{
    switch (entry.kind) {
    case TCorpusKind::MediaWikiDump:
        return PlanDump(entry, folder, options);
    case TCorpusKind::File: {
        TFetchPlanning planning;
        const std::string name = LastPathPart(entry.url);
        if (!IsPlainFileName(name)) {
            planning.error = "the address names no file";
            return planning;
        }
        planning.plan.release = name;
        planning.plan.sourcePath = folder + "/" + name;
        planning.plan.files.push_back({entry.url, planning.plan.sourcePath, entry.size, entry.sha1});
        planning.plan.bytes = entry.size;
        return planning;
    }
    }
    return {{}, "this kind of corpus cannot be fetched"};
}
