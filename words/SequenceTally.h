#pragma once
// How many times each sequence (of up to three ids) occurs, per source,
// exactly and in bounded memory: a table that, past a number of rows,
// goes to a file of its own sorted, the files merged when the counting is
// done; the most frequent rows are kept.

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

class TSequenceTally {
public:
    using TKey = std::array<std::uint32_t, 3>;

    // rowsInMemory: the rows held before they go to a file (tests set few).
    explicit TSequenceTally(std::size_t sources, std::size_t rowsInMemory = DefaultRowsInMemory);
    ~TSequenceTally();
    TSequenceTally(const TSequenceTally &) = delete;
    TSequenceTally &operator=(const TSequenceTally &) = delete;
    static constexpr std::size_t DefaultRowsInMemory = 1 << 21;

    void Add(const TKey &key, std::size_t source);

    struct TRow {
        TKey key{};
        std::vector<long long> counts; // per source
        long long total = 0;
    };
    // The order of rows that occur as often: before(a, b) when a comes
    // first (a strict weak order over keys).
    using TTieOrder = std::function<bool(const TKey &a, const TKey &b)>;
    // The first rows, the most frequent first, then in the order before
    // gives (by key where none is given), so that the first rows are the
    // head of the whole list; rows: how many different sequences there
    // were. Once only.
    std::vector<TRow> Most(std::size_t first, std::size_t &rows, const TTieOrder &before = {});

private:
    void Grow();
    void Spill();
    std::size_t sources_;
    std::size_t rowsInMemory_;
    std::vector<std::uint32_t> slots_; // a row's index + 1, or 0
    std::vector<TKey> keys_;
    std::vector<long long> counts_; // rows × sources
    struct TFileClose {
        void operator()(std::FILE *file) const { std::fclose(file); }
    };
    std::vector<std::unique_ptr<std::FILE, TFileClose>> runs_;
};
