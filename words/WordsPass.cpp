#include "words/WordsPass.h"

#include "corpus/Concordance.h"
#include "index/Generations.h"
#include "index/SearchIndex.h"
#include "index/SourceList.h"
#include "words/LemmaIndex.h"
#include "words/WordsFile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

struct TShard {
    std::string source;
    std::string folder;
};

// The shards of the sources in use, but those kept without words.
std::vector<TShard> ShardsInUse(const std::string &dbFolder)
{
    std::set<std::string> withoutWords;
    if (const std::optional<std::vector<TCorpusSource>> kept = LoadSourceList(dbFolder))
        for (const TCorpusSource &source : *kept)
            if (!source.words)
                withoutWords.insert(source.path);
    std::vector<TShard> shards;
    for (const auto &[source, generation] : IndexedSources(dbFolder))
        if (!withoutWords.count(source))
            for (const std::string &folder : GenerationShards(generation))
                shards.push_back(TShard{source, folder});
    return shards;
}

// Documents handed to the cutters together, and their words.
struct TBatch {
    std::vector<long long> ids;
    std::vector<std::string> texts; // the whole text, then as normalised
    std::vector<std::vector<TCutWord>> words;
    bool cut = false;
};
constexpr std::size_t BatchDocuments = 64;
// Batches handed out and not yet written: enough for every cutter to have
// one and the next at hand while the batch at the head of the order is
// still being cut.
std::size_t BatchesAhead(unsigned threads)
{
    return std::max<std::size_t>(8, 2 * static_cast<std::size_t>(threads));
}

// One shard's words, cut on threads while this one reads the documents and
// writes the words in their order.
class TShardPass {
public:
    TShardPass(const TWordModel &model, unsigned threads) : model_(model), threads_(threads) {}

    bool Run(TSearchIndex &index, TWordsWriter &writer, const std::function<bool(std::size_t)> &advanced)
    {
        std::vector<std::thread> cutters;
        for (unsigned t = 0; t < threads_; ++t)
            cutters.emplace_back([this] { Cut(); });
        bool going = true;
        std::string failure;
        // Errors are kept as text rather than thrown through, because the threads must be told to
        // close and joined first; destroying a joinable std::thread ends the program.
        try {
            auto batch = std::make_unique<TBatch>();
            index.EachText([&](long long id, const std::string &text) {
                batch->ids.push_back(id);
                batch->texts.push_back(text);
                if (batch->ids.size() == BatchDocuments) {
                    going = Hand(std::move(batch), writer, advanced);
                    batch = std::make_unique<TBatch>();
                }
                return going;
            });
            // What is left over makes a shorter batch: 130 documents leave one of 2. Draining to 0
            // then waits for the rest to be written.
            if (going && !batch->ids.empty())
                going = Hand(std::move(batch), writer, advanced);
            if (going)
                going = Drain(writer, advanced, 0);
        } catch (const std::exception &error) {
            failure = error.what();
        }
        {
            const std::lock_guard<std::mutex> hold(lock_);
            closing_ = true;
        }
        wake_.notify_all();
        for (std::thread &cutter : cutters)
            cutter.join();
        // A cutter can fail after Drain last looked, so its failure is checked again once all are
        // joined; the error of this thread comes first.
        if (failure.empty() && !failure_.empty())
            failure = failure_;
        if (!failure.empty())
            throw std::runtime_error(failure);
        return going;
    }

private:
    bool Hand(std::unique_ptr<TBatch> batch, TWordsWriter &writer, const std::function<bool(std::size_t)> &advanced)
    {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            waiting_.push_back(batch.get());
            inOrder_.push_back(std::move(batch));
        }
        wake_.notify_all();
        return Drain(writer, advanced, BatchesAhead(threads_));
    }

    // Writes the batches cut, in order, until at most ahead are left.
    bool Drain(TWordsWriter &writer, const std::function<bool(std::size_t)> &advanced, std::size_t ahead)
    {
        for (;;) {
            std::unique_ptr<TBatch> next;
            {
                std::unique_lock<std::mutex> hold(lock_);
                // Wakes for a failure, for a queue short enough, or for a front batch ready to
                // write. Batches ready at the front are written even when no more than ahead
                // remain; with ahead 0, true is returned only when the queue is empty.
                done_.wait(hold, [&] {
                    return !failure_.empty() || inOrder_.size() <= ahead ||
                           (!inOrder_.empty() && inOrder_.front()->cut);
                });
                if (!failure_.empty())
                    throw std::runtime_error(failure_);
                if (inOrder_.empty() || !inOrder_.front()->cut)
                    return true;
                next = std::move(inOrder_.front());
                inOrder_.pop_front();
            }
            for (std::size_t i = 0; i < next->ids.size(); ++i)
                writer.Add(next->ids[i], next->texts[i], next->words[i]);
            if (!advanced(next->ids.size()))
                return false;
        }
    }

    void Cut()
    {
        try {
            TWordCutter cutter(model_);
            for (;;) {
                TBatch *batch = nullptr;
                {
                    std::unique_lock<std::mutex> hold(lock_);
                    wake_.wait(hold, [&] { return closing_ || !waiting_.empty(); });
                    // An empty queue here means closing; batches still waiting at that point are
                    // cut first.
                    if (waiting_.empty())
                        return;
                    batch = waiting_.front();
                    waiting_.pop_front();
                }
                batch->words.resize(batch->ids.size());
                for (std::size_t i = 0; i < batch->ids.size(); ++i) {
                    // The normalised text replaces the original, since the word positions are
                    // offsets into it and the writer takes each form from it.
                    batch->texts[i] = NormalizedText(batch->texts[i]);
                    cutter.Cut(batch->texts[i], batch->words[i]);
                }
                {
                    const std::lock_guard<std::mutex> hold(lock_);
                    batch->cut = true;
                }
                done_.notify_all();
            }
        } catch (const std::exception &error) {
            {
                const std::lock_guard<std::mutex> hold(lock_);
                // An exception must not leave a thread's function, so it is handed over as text; a
                // non-empty failure_ is what makes Drain stop waiting and throw.
                failure_ = error.what();
            }
            done_.notify_all();
        }
    }

    const TWordModel &model_;
    unsigned threads_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<TBatch *> waiting_;
    std::deque<std::unique_ptr<TBatch>> inOrder_;
    bool closing_ = false;
    std::string failure_;
};

// The lemma index reads its documents on up to four threads: past that
// its share of the pass is small beside the cutting, and each thread holds
// a table of the pairs of common lemmas (8 MB at most) of its own.
unsigned LemmaThreads(unsigned threads)
{
    return std::min(threads, 4U);
}

// The cutters keep about this many cores busy, however many there are:
// one reader feeds them and their batches are written in order.
constexpr unsigned CuttingCores = 6;

// A shard's lemma index, made where the cutting leaves cores idle, on a
// thread of its own from its words while the next shard's are cut: on many
// cores the cutters would otherwise wait on it, a shard at a time. On
// fewer it is made after the shard's cutting, on the calling thread, as
// beside it would only take the cutters' cores and hold its memory on top
// of theirs.
class TLemmasBeside {
public:
    explicit TLemmasBeside(unsigned cores) : threads_(cores > CuttingCores ? LemmaThreads(cores - CuttingCores) : 0) {}
    TLemmasBeside(const TLemmasBeside &) = delete;
    TLemmasBeside &operator=(const TLemmasBeside &) = delete;
    // A pass cut short (stopped, or by a failure) leaves no index half made.
    ~TLemmasBeside()
    {
        Stop();
        if (making_.valid())
            making_.wait();
    }

    // Makes the index, or starts making it; going() is asked only when it
    // is made here. False when it was stopped.
    bool Make(std::shared_ptr<const TWordsFile> words, const std::string &path, const std::function<bool()> &going)
    {
        if (threads_ == 0)
            return WriteLemmaIndex(*words, words->LastId(), path, going);
        making_ = std::async(std::launch::async, [this, words = std::move(words), path] {
            return WriteLemmaIndex(
                *words, words->LastId(), path, [this] { return !stopped_.load(); }, LemmaPartBudget, CommonLemmaShare,
                threads_);
        });
        return true;
    }

    // Waits for the index being made beside, telling the progress now and
    // then; false when it was stopped. Throws what making it threw.
    bool Made(const std::function<bool()> &tell)
    {
        if (!making_.valid())
            return true;
        while (making_.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
            tell();
        return making_.get();
    }

    void Stop() { stopped_ = true; }

private:
    unsigned threads_;
    std::atomic<bool> stopped_{false};
    std::future<bool> making_;
};

// The shard's words, when kept whole.
std::shared_ptr<const TWordsFile> KeptWords(TSearchIndex &index, const std::string &folder)
{
    return TWordsFile::Open(WordsFilePath(folder), index.LastDocumentId());
}

bool LemmasKept(const std::shared_ptr<const TWordsFile> &words, const std::string &folder)
{
    return TLemmaIndex::Open(LemmaIndexPath(folder), words) != nullptr;
}

} // namespace

bool CutWords(const std::string &dbFolder, const std::function<bool(const TWordsProgress &)> &progress,
              unsigned threads, const std::string &dictionary)
{
    if (threads == 0)
        threads = std::max(1U, std::thread::hardware_concurrency());
    // Shards with no words kept are cut; shards whose words are kept but
    // not their lemmas' index (made by an older pass, or stopped between
    // the two) have the index made from their words.
    std::vector<std::pair<TShard, std::unique_ptr<TSearchIndex>>> wanted;
    struct TLemmasWanted {
        TShard shard;
        std::shared_ptr<const TWordsFile> words;
        long long documents = 0;
    };
    std::vector<TLemmasWanted> lemmasWanted;
    TWordsProgress told;
    for (const TShard &shard : ShardsInUse(dbFolder)) {
        auto index = TSearchIndex::Open(shard.folder);
        std::shared_ptr<const TWordsFile> words = KeptWords(*index, shard.folder);
        if (words && LemmasKept(words, shard.folder))
            continue;
        told.totalDocuments += index->DocumentCount();
        if (words)
            lemmasWanted.push_back(TLemmasWanted{shard, std::move(words), index->DocumentCount()});
        else
            wanted.emplace_back(shard, std::move(index));
    }
    const auto going = [&] { return progress(told); };
    for (const TLemmasWanted &lemmas : lemmasWanted) {
        told.source = lemmas.shard.source;
        if (!WriteLemmaIndex(*lemmas.words, lemmas.words->LastId(), LemmaIndexPath(lemmas.shard.folder), going,
                             LemmaPartBudget, CommonLemmaShare, LemmaThreads(threads)))
            return false;
        told.doneDocuments += lemmas.documents;
    }
    std::unique_ptr<TWordModel> model;
    if (!wanted.empty())
        model = std::make_unique<TWordModel>(dictionary);
    TLemmasBeside beside(threads);
    // The progress is told on this thread alone; a stop it asks for
    // reaches the lemma index being made beside.
    const auto tell = [&] {
        if (progress(told))
            return true;
        beside.Stop();
        return false;
    };
    for (auto &[shard, index] : wanted) {
        told.source = shard.source;
        if (!tell())
            return false;
        TWordsWriter writer(WordsFilePath(shard.folder), index->LastDocumentId());
        TShardPass pass(*model, threads);
        const bool whole = pass.Run(*index, writer, [&](std::size_t documents) {
            told.doneDocuments += static_cast<long long>(documents);
            return tell();
        });
        if (!whole)
            return false;
        writer.Finish();
        std::shared_ptr<const TWordsFile> words = KeptWords(*index, shard.folder);
        if (!words)
            throw std::runtime_error("the words just written to " + shard.folder + " do not read");
        if (!beside.Made(tell) || !beside.Make(std::move(words), LemmaIndexPath(shard.folder), tell))
            return false;
    }
    if (!beside.Made(tell))
        return false;
    progress(told);
    return true;
}

bool WordsKept(const std::string &dbFolder)
{
    for (const TShard &shard : ShardsInUse(dbFolder)) {
        auto index = TSearchIndex::Open(shard.folder);
        if (!LemmasKept(KeptWords(*index, shard.folder), shard.folder))
            return false;
    }
    // With no shards in use this is true.
    return true;
}
