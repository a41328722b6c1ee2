#include "service/ConcordanceExport.h"

#include "service/TableCell.h"

#include <algorithm>

TConcordanceExport::TConcordanceExport(std::string keyword, char separator, long long limit, TSourceNotes notes)
    : keyword_(std::move(keyword)), separator_(separator), limit_(limit), notes_(std::move(notes))
{
}

std::string TConcordanceExport::Next(const TCorpusSearch &corpus)
{
    if (done_)
        return {};
    std::string part;
    if (!started_) {
        started_ = true;
        if (separator_ == ',')
            part = "\xEF\xBB\xBF";
        constexpr const char *Names[] = {"検索対象", "題名", "前", "一致", "後"};
        for (std::size_t i = 0; i < std::size(Names); ++i)
            part += (i > 0 ? std::string(1, separator_) : std::string()) + TableCell(Names[i], separator_);
        part += "\r\n";
    }
    const TSearchResult listed =
        corpus.listing ? corpus.listing(keyword_, start_, PartDocuments) : corpus.search(keyword_, start_);
    // A document's source: the longest source path its key starts with.
    const auto sourceOf = [&](const std::string &key) {
        std::string found;
        for (const TSourceCount &source : listed.sources)
            if (key.rfind(source.path, 0) == 0 && source.path.size() >= found.size())
                found = source.path;
        return SourceName(found.empty() ? key : found, notes_.names);
    };
    for (const TFoundDocument &found : listed.first) {
        const std::optional<TDocumentView> view = corpus.document(found.id, keyword_);
        if (!view)
            continue;
        const std::string head = TableCell(sourceOf(found.source), separator_) + separator_ +
                                 TableCell(found.title, separator_) + separator_;
        for (const TConcordanceLine &line : view->concordance.lines) {
            if (lines_ == limit_) {
                done_ = true;
                return part;
            }
            part += head + TableCell(line.before, separator_) + separator_ + TableCell(line.match, separator_) +
                    separator_ + TableCell(line.after, separator_) + "\r\n";
            ++lines_;
        }
    }
    start_ += static_cast<long long>(listed.first.size());
    done_ = listed.first.empty() || start_ >= listed.count;
    return part;
}
