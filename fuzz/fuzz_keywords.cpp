// Counting keywords in the index: any keyword made of the pieces its texts
// are made of (kana and kanji runs, ASCII words and digits, symbols,
// blanks, line breaks and tabs between them, marks that join the character
// before) counts as many documents as a brute-force count over the same
// texts.
#include "FuzzCheck.h"
#include "ReferenceSearch.h"
#include "corpus/KeywordTerms.h"
#include "index/SearchIndex.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Among them, marks that join the character before (a voiced sound mark,
// half-width and combining) and a character that normalises to two.
const char *const Pieces[] = {"の", "ファ", "イル", "定", "義", "ー",       "、", "。", "「",  "」", "』",
                              "ｶ",  "a",    "b",    "ls", "Ａ", "1",        "23", "-",  ".",   "_",  "(",
                              ")",  " ",    "\n",   "\t", "ｶﾞ", "か\u3099", "が", "㍻", "平成"};

struct TCorpus {
    std::string folder;
    std::unique_ptr<TSearchIndex> index;
    std::vector<std::u32string> texts;

    TCorpus()
    {
        char name[] = "/tmp/fuzz-keywords-XXXXXX";
        folder = ::mkdtemp(name);
        index = TSearchIndex::Open(folder);
        std::mt19937 random(20261217);
        for (int d = 0; d < 60; ++d) {
            std::string text;
            for (std::size_t length = 1 + random() % 40; text.size() < length * 2;)
                text += Pieces[random() % std::size(Pieces)];
            index->AddDocument(TDocument{"/corpus/" + std::to_string(d), "", text});
            texts.push_back(reference::Normalized(text));
        }
        index->Flush();
    }
    ~TCorpus()
    {
        index.reset();
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    TCorpus(const TCorpus &) = delete;
    TCorpus &operator=(const TCorpus &) = delete;
};

} // namespace

// Input: each byte one piece of the keyword.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static TCorpus corpus;
    if (size > 16)
        return 0;
    std::string keyword;
    for (std::size_t i = 0; i < size; ++i)
        keyword += Pieces[data[i] % std::size(Pieces)];
    const std::vector<std::string> terms = KeywordTerms(keyword);
    const TSearchResult found = corpus.index->Search(keyword, 0, 3);
    const long long expected =
        terms.empty() ? static_cast<long long>(corpus.texts.size()) : reference::Count(corpus.texts, terms);
    if (found.count != expected) {
        std::fprintf(stderr, "keyword \"%s\": %lld, not %lld\n", keyword.c_str(), found.count, expected);
        FUZZ_CHECK(found.count == expected);
    }
    FUZZ_CHECK(found.first.size() == static_cast<std::size_t>(std::min(expected, 3LL)));
    return 0;
}
