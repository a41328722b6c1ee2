/*
 * Walks the token table in key order, gathers neighbouring tokens that start with the same
 * character, and writes one merged posting list for each group that is large enough and whose
 * character is a symbol. WriteShardFirstLists drives the walk, IsSymbol judges the character, and
 * WriteFirstList merges the group's postings. All of them work on the database's one Groonga
 * context. The writer needs Begin, Add and End for each character in turn, then one Finish after
 * the last group.
 */
#include "index/ShardFirstLists.h"

#include "index/CodePoints.h"
#include "index/FirstLists.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// Groonga's normalizer gives the character's type. One that normalizes to several characters
// counts as no symbol, as does one for which no types come back.
bool IsSymbol(TGroongaDatabase &database, char32_t c)
{
    const char *normalized = nullptr;
    unsigned int bytes = 0;
    unsigned int count = 0;
    grn_obj *string = database.Normalized(Utf8(c), GRN_STRING_WITH_TYPES, normalized, bytes, count);
    const unsigned char *types = grn_string_get_types(&database.ctx, string);
    const bool symbol = count == 1 && types && GRN_CHAR_TYPE(types[0]) == GRN_CHAR_SYMBOL;
    // The types belong to the string object, so the answer is worked out before the object is
    // released.
    grn_obj_unlink(&database.ctx, string);
    return symbol;
}

// The tokens' postings merged: each document once, with every place any of
// them takes in it.
void WriteFirstList(grn_ctx *ctx, TFirstListsWriter &writer, grn_ii *ii, char32_t c, const std::vector<grn_id> &ids)
{
    const int elements = static_cast<int>(grn_ii_get_n_elements(ctx, ii));
    std::vector<grn_ii_cursor *> cursors;
    // Holds at most one entry per open cursor, for the posting it stands on. A cursor without
    // postings never enters the heap but is still in cursors, so it is closed at the end.
    std::vector<std::pair<grn_id, grn_ii_cursor *>> heap; // by document, the least first
    const auto later = [](const auto &a, const auto &b) { return a.first > b.first; };
    for (const grn_id id : ids)
        if (grn_ii_cursor *cursor = grn_ii_cursor_open(ctx, ii, id, GRN_ID_NIL, GRN_ID_MAX, elements, 0)) {
            cursors.push_back(cursor);
            if (const grn_posting *posting = grn_ii_cursor_next(ctx, cursor))
                heap.emplace_back(posting->rid, cursor);
        }
    std::make_heap(heap.begin(), heap.end(), later);
    writer.Begin(c);
    std::vector<std::uint32_t> places;
    while (!heap.empty()) {
        const grn_id document = heap.front().first;
        places.clear();
        // Takes every posting of the least document before going on. With one token in documents 3
        // and 7 and another in 3 and 5, the rounds give 3 (both tokens), 5, then 7. A cursor's
        // places are read before it moves on, since they belong to the posting it stands on.
        while (!heap.empty() && heap.front().first == document) {
            std::pop_heap(heap.begin(), heap.end(), later);
            grn_ii_cursor *cursor = heap.back().second;
            heap.pop_back();
            while (const grn_posting *place = grn_ii_cursor_next_pos(ctx, cursor))
                places.push_back(place->pos);
            if (const grn_posting *posting = grn_ii_cursor_next(ctx, cursor)) {
                heap.emplace_back(posting->rid, cursor);
                std::push_heap(heap.begin(), heap.end(), later);
            }
        }
        // Places come token by token, so 4, 9 from one and 6 from another must be sorted into 4,
        // 6, 9.
        std::sort(places.begin(), places.end());
        if (!places.empty())
            writer.Add(document, places);
    }
    writer.End();
    for (grn_ii_cursor *cursor : cursors)
        grn_ii_cursor_close(ctx, cursor);
}

} // namespace

// The lexicon holds tokens in the order of their bytes, so those starting
// with one character come together.
void WriteShardFirstLists(TGroongaDatabase &database, const std::string &path)
{
    grn_ctx *ctx = &database.ctx;
    auto *ii = reinterpret_cast<grn_ii *>(database.textIndex);
    TFirstListsWriter writer(path);
    std::vector<grn_id> group;
    char32_t first = 0;
    // Ends the current group. Its size is tested first, so the normalizer runs only for groups
    // large enough to matter.
    const auto write = [&] {
        if (group.size() >= UnionTokens && IsSymbol(database, first))
            WriteFirstList(ctx, writer, ii, first, group);
        group.clear();
    };
    grn_table_cursor *cursor = grn_table_cursor_open(ctx, database.terms, nullptr, 0, nullptr, 0, 0, -1,
                                                     GRN_CURSOR_BY_KEY | GRN_CURSOR_ASCENDING);
    if (!cursor)
        throw std::runtime_error("reading the index's tokens");
    for (grn_id id; (id = grn_table_cursor_next(ctx, cursor)) != GRN_ID_NIL;) {
        void *key = nullptr;
        const int size = grn_table_cursor_get_key(ctx, cursor, &key);
        std::int32_t at = 0;
        // Stays negative for an empty key and becomes negative for bytes that are not valid UTF-8.
        // Such a token joins no group and does not end the one being gathered.
        UChar32 c = -1;
        if (size > 0)
            U8_NEXT(static_cast<const std::uint8_t *>(key), at, size, c);
        if (c < 0)
            continue;
        if (static_cast<char32_t>(c) != first) {
            write();
            first = static_cast<char32_t>(c);
        }
        group.push_back(id);
    }
    grn_table_cursor_close(ctx, cursor);
    // No further character follows to end the last group, so it is written here.
    write();
    writer.Finish(grn_table_size(ctx, database.documents));
}
