#pragma once
// The postings one place of a keyword's pattern walks: one token's posting
// list, the union of several tokens' lists, or a symbol's list of places
// (FirstLists.h), in document order, the positions in the current document
// read only as far as they are asked for.

#include "index/FirstLists.h"

#include <groonga.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class TPostings {
public:
    // The postings of the tokens ids in the text index ii, or of a
    // symbol's list instead when list is given; documents: how many the
    // index holds.
    TPostings(grn_ctx *ctx, grn_ii *ii, const std::vector<grn_id> &ids, const TFirstLists::TList *list,
              std::uint64_t documents);
    ~TPostings();
    TPostings(const TPostings &) = delete;
    TPostings &operator=(const TPostings &) = delete;

    // Reading a thousand postings costs about as much as opening a cursor
    // again.
    static constexpr std::uint64_t SeekPostings = 1000;

    // About how many postings the slot's tokens have.
    std::uint64_t Postings() const { return postings_; }

    // The first document at or after target that holds a token, or
    // nothing when none does.
    grn_id SkipTo(grn_id target)
    {
        kept_ = false;
        if (list_) {
            if (!listEnded_ && (listDocument_ == GRN_ID_NIL || listDocument_ < target)) {
                listEnded_ = !list_->SkipTo(target);
                listDocument_ = list_->Document();
                listPlace_ = -1;
            }
            return listEnded_ ? GRN_ID_NIL : listDocument_;
        }
        while (!heap_.empty() && heap_.front().first < target) {
            TCursor &cursor = cursors_[heap_.front().second];
            if (!Seek(cursor, target)) {
                std::pop_heap(heap_.begin(), heap_.end(), TLater{});
                heap_.pop_back();
            } else if (heap_.size() == 1) {
                heap_.front().first = cursor.document;
            } else {
                std::pop_heap(heap_.begin(), heap_.end(), TLater{});
                heap_.back().first = cursor.document;
                std::push_heap(heap_.begin(), heap_.end(), TLater{});
            }
        }
        here_.clear();
        return heap_.empty() ? GRN_ID_NIL : heap_.front().first;
    }

    // The first position at or after wanted in the current document, or
    // nothing; asked for positions that never go back.
    bool PositionFrom(std::int64_t wanted, std::int64_t &found)
    {
        if (list_) {
            for (std::uint32_t place = 0; listPlace_ < wanted;)
                listPlace_ = list_->NextPlace(place) ? place : INT64_MAX;
            found = listPlace_;
            return found != INT64_MAX;
        }
        if (here_.empty())
            FindHere();
        found = INT64_MAX;
        for (TCursor *cursor : here_) {
            while (cursor->position < wanted) {
                const grn_posting *posting = grn_ii_cursor_next_pos(ctx_, cursor->cursor);
                cursor->position = posting ? static_cast<std::int64_t>(posting->pos) : INT64_MAX;
            }
            found = std::min(found, cursor->position);
        }
        return found != INT64_MAX;
    }

    // Slots walking the same tokens at several offsets of a term ("--" at
    // each second character of "--------") share the postings: the
    // positions read in a document are kept, each slot going on from where
    // it last stood in them (next).
    void Share() { shared_ = true; }
    bool Shared() const { return shared_; }
    bool KeptPositionFrom(std::int64_t wanted, std::size_t &next, std::int64_t &found)
    {
        if (!kept_) {
            positions_.clear();
            kept_ = true;
        }
        while (next < positions_.size() && positions_[next] < wanted)
            ++next;
        while (next == positions_.size()) {
            std::int64_t position = 0;
            if (!PositionFrom(positions_.empty() ? 0 : positions_.back() + 1, position))
                return false;
            positions_.push_back(position);
            if (position < wanted)
                ++next;
        }
        found = positions_[next];
        return true;
    }

private:
    struct TCursor {
        grn_ii_cursor *cursor;
        grn_id token;
        std::uint64_t far; // documents ahead worth opening the cursor again for
        grn_id document = GRN_ID_NIL;
        std::int64_t position = -1; // the last read in the document
    };
    struct TLater {
        bool operator()(const std::pair<grn_id, std::size_t> &a, const std::pair<grn_id, std::size_t> &b) const
        {
            return a.first > b.first;
        }
    };

    void FindHere();
    // Moves a cursor to the first document at or after target: false when
    // there is none.
    bool Step(TCursor &cursor, grn_id target)
    {
        while (const grn_posting *posting = grn_ii_cursor_next(ctx_, cursor.cursor))
            if (posting->rid >= target) {
                cursor.document = posting->rid;
                return true;
            }
        return false;
    }
    bool Seek(TCursor &cursor, grn_id target)
    {
        if (target - cursor.document > cursor.far) {
            // Far ahead: opened again there, the cursor passes over the
            // postings between without reading them.
            grn_ii_cursor *again = grn_ii_cursor_open(ctx_, ii_, cursor.token, target, GRN_ID_MAX, elements_, 0);
            if (!again)
                return false; // no posting from there on
            grn_ii_cursor_close(ctx_, cursor.cursor);
            cursor.cursor = again;
        }
        return Step(cursor, target);
    }

    grn_ctx *ctx_;
    grn_ii *ii_;
    int elements_;
    std::uint64_t postings_ = 0;
    std::vector<TCursor> cursors_;
    std::vector<std::pair<grn_id, std::size_t>> heap_; // a min-heap of (document, cursor)
    std::vector<TCursor *> here_;                      // the cursors at the current document
    std::vector<std::size_t> stack_;
    std::optional<TFirstCursor> list_; // instead of cursors_, a symbol's places
    grn_id listDocument_ = GRN_ID_NIL;
    bool listEnded_ = false;
    std::int64_t listPlace_ = -1; // the last read in the document
    bool shared_ = false;
    bool kept_ = false;                   // positions_ holds the current document's
    std::vector<std::int64_t> positions_; // in order
};
