#pragma once
// Text cut into words by the morphological analyser with UniDic, each word
// with its lemma (語彙素, which also makes one of a word's spellings). The
// text is cut as searches read it (normalised as a count normalises it),
// one line at a time; whitespace separates words and is no word itself.

#include "system/InstalledData.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One word of a text: where it is, and its lemma.
struct TCutWord {
    std::size_t start = 0; // in the text's bytes
    std::size_t end = 0;
    bool gap = false; // whitespace (or the text's start) before it
    std::string lemma;
};

// Whether the dictionary is in folder (the system's own by default: where
// its package installs it).
bool HasUniDic(const std::string &folder = InstalledUniDicFolder());

// Where the dictionary is looked for: where the system's package installs
// it, then where the service keeps the one fetched from its catalogue
// (below the corpora folder), which is there on a system that has no such
// package.
struct TUniDicPlaces {
    std::string installed = InstalledUniDicFolder();
    std::string fetched;

    // The first of them that holds the dictionary, or empty.
    std::string Found() const;
};

// Where the dictionary fetched from the catalogue is kept, below the folder
// of fetched corpora.
std::string FetchedUniDicFolder(const std::string &corporaFolder);

// The analyser's model, loaded once and shared by every thread's cutter.
class TWordModel {
public:
    // Throws std::runtime_error when the dictionary cannot be loaded.
    explicit TWordModel(const std::string &folder = InstalledUniDicFolder());
    ~TWordModel();
    TWordModel(const TWordModel &) = delete;
    TWordModel &operator=(const TWordModel &) = delete;

private:
    friend class TWordCutter;
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

// Cuts texts into words; one per thread.
class TWordCutter {
public:
    explicit TWordCutter(const TWordModel &model);
    ~TWordCutter();
    TWordCutter(const TWordCutter &) = delete;
    TWordCutter &operator=(const TWordCutter &) = delete;

    // The words of a text normalised as a count normalises it, in order.
    // A line longer than MaxLineBytes is cut in pieces first, after the
    // last 。 within the limit where there is one.
    void Cut(std::string_view text, std::vector<TCutWord> &words);
    static constexpr std::size_t MaxLineBytes = 64 * 1024;

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

// The lemma field of an analysis's features (the eighth, as UniDic lists
// them); empty when there is none (a word the dictionary does not know).
std::string LemmaOfFeatures(std::string_view features);
