/*
 * Counts what stands beside and near the occurrences of a keyword in kept word files, and ranks
 * it. CountAround picks the sources whose shards all have their words, feeds one TAroundCount
 * shard by shard until the time runs out, then takes its result. Form numbers belong to one shard,
 * so texts get global ids shared by all shards, and both the sequence tallies and the near-word
 * counts are kept under those ids. Result turns the ids back into text, so it comes after the last
 * AddShard. KeptLineContexts stands apart and gives the contexts within a single document.
 */
#include "words/Around.h"

#include "corpus/Concordance.h"
#include "corpus/KeywordTerms.h"
#include "text/WordCharacters.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Marks an unused slot of a sequence key, and a form of the shard that has no global id yet.
constexpr std::uint32_t None = std::numeric_limits<std::uint32_t>::max();

// Steps over count characters of UTF-8 text, forward from or back from
// at; npos when the text ends first.
std::size_t CharactersAfter(std::string_view text, std::size_t at, int count)
{
    for (; count > 0; --count) {
        if (at >= text.size())
            return std::string_view::npos;
        ++at;
        // Bytes of the form 10xxxxxx continue a character, so a three-byte character at 0 moves at
        // to 3 and counts once.
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
    }
    return at;
}

std::size_t CharactersBefore(std::string_view text, std::size_t at, int count)
{
    for (; count > 0; --count) {
        if (at == 0)
            return std::string_view::npos;
        // Steps back one byte, then on to the character's lead byte, so the result is never inside
        // a character.
        --at;
        while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            --at;
    }
    return at;
}

// Pieces put together as a keyword: run on, except where two would read
// as one word (letters beside letters, digits beside digits).
void JoinAsKeyword(std::string &keyword, std::string_view piece)
{
    if (!keyword.empty() && !piece.empty()) {
        const TWordClass before = WordClassBefore(keyword, keyword.size());
        if (before != TWordClass::None && before == WordClassAt(piece, 0))
            keyword += ' ';
    }
    keyword += piece;
}

} // namespace

// Members are initialised in the order the class declares them: asked_ before form_, which reads
// its keyword, and sources_ before the tallies and occurrences_, which take its size. Reordering
// the declarations would break this.
TAroundCount::TAroundCount(TAroundAsked asked, std::vector<std::string> sources)
    : asked_(std::move(asked)), form_(NormalizedText(asked_.keyword)), sources_(std::move(sources)),
      following_(sources_.size()), preceding_(sources_.size()), occurrences_(sources_.size(), 0)
{
    const int most = asked_.characters ? TAroundAsked::MaxCharacters : TAroundAsked::MaxWords;
    // Document fills one key slot per word up to this length without checking the key's size, and
    // relies on at least one slot being wanted.
    asked_.length = std::clamp(asked_.length, 1, most);
    asked_.window = std::clamp(asked_.window, 1, TAroundAsked::MaxWindow);
}

std::uint32_t TAroundCount::Global(std::string_view text)
{
    // A new text takes the next index of globals_ as its id, so the map and the list must grow
    // together.
    const auto [at, added] = globalIds_.try_emplace(std::string(text), static_cast<std::uint32_t>(globals_.size()));
    if (added) {
        globals_.emplace_back(text);
        // One zeroed slot per source is added at the end. The id is the outer index, so the counts
        // already made keep their places: with 2 sources, id 3 in source 1 is slot 3 * 2 + 1 = 7.
        together_.resize(globals_.size() * sources_.size(), 0);
    }
    return at->second;
}

bool TAroundCount::AddShard(std::size_t source, const TWordsFile &words, const std::vector<long long> &ids,
                            std::chrono::steady_clock::time_point until, const std::function<void()> &tick)
{
    // shards_ and shardSources_ run in parallel; Result goes over both to add up corpus figures by
    // source.
    shards_.push_back(&words);
    shardSources_.push_back(source);
    // Form numbers mean something only within their shard, so the ids remembered for the last
    // shard are dropped here, and the keyword's places are set up anew.
    shardGlobals_.assign(words.Forms(), None);
    places_ = std::make_unique<TKeywordPlaces>(words, form_);
    std::vector<TKeptWord> kept;
    for (const long long id : ids) {
        // The time is checked before each document, so one that has been started is always counted
        // in full.
        if (std::chrono::steady_clock::now() > until) {
            whole_ = false;
            return false;
        }
        if (tick)
            tick();
        if (!words.Document(id, kept))
            continue;
        ++documents_;
        Document(source, words, kept);
    }
    return true;
}

std::uint32_t TAroundCount::GlobalForm(const TWordsFile &words, const std::vector<TKeptWord> &kept, std::size_t word)
{
    const std::uint32_t form = words.FormOf(kept[word].entry);
    // Looks a form's text up once per shard and remembers its id. The reference stays good across
    // Global, which grows other vectors but not shardGlobals_. A word held by two shards gets the
    // same id, since ids go by text.
    std::uint32_t &global = shardGlobals_[form];
    if (global == None)
        global = Global(words.Form(form));
    return global;
}

void TAroundCount::Document(std::size_t source, const TWordsFile &words, const std::vector<TKeptWord> &kept)
{
    if (form_.empty())
        return;
    places_->Find(kept, found_);
    const std::size_t sources = sources_.size();
    const std::size_t count = kept.size();
    const auto formText = [&](std::size_t word) { return words.Form(words.FormOf(kept[word].entry)); };
    for (const TKeywordPlace &place : found_) {
        const std::size_t first = place.first;
        const std::size_t last = place.last;
        ++occurrences_[source];
        TKey key;
        if (asked_.characters) {
            // The text of the words either side, enough for the characters
            // asked for (each word has one at least); it reaches the
            // document's ends only where they are near.
            const auto most = static_cast<std::size_t>(TAroundAsked::MaxCharacters);
            // Empty forms are taken in but not counted towards the four. With first at 10 and no
            // empty forms, from ends at 6; with last at 10, to ends at 15, one past the last word
            // taken.
            std::size_t from = first;
            for (std::size_t seen = 0; from > 0 && seen < most; --from)
                seen += !formText(from - 1).empty();
            std::size_t to = last + 1;
            for (std::size_t seen = 0; to < count && seen < most; ++to)
                seen += !formText(to).empty();
            window_.clear();
            std::size_t at = 0;
            std::size_t end = 0;
            for (std::size_t w = from; w < to; ++w) {
                if (w > from && kept[w].gap)
                    window_ += ' ';
                // The offsets are taken after the gap's space and before the word's own text is
                // added, so they are byte positions in window_ even when first and last are the
                // same word.
                if (w == first)
                    at = window_.size() + place.startInFirst;
                if (w == last)
                    end = window_.size() + place.endInLast;
                window_ += formText(w);
            }
            const std::string_view text = window_;
            // A space standing for a gap counts as a character here. With three-byte characters, a
            // keyword ending at byte 6 and a length of 2, after is 12 and bytes 6 to 11 make the
            // sequence.
            const std::size_t after = CharactersAfter(text, end, asked_.length);
            if (after != std::string::npos) {
                // The whole run of characters is one text in the first slot; the None after it
                // ends the key.
                key = {Global(text.substr(end, after - end)), None, None};
                following_.Add(key, source);
            }
            const std::size_t before = CharactersBefore(text, at, asked_.length);
            if (before != std::string::npos) {
                key = {Global(text.substr(before, at - before)), None, None};
                preceding_.Add(key, source);
            }
        } else {
            // What follows: the rest of the word the keyword ends in, then
            // whole words.
            key.fill(None);
            int n = 0;
            const std::string_view lastText = formText(last);
            // The rest of a word counts as one of the words asked for. If the keyword covers 9
            // bytes of a 12-byte word and the length is 2, the last 3 bytes fill the first slot
            // and the next word the second. Such a piece need not be a form of the shard, so it
            // goes through Global.
            if (place.endInLast < lastText.size())
                key[n++] = Global(lastText.substr(place.endInLast));
            for (std::size_t w = last + 1; n < asked_.length && w < count; ++w)
                key[n++] = GlobalForm(words, kept, w);
            if (n == asked_.length)
                following_.Add(key, source);
            // What precedes, nearest last.
            key.fill(None);
            n = 0;
            TKey nearestFirst;
            nearestFirst.fill(None);
            if (place.startInFirst > 0)
                nearestFirst[n++] = Global(formText(first).substr(0, place.startInFirst));
            for (std::size_t w = first; n < asked_.length && w > 0; --w)
                nearestFirst[n++] = GlobalForm(words, kept, w - 1);
            if (n == asked_.length) {
                // Words were gathered outwards from the keyword, and the key wants reading order:
                // with first at 8 and length 3, words 7, 6, 5 become 5, 6, 7.
                for (int i = 0; i < n; ++i)
                    key[static_cast<std::size_t>(i)] = nearestFirst[static_cast<std::size_t>(n - 1 - i)];
                preceding_.Add(key, source);
            }
        }
        // The words near it, whole words outside the keyword.
        for (std::size_t k = 1; k <= static_cast<std::size_t>(asked_.window); ++k) {
            // Counts are per occurrence: a word within reach of two occurrences is counted for
            // both, so together can exceed the word's count in the corpus. GlobalForm may enlarge
            // together_, but the index is worked out before the element is reached.
            if (last + k < count)
                ++together_[GlobalForm(words, kept, last + k) * sources + source];
            // The test also keeps the unsigned first - k from wrapping round at the start of the
            // document.
            if (first >= k)
                ++together_[GlobalForm(words, kept, first - k) * sources + source];
        }
    }
}

void TAroundCount::SequenceText(const TKey &key, std::string &text) const
{
    text.clear();
    for (const std::uint32_t part : key) {
        // Keys are filled from the left, so the first None ends the sequence.
        if (part == None)
            break;
        if (!text.empty())
            text += ' ';
        text += globals_[part];
    }
}

std::vector<TAroundSequence> TAroundCount::Sequences(TSequenceTally &tally, bool following, std::size_t &rows) const
{
    // Rows as frequent as one another in the order of their texts, the
    // order of the whole list, also where the first rows cut them.
    std::string x;
    std::string y;
    // The two buffers live outside the comparison so that their storage is reused from one call to
    // the next.
    const auto byText = [&](const TKey &a, const TKey &b) {
        SequenceText(a, x);
        SequenceText(b, y);
        return x < y;
    };
    std::vector<TAroundSequence> most;
    for (TSequenceTally::TRow &kept : tally.Most(asked_.rows, rows, byText)) {
        TAroundSequence row;
        SequenceText(kept.key, row.text);
        std::string joined;
        for (const std::uint32_t part : kept.key) {
            if (part == None)
                break;
            JoinAsKeyword(joined, globals_[part]);
        }
        // The keyword goes on the side where it stood in the text. row.text parts its pieces with
        // spaces throughout, while row.keyword has one only where JoinAsKeyword needs it.
        if (following) {
            row.keyword = form_;
            JoinAsKeyword(row.keyword, joined);
        } else {
            row.keyword = joined;
            JoinAsKeyword(row.keyword, form_);
        }
        row.bySource = std::move(kept.counts);
        row.count = kept.total;
        most.push_back(std::move(row));
    }
    std::stable_sort(most.begin(), most.end(), [](const TAroundSequence &a, const TAroundSequence &b) {
        return a.count != b.count ? a.count > b.count : a.text < b.text;
    });
    return most;
}

TAroundResult TAroundCount::Result()
{
    const std::size_t sources = sources_.size();
    TAroundResult result;
    result.sources = sources_;
    result.occurrencesBySource = occurrences_;
    for (const long long c : occurrences_)
        result.occurrences += c;
    result.wordsBySource.assign(sources, 0);
    // Only shards handed to AddShard enter the corpus size.
    for (std::size_t k = 0; k < shards_.size(); ++k)
        result.wordsBySource[shardSources_[k]] += static_cast<long long>(shards_[k]->TotalWords());
    for (const long long c : result.wordsBySource)
        result.words += c;
    result.documents = documents_;
    result.whole = whole_;
    result.following = Sequences(following_, true, result.followingRows);
    result.preceding = Sequences(preceding_, false, result.precedingRows);

    // The collocates: each word seen often enough near the keyword with its
    // figures, in a compact form until the first rows are chosen.
    struct TCandidate {
        std::uint32_t global;
        long long together;
        long long corpus;
        double logDice;
        double mi;
    };
    const double fx = static_cast<double>(result.occurrences);
    const auto corpusCount = [&](const std::string &word, std::vector<long long> *bySource) {
        long long all = 0;
        // A shard without the word adds nothing. bySource, when given, must already hold a slot
        // for each source.
        for (std::size_t k = 0; k < shards_.size(); ++k)
            if (const auto form = shards_[k]->FindForm(word)) {
                const auto c = static_cast<long long>(shards_[k]->FormCount(*form));
                all += c;
                if (bySource)
                    (*bySource)[shardSources_[k]] += c;
            }
        return all;
    };
    std::vector<TCandidate> candidates;
    for (std::size_t g = 0; g < globals_.size(); ++g) {
        long long together = 0;
        for (std::size_t s = 0; s < sources; ++s)
            together += together_[g * sources + s];
        // At least 1 even when a lower minimum is asked: pieces of words and runs of characters
        // have global ids too, and may never have been counted as near words. It also means that a
        // candidate implies an occurrence, so fx is above zero below.
        if (together < std::max(1LL, asked_.minimum))
            continue;
        const long long corpus = corpusCount(globals_[g], nullptr);
        const double fxy = static_cast<double>(together);
        const double fy = static_cast<double>(std::max(1LL, corpus));
        // With fx 100, fy 60, fxy 20 and 307200 words, logDice is 14 + log2(40 / 160) = 12 and mi
        // is log2(20 * 307200 / 6000) = 10.
        candidates.push_back(TCandidate{static_cast<std::uint32_t>(g), together, corpus,
                                        14 + std::log2(2 * fxy / (fx + fy)),
                                        std::log2(fxy * static_cast<double>(result.words) / (fx * fy))});
    }
    // Taken before the cut to the rows asked for, so it tells the length of the full list.
    result.collocateRows = candidates.size();
    const auto key = [this](const TCandidate &c) {
        return asked_.order == TAroundAsked::TOrder::LogDice ? c.logDice
               : asked_.order == TAroundAsked::TOrder::MI    ? c.mi
                                                             : static_cast<double>(c.together);
    };
    const auto before = [&](const TCandidate &a, const TCandidate &b) {
        if (key(a) != key(b))
            return key(a) > key(b);
        // Words are distinct, so this last comparison leaves no ties, and partial_sort, which
        // isn't stable, still gives one definite order.
        return a.together != b.together ? a.together > b.together : globals_[a.global] < globals_[b.global];
    };
    const std::size_t kept = std::min(candidates.size(), asked_.rows);
    std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(kept), candidates.end(),
                      before);
    for (std::size_t r = 0; r < kept; ++r) {
        const TCandidate &c = candidates[r];
        TCollocate word;
        word.word = globals_[c.global];
        word.together = c.together;
        word.corpus = c.corpus;
        word.logDice = c.logDice;
        word.mi = c.mi;
        // The word's row of together_, one count per source: for id 3 and 2 sources, slots 6 and
        // 7.
        word.togetherBySource.assign(together_.begin() + static_cast<std::ptrdiff_t>(c.global * sources),
                                     together_.begin() + static_cast<std::ptrdiff_t>((c.global + 1) * sources));
        word.corpusBySource.assign(sources, 0);
        // Run again only for the rows kept, this time for the split by source; the total is
        // already in word.corpus.
        corpusCount(word.word, &word.corpusBySource);
        result.collocates.push_back(std::move(word));
    }
    return result;
}

TAroundResult CountAround(const std::vector<TShardMatches> &shards, const TAroundAsked &asked,
                          std::chrono::steady_clock::time_point until, TWordsShelf &shelf,
                          const TAroundProgress &progress)
{
    // Parallel to shards, null where the words are not kept. It must outlive count, which holds
    // plain pointers to these files until Result is done.
    std::vector<std::shared_ptr<const TWordsFile>> files;
    std::vector<std::string> without;
    for (const TShardMatches &shard : shards) {
        files.push_back(shelf.Get(shard.folder, shard.lastId));
        if (!files.back() && std::find(without.begin(), without.end(), shard.source) == without.end())
            without.push_back(shard.source);
    }
    // Needs a pass of its own, since a later shard can rule out a source met earlier. If A has two
    // shards and one lacks its words, A is left out whole, not counted in part.
    std::vector<std::string> sources;
    for (const TShardMatches &shard : shards)
        if (std::find(without.begin(), without.end(), shard.source) == without.end() &&
            std::find(sources.begin(), sources.end(), shard.source) == sources.end())
            sources.push_back(shard.source);
    TAroundCount count(asked, sources);
    long long documents = 0;
    for (const TShardMatches &shard : shards)
        documents += static_cast<long long>(shard.ids.size());
    // Told about once a second, from a clock read every few documents.
    long long read = 0;
    auto told = std::chrono::steady_clock::now();
    const auto tick = [&] {
        // The count goes up first, whether or not anyone listens; the clock is read only at every
        // 256th document.
        if (++read % 256 != 0 || !progress)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now - told >= std::chrono::seconds(1)) {
            told = now;
            progress(read, documents);
        }
    };
    for (std::size_t s = 0; s < shards.size(); ++s) {
        const auto source = std::find(sources.begin(), sources.end(), shards[s].source);
        if (source == sources.end())
            continue;
        // The file is not null here: a source with a missing file never got into sources. When the
        // time runs out, what was counted so far still makes a result, with whole set to false.
        if (!count.AddShard(static_cast<std::size_t>(source - sources.begin()), *files[s], shards[s].ids, until, tick))
            break;
    }
    TAroundResult result = count.Result();
    result.withoutWords = std::move(without);
    return result;
}

std::optional<std::vector<TLineContext>> KeptLineContexts(TWordsShelf &shelf, const TShardDocument &document,
                                                          const std::string &keyword)
{
    const std::vector<std::string> terms = KeywordTerms(keyword);
    // A keyword that yields no term at all is turned away here as well.
    if (terms.size() != 1)
        return std::nullopt;
    const std::shared_ptr<const TWordsFile> words = shelf.Get(document.folder, document.lastId);
    if (!words)
        return std::nullopt;
    // The term is normalised as TAroundCount does its keyword. An empty list means that the
    // document was read but the term has no place in it; nullopt means that it could not be read.
    return LineContexts(words, document.id, NormalizedText(terms.front()));
}
