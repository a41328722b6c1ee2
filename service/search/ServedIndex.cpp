/*
 * Answers the pages' questions from one open index set behind a single mutex. Each question holds
 * the lock for the whole of its call into the set, so calls run one at a time and the swap in
 * Reopen falls between two of them. SearchIn wraps the same methods as functions that keep a
 * reference to the index, so the index has to outlive them.
 */
#include "service/search/ServedIndex.h"

#include "words/Around.h"
#include "words/LemmaCount.h"

#include <stdexcept>

TServedIndex::TServedIndex(std::string dbFolder) : db_(std::move(dbFolder))
{
    // No lock is needed here: no other thread can know the object before its constructor ends.
    set_ = TIndexSet::Open(db_);
    documents_ = set_->DocumentsBySource();
}

std::string TServedIndex::Reopen()
{
    try {
        // Opened beside the ones serving, then put in their place.
        std::unique_ptr<TIndexSet> opened = TIndexSet::Open(db_);
        // Read before the lock is taken, so requests go on meanwhile, and an exception here leaves
        // both members as they were.
        std::map<std::string, long long> documents = opened->DocumentsBySource();
        // Declared after the two locals, so it is released before they are destroyed: the old set,
        // swapped into opened, is closed without holding up requests.
        const std::lock_guard<std::mutex> one(lock_);
        set_.swap(opened);
        documents_.swap(documents);
    } catch (const std::exception &error) {
        return error.what();
    }
    return {};
}

TSearchResult TServedIndex::Search(const std::string &keyword, long long start, std::size_t limit)
{
    const std::lock_guard<std::mutex> one(lock_);
    return set_->Search(keyword, start, limit);
}

void TServedIndex::CountOccurrences(const std::string &keyword, TSearchResult &result)
{
    const std::lock_guard<std::mutex> one(lock_);
    set_->CountOccurrences(keyword, result);
}

TSearchResult TServedIndex::Counts(const std::string &keyword)
{
    const std::lock_guard<std::mutex> one(lock_);
    return set_->Counts(keyword);
}

std::optional<TDocumentView> TServedIndex::Document(long long id, const std::string &keyword)
{
    const std::lock_guard<std::mutex> one(lock_);
    return set_->Document(id, keyword);
}

std::optional<TDocumentText> TServedIndex::Text(long long id)
{
    const std::lock_guard<std::mutex> one(lock_);
    return set_->Text(id);
}

long long TServedIndex::DocumentCount()
{
    const std::lock_guard<std::mutex> one(lock_);
    return set_->DocumentCount();
}

std::vector<TShardMatches> TServedIndex::MatchesByShard(const std::string &keyword)
{
    const std::lock_guard<std::mutex> one(lock_);
    return set_->MatchesByShard(keyword);
}

std::optional<TShardDocument> TServedIndex::ShardDocument(long long id)
{
    const std::lock_guard<std::mutex> one(lock_);
    return set_->ShardDocument(id);
}

std::vector<TShardMatches> TServedIndex::Shards()
{
    const std::lock_guard<std::mutex> one(lock_);
    return set_->Shards();
}

TSearchResult TServedIndex::Sizes()
{
    const std::lock_guard<std::mutex> one(lock_);
    return set_->Sizes();
}

std::map<std::string, long long> TServedIndex::DocumentsBySource()
{
    const std::lock_guard<std::mutex> one(lock_);
    // A copy made under the lock; it was counted when the set was opened, so asking costs no index
    // access.
    return documents_;
}

TCorpusSearch SearchIn(TServedIndex &index, const TUniDicPlaces &dictionary)
{
    TCorpusSearch search;
    // The limit is left at its default of ten.
    search.search = [&index](const std::string &keyword, long long start) { return index.Search(keyword, start); };
    search.document = [&index](long long id, const std::string &keyword) { return index.Document(id, keyword); };
    search.occurrences = [&index](const std::string &keyword, TSearchResult &result) {
        index.CountOccurrences(keyword, result);
    };
    search.listing = [&index](const std::string &keyword, long long start, std::size_t limit) {
        return index.Search(keyword, start, limit);
    };
    search.counts = [&index](const std::string &keyword) { return index.Counts(keyword); };
    search.text = [&index](long long id) { return index.Text(id); };
    search.matches = [&index](const std::string &keyword) { return index.MatchesByShard(keyword); };
    // Held by shared pointer because copying a std::function copies its captures: all copies of
    // this one use the same shelf. The index is locked only while the document is looked up, not
    // while its contexts are worked out.
    search.contexts = [&index, shelf = std::make_shared<TWordsShelf>()](long long id, const std::string &keyword) {
        const std::optional<TShardDocument> document = index.ShardDocument(id);
        return document ? KeptLineContexts(*shelf, *document, keyword) : std::nullopt;
    };
    // The counter is shared among copies likewise. The shards are asked for at each count, so one
    // made after Reopen sees the new set.
    search.lemmas = [&index, counter = std::make_shared<TLemmaCounter>(dictionary)](const std::string &keyword) {
        return counter->Count(keyword, index.Shards());
    };
    search.sizes = [&index] { return index.Sizes(); };
    // Looked for at each call, so a dictionary installed while the service runs is noticed.
    search.dictionary = [dictionary] { return !dictionary.Found().empty(); };
    return search;
}
