/*
 * Makes the table by being pulled: each call of Next takes up where the last one stopped, its
 * place kept in the members. NextDocument refills the list of documents and opens the next one, as
 * a reader over its text or as ready lines; Next turns those places into lines, or gathers them
 * with their keys when a sort is set. Once the limit is passed, CountLeftOut finds how many places
 * remain, from the index or by going on with the same walk, and LeftOutLine closes the table.
 */
#include "service/pages/ConcordanceExport.h"

#include "service/http/TableCell.h"

#include <algorithm>

// The terms are read from keyword_, not from the moved parameter; this holds because the class
// declares keyword_ before terms_.
TConcordanceExport::TConcordanceExport(std::string keyword, char separator, long long limit, TSourceNotes notes,
                                       std::optional<TContextSort> sort)
    : keyword_(std::move(keyword)), terms_(KeywordTerms(keyword_)), separator_(separator), limit_(limit),
      notes_(std::move(notes)), sort_(sort)
{
}

std::string TConcordanceExport::Line(const TConcordanceLine &line) const
{
    return head_ + TableCell(line.before, separator_) + separator_ + TableCell(line.match, separator_) + separator_ +
           TableCell(line.after, separator_) + "\r\n";
}

const TLineContext &TConcordanceExport::ContextOfNext()
{
    // The lines and the kept words find the same places in the same
    // order; a document whose words do not read sorts as it stands.
    static const TLineContext None;
    // The place moves on even with no contexts, so this is called once for each line gathered, in
    // the order read: a skipped or extra call would give later lines their neighbour's context.
    const std::size_t at = occurrence_++;
    return contexts_ && at < contexts_->size() ? (*contexts_)[at] : None;
}

bool TConcordanceExport::NextDocument(const TCorpusSearch &corpus)
{
    reader_.reset();
    viewLines_.clear();
    for (;;) {
        if (listed_.empty()) {
            if (listedAll_)
                return false;
            const TSearchResult listed =
                corpus.listing ? corpus.listing(keyword_, start_, PartDocuments) : corpus.search(keyword_, start_);
            // A document's source: the longest source path its key starts with.
            const auto sourceOf = [&](const std::string &key) {
                // With paths a/ and a/b/, the key a/b/1 starts with both and keeps a/b/; a key
                // that no path starts is named from the key itself.
                std::string found;
                for (const TSourceCount &source : listed.sources)
                    if (key.rfind(source.path, 0) == 0 && source.path.size() >= found.size())
                        found = source.path;
                return SourceName(found.empty() ? key : found, notes_.names);
            };
            for (const TFoundDocument &found : listed.first)
                listed_.push_back({found.id, TableCell(sourceOf(found.source), separator_) + separator_ +
                                                 TableCell(found.title, separator_) + separator_});
            start_ += static_cast<long long>(listed.first.size());
            listedAll_ = listed.first.empty() || start_ >= listed.count;
            continue;
        }
        const TListed next = std::move(listed_.front());
        listed_.pop_front();
        head_ = next.head;
        occurrence_ = 0;
        contexts_.reset();
        if (sort_ && corpus.contexts)
            contexts_ = corpus.contexts(next.id, keyword_);
        // A document whose text or view does not come is passed over: the loop goes on to the next
        // one listed.
        if (corpus.text) {
            if (std::optional<TDocumentText> text = corpus.text(next.id)) {
                reader_ = std::make_unique<TOccurrenceReader>(std::move(text->text), terms_);
                return true;
            }
        } else if (std::optional<TDocumentView> view = corpus.document(next.id, keyword_)) {
            viewLines_.assign(view->concordance.lines.begin(), view->concordance.lines.end());
            return true;
        }
    }
}

bool TConcordanceExport::CountLeftOut(const TCorpusSearch &corpus)
{
    // One term's occurrences are counted by the index, exactly as the
    // lines are; several terms' places are read on, a part at a time.
    if (terms_.size() == 1 && corpus.counts) {
        const long long occurrences = corpus.counts(keyword_).occurrences;
        // With 10000 lines made and 12345 occurrences, 2345 are left out. A number below the lines
        // already made cannot be the count, so the places are read instead.
        if (occurrences >= lines_) {
            leftOut_ = occurrences - lines_;
            return true;
        }
    }
    TConcordanceLine line;
    // Bounded by documents opened, not by lines: after 20 the call gives way, and the next one
    // goes on in the document left open, with leftOut_ kept.
    for (std::size_t read = 0; read < PartDocuments;) {
        if (reader_ ? reader_->Next(line) : !viewLines_.empty()) {
            if (!reader_)
                viewLines_.pop_front();
            ++leftOut_;
            continue;
        }
        if (!NextDocument(corpus))
            return true;
        ++read;
    }
    return false;
}

std::string TConcordanceExport::LeftOutLine() const
{
    std::string said = "上限の ";
    said += WithSeparators(limit_);
    said += " 行で止めました。残りの ";
    said += WithSeparators(leftOut_);
    said += " 行は書き出していません。";
    std::string line = TableCell(said, separator_);
    // Four separators after the sentence give it the five cells of the other lines.
    for (int i = 0; i < 4; ++i)
        line += separator_;
    return line + "\r\n";
}

void TConcordanceExport::SortGathered()
{
    order_ = SortedByKeys(gatheredKeys_);
    gatheredKeys_.clear();
    sorted_ = true;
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
        for (std::size_t i = 0; i < std::size(Names); ++i) {
            if (i > 0)
                part += separator_;
            part += TableCell(Names[i], separator_);
        }
        part += "\r\n";
    }
    // Sorted lines, once all are gathered, go out a part at a time before
    // the count of what the limit left out.
    if (sorted_ && written_ < order_.size()) {
        for (std::size_t n = 0; n < PartLines && written_ < order_.size(); ++n)
            part += gathered_[order_[written_++]];
        // While leftOut_ is below zero the limit was not passed and this ends the table; otherwise
        // the next call goes on to the count.
        done_ = written_ == order_.size() && leftOut_ < 0;
        return part;
    }
    if (leftOut_ >= 0) {
        if (CountLeftOut(corpus)) {
            done_ = true;
            part += LeftOutLine();
        }
        return part;
    }
    TConcordanceLine line;
    for (std::size_t written = 0; written < PartLines;) {
        const bool more = reader_ ? reader_->Next(line) : !viewLines_.empty();
        if (!more) {
            if (!NextDocument(corpus)) {
                if (sort_)
                    SortGathered();
                // With lines gathered, the next call starts writing them; with none, the branch
                // that writes them is not entered, so the export ends here.
                done_ = !sort_ || order_.empty();
                return part;
            }
            continue;
        }
        if (!reader_) {
            line = std::move(viewLines_.front());
            viewLines_.pop_front();
        }
        // Tested only once a further line is in hand: with a limit of 3, a third and last place
        // ends the table plainly, while a fourth, already taken from its document, sets leftOut_
        // to 1.
        if (lines_ == limit_) {
            // One more line than the limit: how many more is said last.
            leftOut_ = 1;
            if (sort_)
                SortGathered();
            return part;
        }
        if (sort_) {
            // The line is made now, since head_ changes with the next document.
            gathered_.push_back(Line(line));
            gatheredKeys_.push_back(ContextKeyOf(ContextOfNext(), *sort_));
        } else {
            part += Line(line);
        }
        ++lines_;
        ++written;
    }
    return part;
}
