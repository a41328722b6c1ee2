/*
 * Opens one cursor per token and keeps a min-heap of (document, cursor index), so the earliest
 * current document is on top. SkipTo moves the heap on; PositionFrom then has FindHere gather the
 * cursors standing at that document. A symbol's list replaces both cursors and heap.
 */
#include "index/Postings.h"

TPostings::TPostings(grn_ctx *ctx, grn_ii *ii, const std::vector<grn_id> &ids, const TFirstLists::TList *list,
                     std::uint64_t documents)
    : ctx_(ctx), ii_(ii), elements_(static_cast<int>(grn_ii_get_n_elements(ctx, ii)))
{
    if (list) {
        list_.emplace(*list);
        postings_ = std::max<std::uint64_t>(1, list->documents);
        return;
    }
    cursors_.reserve(ids.size());
    for (const grn_id id : ids)
        if (grn_ii_cursor *cursor = grn_ii_cursor_open(ctx, ii, id, GRN_ID_NIL, GRN_ID_MAX, elements_, 0)) {
            // How many documents hold about that many postings.
            const std::uint64_t postings = std::max<std::uint64_t>(1, grn_ii_estimate_size(ctx, ii, id));
            postings_ += postings;
            // With 1,000,000 documents and 5,000 postings this is 200 * 1000: Seek reopens the
            // cursor only for targets over 200,000 ids ahead.
            cursors_.push_back(TCursor{cursor, id, std::max<std::uint64_t>(1, documents / postings) * SeekPostings});
            // A cursor without postings stays out of the heap but in cursors_, where the
            // destructor closes it.
            if (Step(cursors_.back(), GRN_ID_NIL + 1))
                heap_.emplace_back(cursors_.back().document, cursors_.size() - 1);
        }
    std::make_heap(heap_.begin(), heap_.end(), TLater{});
}

TPostings::~TPostings()
{
    for (const TCursor &cursor : cursors_)
        grn_ii_cursor_close(ctx_, cursor.cursor);
}

// The cursors at the current document: the heap's top, and below it only
// entries of the same document lead to more of them.
void TPostings::FindHere()
{
    const grn_id document = heap_.front().first;
    stack_.assign(1, 0);
    while (!stack_.empty()) {
        const std::size_t k = stack_.back();
        stack_.pop_back();
        TCursor &cursor = cursors_[heap_[k].second];
        // A position left from an earlier document could already reach wanted and be taken for one
        // here.
        cursor.position = -1;
        here_.push_back(&cursor);
        for (std::size_t child = 2 * k + 1; child <= 2 * k + 2 && child < heap_.size(); ++child)
            if (heap_[child].first == document)
                stack_.push_back(child);
    }
}
