// The words kept beside an index and what is counted from them. A words
// file of any bytes (a disk's fault, a file cut short) opens as none or
// reads within itself; and whatever a document holds, cut anyhow into
// words, written and read back, its text is the document's as normalised
// (whitespace one space), a keyword's places found from the words alone
// are those found in that text, the characters that follow a keyword are
// counted once for each of its places that is not at the text's end, and
// the lemma index made of its words holds each word once, where it is (and
// with bytes overwritten, opens as none or reads within itself), its pairs
// hold each two words that stand together once, and a sequence of its
// lemmas counts alike read from the pairs, from the lemmas alone and word by
// word); and the lines of the keyword sort by every word of their context
// from the one chosen on.
#include "FuzzCheck.h"
#include "FuzzFile.h"
#include "corpus/Concordance.h"
#include "text/WordCharacters.h"
#include "words/Around.h"
#include "words/KeywordPlaces.h"
#include "words/LemmaCount.h"
#include "words/LemmaIndex.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace {

void ReadAnyFile(const uint8_t *data, size_t size)
{
    const std::string path = WriteFuzzFile("words", data, size);
    const long long lastId = size > 8 ? data[size - 1] : 0;
    const std::unique_ptr<TWordsFile> words = TWordsFile::Open(path, lastId);
    if (!words)
        return;
    std::vector<TKeptWord> kept;
    for (long long id = -1; id <= lastId + 1; ++id) {
        if (!words->Document(id, kept))
            continue;
        FUZZ_CHECK(id >= 0 && id <= lastId);
        for (const TKeptWord &word : kept) {
            FUZZ_CHECK(word.entry < words->Entries());
            FUZZ_CHECK(words->FormOf(word.entry) < words->Forms() && words->LemmaOf(word.entry) < words->Lemmas());
            words->Form(words->FormOf(word.entry));
        }
    }
}

std::string FirstCharacter(const std::string &text, std::size_t start, std::size_t end)
{
    std::size_t after = start + 1;
    while (after < end && (static_cast<unsigned char>(text[after]) & 0xC0) == 0x80)
        ++after;
    return text.substr(start, after - start);
}

// The text as the words pass hands it over: normalised; whitespace runs
// part words, and the rest is cut every step characters.
std::vector<TCutWord> CutAnyhow(const std::string &text, std::size_t step)
{
    std::vector<TCutWord> words;
    bool gap = true;
    std::size_t start = std::string::npos;
    std::size_t characters = 0;
    const auto close = [&](std::size_t end) {
        // Words of one first character share a lemma, so that a lemma has
        // forms.
        if (start != std::string::npos && end > start)
            words.push_back(TCutWord{start, end, gap, FirstCharacter(text, start, end)});
        start = std::string::npos;
        characters = 0;
    };
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
            close(at);
            gap = true;
            continue;
        }
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80)
            continue;
        if (start != std::string::npos && characters == step) {
            close(at);
            gap = false;
        }
        if (start == std::string::npos) {
            start = at;
            if (!words.empty() && words.back().end == at)
                gap = false;
        }
        ++characters;
    }
    close(text.size());
    for (std::size_t i = 1; i < words.size(); ++i)
        words[i].gap = words[i].gap || words[i - 1].end != words[i].start;
    return words;
}

// Walks every lemma's documents and places; with an index made from
// words, each word of the document is one place of its own lemma.
void WalkLemmas(const TLemmaIndex &index, const TWordsFile &words, const std::vector<TKeptWord> *kept)
{
    std::vector<TLemmaPlace> places;
    std::vector<int> seen(kept ? kept->size() : 0, 0);
    for (std::uint32_t lemma = 0; lemma < words.Lemmas(); ++lemma) {
        std::uint64_t documents = 0;
        for (auto list = index.Postings(lemma); list.Next();) {
            ++documents;
            FUZZ_CHECK(list.Id() >= 0 && list.Id() <= words.LastId());
            if (!list.Places(places))
                break;
            for (const TLemmaPlace &place : places) {
                FUZZ_CHECK(place.entry < words.Entries() && words.LemmaOf(place.entry) == lemma);
                if (kept) {
                    FUZZ_CHECK(list.Id() == 1 && place.position < kept->size());
                    FUZZ_CHECK((*kept)[place.position].entry == place.entry &&
                               (*kept)[place.position].gap == place.gap);
                    ++seen[place.position];
                }
            }
        }
        if (kept)
            FUZZ_CHECK(documents == index.Documents(lemma));
    }
    for (const int n : seen)
        FUZZ_CHECK(n == 1);
}

// With every lemma common, each two words with no whitespace between are
// one place of their pair, where they are.
void WalkPairs(const TLemmaIndex &index, const TWordsFile &words, const std::vector<TKeptWord> &kept)
{
    std::vector<std::uint32_t> positions;
    std::vector<std::uint32_t> forms;
    std::vector<int> seen(kept.size(), 0);
    for (std::uint32_t pair = 0; pair < index.Pairs(); ++pair)
        for (auto list = index.PairPostings(pair); list.Next();) {
            FUZZ_CHECK(list.Id() == 1 && list.Places(positions, forms));
            for (std::size_t i = 0; i < positions.size(); ++i) {
                const std::uint32_t w = positions[i] >> 1;
                FUZZ_CHECK(w + 1 < kept.size() && !kept[w + 1].gap && kept[w].gap == (positions[i] & 1));
                const auto [first, second] = index.PairEntries(pair, forms[i]);
                FUZZ_CHECK(first == kept[w].entry && second == kept[w + 1].entry);
                FUZZ_CHECK(words.LemmaOf(first) == index.PairFirst(pair) &&
                           words.LemmaOf(second) == index.PairSecond(pair));
                ++seen[w];
            }
        }
    for (std::size_t w = 0; w + 1 < kept.size(); ++w)
        FUZZ_CHECK(seen[w] == (kept[w + 1].gap ? 0 : 1));
}

// A sequence of 2–4 of the document's lemmas from where data says: the
// lemmas of words in a row, or (where scattered) each of a word of its own,
// which may stand together nowhere.
TLemmaTerm TermFrom(const TWordsFile &words, const std::vector<TKeptWord> &kept, const uint8_t *data, size_t size,
                    bool scattered)
{
    TLemmaTerm term;
    const std::size_t length = 2 + data[size - 1] % 3;
    if (kept.size() < length)
        return term;
    const std::size_t from = data[size / 2] % (kept.size() - length + 1);
    for (std::size_t i = 0; i < length; ++i) {
        const std::size_t w = scattered ? (from + data[(size / 3 + i) % size] * (i + 1)) % kept.size() : from + i;
        term.lemmas.emplace_back(words.Lemma(words.LemmaOf(kept[w].entry)));
    }
    return term;
}

// The term's places counted word by word: left to right, each after the
// one before, and the forms they stand in.
TLemmaShardCount CountWordByWord(const TWordsFile &words, const std::vector<TKeptWord> &kept, const TLemmaTerm &term)
{
    const std::size_t length = term.lemmas.size();
    TLemmaShardCount count;
    for (std::size_t w = 0; w + length <= kept.size();) {
        bool inRow = true;
        for (std::size_t i = 0; inRow && i < length; ++i)
            inRow = words.Lemma(words.LemmaOf(kept[w + i].entry)) == term.lemmas[i] && (i == 0 || !kept[w + i].gap);
        if (!inRow) {
            ++w;
            continue;
        }
        std::string form;
        for (std::size_t i = 0; i < length; ++i)
            form += words.Form(words.FormOf(kept[w + i].entry));
        ++count.forms[form];
        ++count.occurrences;
        w += length;
    }
    count.documents = count.occurrences > 0 ? 1 : 0;
    return count;
}

// The lemma index of a document's words, made in parts as small as a
// lemma, with no pairs and with every lemma common, read whole; then with
// some of its bytes overwritten, it opens as none or reads within itself.
void CheckLemmaIndex(const std::shared_ptr<const TWordsFile> &words, const std::vector<TKeptWord> &kept,
                     const uint8_t *data, size_t size)
{
    static const std::string path = WriteFuzzFile("lemmas", data, 0);
    const std::vector<TLemmaTerm> terms = {TermFrom(*words, kept, data, size, false),
                                           TermFrom(*words, kept, data, size, true)};
    for (const std::uint64_t commonShare : {std::uint64_t{0}, ~std::uint64_t{0}}) {
        // Its two ids read on one thread or on two: the same index.
        FUZZ_CHECK(WriteLemmaIndex(
            *words, 1, path, [] { return true; }, 1 + data[0] % 64, commonShare, 1 + data[0] % 2));
        const std::unique_ptr<TLemmaIndex> index = TLemmaIndex::Open(path, words);
        FUZZ_CHECK(index != nullptr);
        WalkLemmas(*index, *words, &kept);
        if (commonShare > 0)
            WalkPairs(*index, *words, kept);
        else
            FUZZ_CHECK(index->Pairs() == 0);
        for (const TLemmaTerm &term : terms) {
            if (term.lemmas.empty())
                continue;
            const TLemmaShardCount wordByWord = CountWordByWord(*words, kept, term);
            const TLemmaShardCount counted = CountInShard(*index, {term});
            FUZZ_CHECK(counted.documents == wordByWord.documents && counted.occurrences == wordByWord.occurrences &&
                       counted.forms == wordByWord.forms);
        }
    }
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    for (size_t i = 2; i + 1 < size && i < 18 && !bytes.empty(); i += 2)
        bytes[(data[i] * 131 + data[i + 1] * 7 + i) % bytes.size()] = static_cast<char>(data[i + 1]);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    if (const std::unique_ptr<TLemmaIndex> index = TLemmaIndex::Open(path, words)) {
        WalkLemmas(*index, *words, nullptr);
        std::vector<std::uint32_t> positions;
        std::vector<std::uint32_t> forms;
        for (std::uint32_t pair = 0; pair < index->Pairs(); ++pair)
            for (auto list = index->PairPostings(pair); list.Next() && list.Places(positions, forms);) {
                FUZZ_CHECK(list.Id() >= 0 && list.Id() <= words->LastId());
                for (const std::uint32_t form : forms) {
                    const auto [first, second] = index->PairEntries(pair, form);
                    FUZZ_CHECK(first < words->Entries() && second < words->Entries());
                }
            }
        for (const TLemmaTerm &term : terms)
            if (!term.lemmas.empty())
                CountInShard(*index, {term});
    }
}

// The lines of a keyword sorted by each word of their context are in the
// order of every word from it on to the document's end (or start), then
// as they came.
void CheckContextSort(const std::shared_ptr<const TWordsFile> &words, const TDocumentWords &document,
                      const std::string &form)
{
    const std::optional<std::vector<TLineContext>> contexts = LineContexts(words, 1, form);
    FUZZ_CHECK(contexts.has_value());
    const std::vector<TWordOccurrence> occurrences = document.Occurrences(form);
    FUZZ_CHECK(contexts->size() == occurrences.size());
    const std::string_view text = document.Text();
    for (const bool right : {true, false})
        for (std::size_t position = 1; position <= ContextWords; ++position) {
            std::vector<std::vector<std::string_view>> runs;
            for (const TWordOccurrence &o : occurrences) {
                std::vector<std::string_view> run;
                if (right && o.end < document.End(o.last))
                    run.push_back(text.substr(o.end, document.End(o.last) - o.end));
                if (!right && o.at > document.Start(o.first))
                    run.push_back(text.substr(document.Start(o.first), o.at - document.Start(o.first)));
                if (right)
                    for (std::size_t w = o.last + 1; w < document.Words(); ++w)
                        run.push_back(words->Form(document.Form(w)));
                else
                    for (std::size_t w = o.first; w > 0; --w)
                        run.push_back(words->Form(document.Form(w - 1)));
                run.erase(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(std::min(position - 1, run.size())));
                runs.push_back(std::move(run));
            }
            std::vector<std::size_t> order(runs.size());
            for (std::size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            std::stable_sort(order.begin(), order.end(),
                             [&runs](std::size_t a, std::size_t b) { return runs[a] < runs[b]; });
            FUZZ_CHECK(SortedByContext(*contexts, TContextSort{right, position}) == order);
        }
}

} // namespace

// Input: a byte that says what is read (a file, or a document with its
// step and keyword length), then the bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    if (data[0] & 1) {
        ReadAnyFile(data + 1, size - 1);
        return 0;
    }
    const std::size_t step = 1 + (data[0] >> 1) % 5;
    const std::size_t keywordLength = std::min<std::size_t>(data[1] % 8, size - 2);
    const std::string keyword(reinterpret_cast<const char *>(data + 2), keywordLength);
    const std::string text = NormalizedText(
        std::string_view(reinterpret_cast<const char *>(data + 2 + keywordLength), size - 2 - keywordLength));
    const std::vector<TCutWord> cut = CutAnyhow(text, step);

    static const std::string path = WriteFuzzFile("document-words", data, 0);
    {
        TWordsWriter writer(path, 1);
        writer.Add(1, text, cut);
        writer.Finish();
    }
    const std::shared_ptr<const TWordsFile> words = TWordsFile::Open(path, 1);
    FUZZ_CHECK(words != nullptr);
    std::vector<TKeptWord> kept;
    FUZZ_CHECK(words->Document(1, kept) && kept.size() == cut.size());
    TDocumentWords document;
    document.Read(*words, kept);
    // The text the words make: the normalised text, each run of whitespace
    // (between words) one space.
    std::string expected;
    for (std::size_t i = 0; i < cut.size(); ++i) {
        if (i > 0 && cut[i].gap)
            expected += ' ';
        expected += text.substr(cut[i].start, cut[i].end - cut[i].start);
    }
    FUZZ_CHECK(document.Text() == expected);

    CheckLemmaIndex(words, kept, data, size);

    const std::string form = NormalizedText(keyword);
    if (form.empty())
        return 0;
    // The places found from the words alone are those found in the text.
    TKeywordPlaces finder(*words, form);
    std::vector<TKeywordPlace> found;
    finder.Find(kept, found);
    const std::vector<TWordOccurrence> inText = document.Occurrences(form);
    FUZZ_CHECK(found.size() == inText.size());
    for (std::size_t i = 0; i < found.size(); ++i)
        FUZZ_CHECK(found[i].first == inText[i].first && found[i].last == inText[i].last &&
                   document.Start(found[i].first) + found[i].startInFirst == inText[i].at &&
                   document.Start(found[i].last) + found[i].endInLast == inText[i].end);
    long long places = 0;
    long long beforeTheEnd = 0;
    for (std::size_t at = expected.find(form); at != std::string::npos;) {
        if (CutsAWord(expected, at, at + form.size())) {
            at = expected.find(form, at + 1);
            continue;
        }
        ++places;
        beforeTheEnd += at + form.size() < expected.size();
        at = expected.find(form, at + form.size());
    }
    CheckContextSort(words, document, form);
    TAroundAsked asked;
    asked.keyword = keyword;
    asked.characters = true;
    asked.minimum = 1;
    TAroundCount count(asked, {"source"});
    count.AddShard(0, *words, {1}, std::chrono::steady_clock::time_point::max());
    const TAroundResult result = count.Result();
    FUZZ_CHECK(result.occurrences == places);
    long long following = 0;
    for (const TAroundSequence &row : result.following)
        following += row.count;
    FUZZ_CHECK(result.followingRows == result.following.size() && following == beforeTheEnd);
    return 0;
}
