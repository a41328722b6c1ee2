#pragma once
// How many documents of a shard hold each character of the normalised
// text: the count of a one-character keyword. In the text index it is the
// union of every bigram that starts with the character, thousands of
// posting lists for the commonest ones. Counted as documents are added and
// removed, kept in the shard's Characters table; an index made before
// these counts were kept has no table for them and counts through the text
// index.

#include "index/GroongaDatabase.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// A value per code point (0 until set), kept in blocks made as they are
// first written: a text touches few of the code points, and a whole table
// would take megabytes in each shard being loaded.
class TCodePointTable {
public:
    static constexpr char32_t CodePoints = 0x110000;
    std::uint32_t Get(char32_t c) const
    {
        const auto &block = blocks_[c >> Shift];
        return block ? (*block)[c & Mask] : 0;
    }
    std::uint32_t &At(char32_t c)
    {
        auto &block = blocks_[c >> Shift];
        if (!block)
            block = std::make_unique<TBlock>();
        return (*block)[c & Mask];
    }
    void Clear()
    {
        for (auto &block : blocks_)
            block.reset();
    }

private:
    static constexpr unsigned Shift = 12;
    static constexpr char32_t Mask = (1U << Shift) - 1;
    using TBlock = std::array<std::uint32_t, std::size_t{1} << Shift>;
    std::array<std::unique_ptr<TBlock>, (CodePoints >> Shift)> blocks_;
};

class TCharacterCounts {
public:
    explicit TCharacterCounts(TGroongaDatabase &database) : database_(database) {}

    // Reads the counts of the database's shard, once it is open, when it
    // keeps them.
    void Load();
    // Whether the shard keeps counts (an index made before them does not).
    bool Kept() const { return database_.characters != nullptr; }
    // How many documents hold the character.
    long long Of(char32_t c) const;
    // Counts a document's text in (delta 1) or out (delta -1).
    void Count(const std::string &text, long long delta);
    // Writes the counts that changed to the shard.
    void Store();
    // Lets go of what told a text's characters apart: a shard being built
    // needs it no more.
    void ForgetScratch();

private:
    void CountOne(char32_t c, long long delta);
    bool CountEachCharacter(const std::string &value, long long delta);
    std::uint32_t FormOf(char32_t c);

    TGroongaDatabase &database_;
    std::unordered_map<char32_t, long long> counts_;
    bool changed_ = false;
    TCodePointTable seenIn_;     // per code point, the last document stamp that counted it
    TCodePointTable codeSeenIn_; // likewise for the code points of the text as it stands
    std::uint32_t stamp_ = 0;
    // Per code point of a text, what it normalises to alone: Unknown,
    // Joining, or where in forms_ its length and code points start, plus
    // FormsFrom.
    static constexpr std::uint32_t Unknown = 0;
    static constexpr std::uint32_t Joining = 1;
    static constexpr std::uint32_t FormsFrom = 2;
    TCodePointTable formAt_;
    std::vector<char32_t> forms_;
    std::vector<char32_t> codes_; // the text's code points, each once
};
