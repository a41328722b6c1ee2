/*
 * Counts keys in an open-addressed hash table and ranks them by their totals. Add finds a key's
 * row through slots_ and raises one source's counter; a full table goes through Spill to a sorted
 * temporary file, and counting goes on with no rows. Most ranks the rows straight from memory if
 * nothing was spilled, and otherwise spills what remains and merges the files by key. slots_,
 * keys_ and counts_ describe the same rows by index, so they must change together.
 */
#include "words/SequenceTally.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <stdexcept>

namespace {

// The shift brings high bits down to the low ones, the only bits that the masks in Add and Grow
// keep.
std::size_t Hash(const TSequenceTally::TKey &key)
{
    std::uint64_t h = 0x9E3779B97F4A7C15ULL;
    for (const std::uint32_t part : key) {
        h ^= part;
        h *= 0xBF58476D1CE4E5B9ULL;
        h ^= h >> 31;
    }
    return static_cast<std::size_t>(h);
}

} // namespace

// Both sizes are at least one, as Add relies on a spilled table having room for a row. The slot
// count starts as a power of two and only doubles, so size - 1 serves as a mask.
TSequenceTally::TSequenceTally(std::size_t sources, std::size_t rowsInMemory)
    : sources_(std::max<std::size_t>(1, sources)), rowsInMemory_(std::max<std::size_t>(1, rowsInMemory)),
      slots_(1024, 0)
{
}

TSequenceTally::~TSequenceTally() = default;

// Rows keep their indices and only the slots are rebuilt. The keys are all different, so a free
// slot is looked for without comparing any.
void TSequenceTally::Grow()
{
    std::vector<std::uint32_t> slots(slots_.size() * 2, 0);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t row = 0; row < keys_.size(); ++row) {
        std::size_t at = Hash(keys_[row]) & mask;
        while (slots[at] != 0)
            at = (at + 1) & mask;
        slots[at] = static_cast<std::uint32_t>(row + 1);
    }
    slots_ = std::move(slots);
}

void TSequenceTally::Add(const TKey &key, std::size_t source)
{
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = Hash(key) & mask;
    for (; slots_[at] != 0; at = (at + 1) & mask)
        if (keys_[slots_[at] - 1] == key) {
            // Counts lie flat, row after row: with 3 sources, row 2 and source 1 are element 7.
            ++counts_[(slots_[at] - 1) * sources_ + source];
            return;
        }
    // Reached only by a new key, so known keys are still counted in a full table. Spill empties
    // the slots, which makes the position found out of date; the second call starts over and
    // cannot spill again.
    if (keys_.size() == rowsInMemory_) {
        Spill();
        return Add(key, source);
    }
    slots_[at] = static_cast<std::uint32_t>(keys_.size() + 1);
    keys_.push_back(key);
    counts_.resize(counts_.size() + sources_, 0);
    ++counts_[(keys_.size() - 1) * sources_ + source];
    // At least half the slots stay empty, so that probing ends: with 1024 slots, the 513th row
    // doubles them.
    if (keys_.size() * 2 > slots_.size())
        Grow();
}

// The rows held go to a file of their own, sorted by key: a key, then its
// counts per source.
void TSequenceTally::Spill()
{
    std::vector<std::size_t> order(keys_.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) { return keys_[a] < keys_[b]; });
    std::unique_ptr<std::FILE, TFileClose> run(std::tmpfile());
    if (!run)
        throw std::runtime_error("no room for a temporary file while counting");
    for (const std::size_t row : order)
        if (std::fwrite(keys_[row].data(), sizeof(TKey), 1, run.get()) != 1 ||
            std::fwrite(&counts_[row * sources_], sizeof(long long), sources_, run.get()) != sources_)
            throw std::runtime_error("no room for a temporary file while counting");
    std::rewind(run.get());
    runs_.push_back(std::move(run));
    keys_.clear();
    counts_.clear();
    // An index left here would point past the emptied keys_.
    std::fill(slots_.begin(), slots_.end(), 0);
}

std::vector<TSequenceTally::TRow> TSequenceTally::Most(std::size_t first, std::size_t &rows, const TTieOrder &before)
{
    // The most frequent first kept in a heap whose top is the last of
    // them: a row that ties with it on count and comes before it in the
    // order of ties takes its place.
    const auto later = [&before](const TRow &a, const TRow &b) {
        if (a.total != b.total)
            return a.total > b.total;
        return before ? before(a.key, b.key) : a.key < b.key;
    };
    std::priority_queue<TRow, std::vector<TRow>, decltype(later)> kept(later);
    rows = 0;
    const auto offer = [&](TRow row) {
        // Counted before anything is turned away, so rows is right even when first is 0.
        ++rows;
        if (first == 0)
            return;
        if (kept.size() < first) {
            kept.push(std::move(row));
        } else if (later(row, kept.top())) {
            kept.pop();
            kept.push(std::move(row));
        }
    };
    const auto rowAt = [this](std::size_t i) {
        TRow row{keys_[i],
                 std::vector<long long>(counts_.begin() + static_cast<std::ptrdiff_t>(i * sources_),
                                        counts_.begin() + static_cast<std::ptrdiff_t>((i + 1) * sources_)),
                 0};
        for (const long long c : row.counts)
            row.total += c;
        return row;
    };
    if (runs_.empty()) {
        for (std::size_t i = 0; i < keys_.size(); ++i)
            offer(rowAt(i));
    } else {
        // Rows in memory may share keys with the files, so they become one more file for the
        // merge.
        if (!keys_.empty())
            Spill();
        // The files merged: each key's counts summed over them.
        const auto read = [this](std::FILE *run, TRow &row) {
            row.counts.resize(sources_);
            return std::fread(row.key.data(), sizeof(TKey), 1, run) == 1 &&
                   std::fread(row.counts.data(), sizeof(long long), sources_, run) == sources_;
        };
        using THead = std::pair<TRow, std::size_t>;
        // The queue puts its greatest element on top; comparing in reverse brings up the smallest
        // key.
        const auto after = [](const THead &a, const THead &b) { return a.first.key > b.first.key; };
        std::priority_queue<THead, std::vector<THead>, decltype(after)> heads(after);
        for (std::size_t r = 0; r < runs_.size(); ++r) {
            TRow row;
            if (read(runs_[r].get(), row))
                heads.emplace(std::move(row), r);
        }
        while (!heads.empty()) {
            TRow merged;
            merged.key = heads.top().first.key;
            merged.counts.assign(sources_, 0);
            // A key stands at most once in a file, so one head per file is enough. Counts of 2, 0
            // in one file and 1, 4 in another give 3, 4, a total of 7.
            while (!heads.empty() && heads.top().first.key == merged.key) {
                THead head = heads.top();
                heads.pop();
                for (std::size_t s = 0; s < sources_; ++s)
                    merged.counts[s] += head.first.counts[s];
                TRow next;
                if (read(runs_[head.second].get(), next))
                    heads.emplace(std::move(next), head.second);
            }
            for (const long long c : merged.counts)
                merged.total += c;
            offer(std::move(merged));
        }
    }
    std::vector<TRow> most;
    while (!kept.empty()) {
        most.push_back(kept.top());
        kept.pop();
    }
    // The heap gives up its last-ranked row first.
    std::reverse(most.begin(), most.end());
    return most;
}
