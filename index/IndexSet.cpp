/*
 * Searches the shards of all sources as if they were one index. Open lays the shards out in
 * sources_ in path order, so those of one source stand side by side, and the sums per source rely
 * on it. An id given out holds the shard's place in its high bits and the shard's own id in the
 * low ones; IndexOf and LocalMask take it apart. Answers are kept in answers_, asked_ and
 * occurrences_ without a lock, so calls on one set must not overlap.
 */
#include "index/IndexSet.h"

#include "index/IndexUpdate.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

// Document 5 of the shard at place 2 gets the id 2 * 4294967296 + 5 = 8589934597; the mask gives
// back 5.
constexpr int SourceShift = 32;
constexpr long long LocalMask = (1LL << SourceShift) - 1;

} // namespace

std::unique_ptr<TIndexSet> TIndexSet::Open(const std::string &dbFolder)
{
    auto set = std::make_unique<TIndexSet>();
    for (const auto &[path, generation] : IndexedSources(dbFolder))
        for (const std::string &shard : GenerationShards(generation))
            set->sources_.push_back(TSource{path, TSearchIndex::Open(shard)});
    return set;
}

TSearchResult TIndexSet::Search(const std::string &keyword, long long start, std::size_t limit)
{
    // A negative start is the same question as 0, and shares its answer.
    const TQuestion question{keyword, std::max(0LL, start), limit};
    const auto known = asked_.find(question);
    if (known != asked_.end()) {
        // Moves the answer to the front as the latest used. splice keeps list iterators valid, so
        // those in asked_ still hold.
        answers_.splice(answers_.begin(), answers_, known->second);
        return known->second->second;
    }
    TSearchResult result = SearchShards(keyword, start, limit);
    answers_.emplace_front(question, result);
    asked_[question] = answers_.begin();
    if (answers_.size() > KeptAnswers) {
        // The back is the answer unused for longest. Its key is read from the list, so the map
        // entry goes before the node.
        asked_.erase(answers_.back().first);
        answers_.pop_back();
    }
    return result;
}

TSearchResult TIndexSet::SearchShards(const std::string &keyword, long long start, std::size_t limit)
{
    TSearchResult result;
    result.start = std::max(0LL, start);
    // Every shard counts, on two threads when there are several (each
    // shard has a search engine context of its own), each taking the next
    // shard not yet taken, since shards differ in size; the first also
    // lists the first matches, which is all a first page needs most of the
    // time.
    std::vector<TSearchResult> parts(sources_.size());
    EachShard([&](std::size_t s) { parts[s] = sources_[s].index->Search(keyword, result.start, s == 0 ? limit : 0); });
    // The listing goes on where the shards before ran out of matches.
    long long skip = result.start;
    // Shards with 5 and 10 matches, start 3 and limit 4: the first lists its last 2, skip falls
    // from 3 to 0, and the second is asked for 2 from its start. With start 7 the first lists
    // none, and the second is asked to skip 2.
    for (std::size_t s = 0; s < sources_.size(); ++s) {
        TSearchResult &part = parts[s];
        result.count += part.count;
        result.documents += part.documents;
        if (result.sources.empty() || result.sources.back().path != sources_[s].path)
            result.sources.push_back(TSourceCount{sources_[s].path, 0, 0});
        result.sources.back().count += part.count;
        result.sources.back().documents += part.documents;
        const std::size_t wanted = limit - result.first.size();
        if (s > 0 && wanted > 0 && skip < part.count)
            part.first = sources_[s].index->Search(keyword, skip, wanted).first;
        skip = std::max(0LL, skip - part.count);
        for (TFoundDocument &found : part.first) {
            if (result.first.size() == limit)
                break;
            found.id |= static_cast<long long>(s) << SourceShift;
            result.first.push_back(std::move(found));
        }
    }
    return result;
}

std::optional<TShardDocument> TIndexSet::ShardDocument(long long id)
{
    TSearchIndex *index = IndexOf(id);
    if (!index)
        return std::nullopt;
    return TShardDocument{index->Folder(), index->LastDocumentId(), id & LocalMask};
}

std::vector<TShardMatches> TIndexSet::MatchesByShard(const std::string &keyword)
{
    // Sized beforehand, so each thread writes only elements of its own and needs no lock.
    std::vector<TShardMatches> matches(sources_.size());
    EachShard([&](std::size_t s) {
        TSearchIndex &index = *sources_[s].index;
        matches[s] =
            TShardMatches{sources_[s].path, index.Folder(), index.LastDocumentId(), index.MatchingDocuments(keyword)};
    });
    return matches;
}

TSearchResult TIndexSet::Sizes()
{
    TSearchResult sizes;
    sizes.characters = 0;
    for (const TSource &shard : sources_) {
        if (sizes.sources.empty() || sizes.sources.back().path != shard.path)
            sizes.sources.push_back(TSourceCount{shard.path, 0, 0, -1, 0});
        TSourceCount &source = sizes.sources.back();
        const long long documents = shard.index->DocumentCount();
        const long long characters = shard.index->Characters();
        source.documents += documents;
        sizes.documents += documents;
        // A negative count means unknown and sticks: shards with 100, -1 and 50 characters sum to
        // -1.
        source.characters = source.characters < 0 || characters < 0 ? -1 : source.characters + characters;
        sizes.characters = sizes.characters < 0 || characters < 0 ? -1 : sizes.characters + characters;
    }
    return sizes;
}

std::vector<TShardMatches> TIndexSet::Shards() const
{
    std::vector<TShardMatches> shards;
    for (const TSource &source : sources_)
        shards.push_back(TShardMatches{source.path, source.index->Folder(), source.index->LastDocumentId(), {}});
    return shards;
}

void TIndexSet::EachShard(const std::function<void(std::size_t shard)> &count)
{
    // Each shard has a search engine context of its own; each thread takes
    // the next shard not yet taken, since shards differ in size.
    std::atomic<std::size_t> next{0};
    const auto run = [&] {
        // next++ is atomic, so no shard is taken twice; a thread ends when its number is past the
        // last shard.
        for (std::size_t s; (s = next++) < sources_.size();)
            count(s);
    };
    if (sources_.size() > 1) {
        std::thread helper(run);
        try {
            run();
        } catch (...) {
            // Leaves the helper no further shard. It must be joined before the rethrow: it uses
            // locals of this call, and destroying a joinable std::thread ends the program.
            next = sources_.size();
            helper.join();
            throw;
        }
        helper.join();
    } else {
        run();
    }
}

const std::vector<TOccurrences> &TIndexSet::ShardOccurrences(const std::string &keyword)
{
    const auto known = occurrences_.find(keyword);
    if (known != occurrences_.end())
        return known->second;
    std::vector<TOccurrences> parts(sources_.size());
    EachShard([&](std::size_t s) { parts[s] = sources_[s].index->Occurrences(keyword); });
    // When full, all kept occurrences go at once, unlike answers_. References returned earlier end
    // here, so a caller must not hold one across a call for another keyword.
    if (occurrences_.size() >= KeptAnswers)
        occurrences_.clear();
    return occurrences_[keyword] = std::move(parts);
}

TSearchResult TIndexSet::Counts(const std::string &keyword)
{
    const std::vector<TOccurrences> &parts = ShardOccurrences(keyword);
    // One shard without a known document count is enough to fall back to a full search, here with
    // limit 0, for counts only.
    if (sources_.empty() ||
        std::any_of(parts.begin(), parts.end(), [](const TOccurrences &part) { return part.documents < 0; })) {
        TSearchResult result = Search(keyword, 0, 0);
        CountOccurrences(keyword, result);
        return result;
    }
    TSearchResult result;
    for (std::size_t s = 0; s < sources_.size(); ++s) {
        if (result.sources.empty() || result.sources.back().path != sources_[s].path)
            result.sources.push_back(TSourceCount{sources_[s].path});
        const long long documents = sources_[s].index->DocumentCount();
        result.count += parts[s].documents;
        result.documents += documents;
        result.sources.back().count += parts[s].documents;
        result.sources.back().documents += documents;
    }
    // Asks for the same keyword again, which is found and clears nothing, so parts stays valid.
    CountOccurrences(keyword, result);
    return result;
}

void TIndexSet::CountOccurrences(const std::string &keyword, TSearchResult &result)
{
    const std::vector<TOccurrences> &parts = ShardOccurrences(keyword);
    // A sum is known when each of its parts is.
    const auto add = [](long long &sum, long long part, bool first) {
        // The first part replaces what the sum held; after that unknown sticks: parts 3, -1 and 4
        // give 3, -1, -1.
        sum = first ? part : sum < 0 || part < 0 ? -1 : sum + part;
    };
    result.counted = true;
    result.occurrences = result.characters = 0;
    for (std::size_t s = 0; s < sources_.size(); ++s) {
        const bool first = s == 0 || sources_[s - 1].path != sources_[s].path;
        auto named = std::find_if(result.sources.begin(), result.sources.end(),
                                  [&](const TSourceCount &source) { return source.path == sources_[s].path; });
        // insert may move the entries, so named is taken from its result.
        if (named == result.sources.end())
            named = result.sources.insert(named, TSourceCount{sources_[s].path});
        TSourceCount &source = *named;
        add(source.occurrences, parts[s].occurrences, first);
        add(source.characters, parts[s].characters, first);
        add(result.occurrences, parts[s].occurrences, s == 0);
        add(result.characters, parts[s].characters, s == 0);
    }
    // With no shard to count, the answer is 0 for a keyword of exactly one term and unknown for
    // others.
    if (sources_.empty())
        result.occurrences = result.characters = KeywordTerms(keyword).size() == 1 ? 0 : -1;
}

TSearchIndex *TIndexSet::IndexOf(long long id)
{
    // Negative ids and 0 are refused below; Groonga numbers records from 1.
    const auto source = static_cast<std::size_t>(id >> SourceShift);
    return id > 0 && source < sources_.size() ? sources_[source].index.get() : nullptr;
}

std::optional<TDocumentView> TIndexSet::Document(long long id, const std::string &keyword)
{
    TSearchIndex *index = IndexOf(id);
    std::optional<TDocumentView> view = index ? index->Document(id & LocalMask, keyword) : std::nullopt;
    // The shard knows only its own id, so the caller's full id is put back.
    if (view)
        view->id = id;
    return view;
}

std::optional<TDocumentText> TIndexSet::Text(long long id)
{
    TSearchIndex *index = IndexOf(id);
    std::optional<TDocumentText> text = index ? index->Text(id & LocalMask) : std::nullopt;
    if (text)
        text->id = id;
    return text;
}

long long TIndexSet::DocumentCount()
{
    long long count = 0;
    for (TSource &source : sources_)
        count += source.index->DocumentCount();
    return count;
}

std::vector<std::string> TIndexSet::Sources() const
{
    std::vector<std::string> paths;
    // Comparing with the last path is enough, since a source's shards are adjacent.
    for (const TSource &source : sources_)
        if (paths.empty() || paths.back() != source.path)
            paths.push_back(source.path);
    return paths;
}

std::map<std::string, long long> TIndexSet::DocumentsBySource()
{
    std::map<std::string, long long> documents;
    for (TSource &source : sources_)
        documents[source.path] += source.index->DocumentCount();
    return documents;
}
