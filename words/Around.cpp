#include "words/Around.h"

#include "corpus/Concordance.h"
#include "corpus/KeywordTerms.h"
#include "text/WordCharacters.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr std::uint32_t None = std::numeric_limits<std::uint32_t>::max();

// Steps over count characters of UTF-8 text, forward from or back from
// at; npos when the text ends first.
std::size_t CharactersAfter(std::string_view text, std::size_t at, int count)
{
    for (; count > 0; --count) {
        if (at >= text.size())
            return std::string_view::npos;
        ++at;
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

TAroundCount::TAroundCount(TAroundAsked asked, std::vector<std::string> sources)
    : asked_(std::move(asked)), form_(NormalizedText(asked_.keyword)), sources_(std::move(sources)),
      occurrences_(sources_.size(), 0)
{
    const int most = asked_.characters ? TAroundAsked::MaxCharacters : TAroundAsked::MaxWords;
    asked_.length = std::clamp(asked_.length, 1, most);
    asked_.window = std::clamp(asked_.window, 1, TAroundAsked::MaxWindow);
}

std::uint32_t TAroundCount::Global(std::string_view text)
{
    const auto [at, added] = globalIds_.try_emplace(std::string(text), static_cast<std::uint32_t>(globals_.size()));
    if (added) {
        globals_.emplace_back(text);
        together_.resize(globals_.size() * sources_.size(), 0);
    }
    return at->second;
}

void TAroundCount::Tally(TTally &tally, const TKey &key, std::size_t source)
{
    const auto [at, added] = tally.rows.try_emplace(key, tally.keys.size());
    if (added) {
        tally.keys.push_back(key);
        tally.counts.resize(tally.counts.size() + sources_.size(), 0);
    }
    ++tally.counts[at->second * sources_.size() + source];
}

bool TAroundCount::AddShard(std::size_t source, const TWordsFile &words, const std::vector<long long> &ids,
                            std::chrono::steady_clock::time_point until, const std::function<void()> &tick)
{
    shards_.push_back(&words);
    shardSources_.push_back(source);
    shardGlobals_.assign(words.Forms(), None);
    std::vector<TKeptWord> kept;
    for (const long long id : ids) {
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

std::uint32_t TAroundCount::GlobalForm(const TWordsFile &words, std::size_t word)
{
    const std::uint32_t form = document_.Form(word);
    std::uint32_t &global = shardGlobals_[form];
    if (global == None)
        global = Global(words.Form(form));
    return global;
}

void TAroundCount::Document(std::size_t source, const TWordsFile &words, const std::vector<TKeptWord> &kept)
{
    if (form_.empty())
        return;
    document_.Read(words, kept);
    const std::string_view text = document_.Text();
    const std::size_t sources = sources_.size();
    const std::size_t count = document_.Words();
    for (const TWordOccurrence &occurrence : document_.Occurrences(form_)) {
        const std::size_t at = occurrence.at;
        const std::size_t end = occurrence.end;
        const std::size_t first = occurrence.first;
        const std::size_t last = occurrence.last;
        ++occurrences_[source];
        TKey key;
        if (asked_.characters) {
            const std::size_t after = CharactersAfter(text, end, asked_.length);
            if (after != std::string::npos) {
                key = {Global(text.substr(end, after - end)), None, None};
                Tally(following_, key, source);
            }
            const std::size_t before = CharactersBefore(text, at, asked_.length);
            if (before != std::string::npos) {
                key = {Global(text.substr(before, at - before)), None, None};
                Tally(preceding_, key, source);
            }
        } else {
            // What follows: the rest of the word the keyword ends in, then
            // whole words.
            key.fill(None);
            int n = 0;
            if (end < document_.End(last))
                key[n++] = Global(text.substr(end, document_.End(last) - end));
            for (std::size_t w = last + 1; n < asked_.length && w < count; ++w)
                key[n++] = GlobalForm(words, w);
            if (n == asked_.length)
                Tally(following_, key, source);
            // What precedes, nearest last.
            key.fill(None);
            n = 0;
            TKey nearestFirst;
            nearestFirst.fill(None);
            if (at > document_.Start(first))
                nearestFirst[n++] = Global(text.substr(document_.Start(first), at - document_.Start(first)));
            for (std::size_t w = first; n < asked_.length && w > 0; --w)
                nearestFirst[n++] = GlobalForm(words, w - 1);
            if (n == asked_.length) {
                for (int i = 0; i < n; ++i)
                    key[static_cast<std::size_t>(i)] = nearestFirst[static_cast<std::size_t>(n - 1 - i)];
                Tally(preceding_, key, source);
            }
        }
        // The words near it, whole words outside the keyword.
        for (std::size_t k = 1; k <= static_cast<std::size_t>(asked_.window); ++k) {
            if (last + k < count)
                ++together_[GlobalForm(words, last + k) * sources + source];
            if (first >= k)
                ++together_[GlobalForm(words, first - k) * sources + source];
        }
    }
}

std::vector<TAroundSequence> TAroundCount::Sequences(const TTally &tally, bool following) const
{
    const std::size_t sources = sources_.size();
    std::vector<TAroundSequence> rows;
    rows.reserve(tally.keys.size());
    for (std::size_t r = 0; r < tally.keys.size(); ++r) {
        TAroundSequence row;
        std::string joined;
        for (const std::uint32_t part : tally.keys[r]) {
            if (part == None)
                break;
            if (!row.text.empty())
                row.text += ' ';
            row.text += globals_[part];
            JoinAsKeyword(joined, globals_[part]);
        }
        if (following) {
            row.keyword = form_;
            JoinAsKeyword(row.keyword, joined);
        } else {
            row.keyword = joined;
            JoinAsKeyword(row.keyword, form_);
        }
        row.bySource.assign(tally.counts.begin() + static_cast<std::ptrdiff_t>(r * sources),
                            tally.counts.begin() + static_cast<std::ptrdiff_t>((r + 1) * sources));
        for (const long long c : row.bySource)
            row.count += c;
        rows.push_back(std::move(row));
    }
    std::sort(rows.begin(), rows.end(), [](const TAroundSequence &a, const TAroundSequence &b) {
        return a.count != b.count ? a.count > b.count : a.text < b.text;
    });
    return rows;
}

TAroundResult TAroundCount::Result() const
{
    const std::size_t sources = sources_.size();
    TAroundResult result;
    result.sources = sources_;
    result.occurrencesBySource = occurrences_;
    for (const long long c : occurrences_)
        result.occurrences += c;
    result.wordsBySource.assign(sources, 0);
    for (std::size_t k = 0; k < shards_.size(); ++k)
        result.wordsBySource[shardSources_[k]] += static_cast<long long>(shards_[k]->TotalWords());
    for (const long long c : result.wordsBySource)
        result.words += c;
    result.documents = documents_;
    result.whole = whole_;
    result.following = Sequences(following_, true);
    result.preceding = Sequences(preceding_, false);
    for (std::size_t g = 0; g < globals_.size(); ++g) {
        TCollocate word;
        word.togetherBySource.assign(together_.begin() + static_cast<std::ptrdiff_t>(g * sources),
                                     together_.begin() + static_cast<std::ptrdiff_t>((g + 1) * sources));
        for (const long long c : word.togetherBySource)
            word.together += c;
        if (word.together < std::max(1LL, asked_.minimum))
            continue;
        word.word = globals_[g];
        word.corpusBySource.assign(sources, 0);
        for (std::size_t k = 0; k < shards_.size(); ++k)
            if (const auto form = shards_[k]->FindForm(word.word))
                word.corpusBySource[shardSources_[k]] += static_cast<long long>(shards_[k]->FormCount(*form));
        for (const long long c : word.corpusBySource)
            word.corpus += c;
        const double fxy = static_cast<double>(word.together);
        const double fx = static_cast<double>(result.occurrences);
        const double fy = static_cast<double>(std::max(1LL, word.corpus));
        word.logDice = 14 + std::log2(2 * fxy / (fx + fy));
        word.mi = std::log2(fxy * static_cast<double>(result.words) / (fx * fy));
        result.collocates.push_back(std::move(word));
    }
    std::sort(result.collocates.begin(), result.collocates.end(), [](const TCollocate &a, const TCollocate &b) {
        return a.together != b.together ? a.together > b.together : a.word < b.word;
    });
    return result;
}

TAroundResult CountAround(const std::vector<TShardMatches> &shards, const TAroundAsked &asked,
                          std::chrono::steady_clock::time_point until, TWordsShelf &shelf,
                          const TAroundProgress &progress)
{
    std::vector<std::shared_ptr<const TWordsFile>> files;
    std::vector<std::string> without;
    for (const TShardMatches &shard : shards) {
        files.push_back(shelf.Get(shard.folder, shard.lastId));
        if (!files.back() && std::find(without.begin(), without.end(), shard.source) == without.end())
            without.push_back(shard.source);
    }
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
    if (terms.size() != 1)
        return std::nullopt;
    const std::shared_ptr<const TWordsFile> words = shelf.Get(document.folder, document.lastId);
    if (!words)
        return std::nullopt;
    return LineContexts(*words, document.id, NormalizedText(terms.front()));
}
