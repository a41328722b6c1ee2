#include "index/SourceRun.h"

#include "corpus/DocumentReaders.h"
#include "index/DocumentQueue.h"
#include "index/Generations.h"
#include "index/ShardBuilder.h"

#include "system/PathText.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Hands what the reader reads to the loader, through the queue.
class TQueueSink : public TDocumentSink {
public:
    explicit TQueueSink(TDocumentQueue &queue) : queue_(queue) {}
    void Document(TDocument &&document) override
    {
        TQueuedEvent event;
        event.document = std::move(document);
        queue_.Push(std::move(event));
    }
    void Skipped(const std::string &what, const std::string &why) override
    {
        TQueuedEvent event;
        event.kind = TQueuedEvent::TKind::Skipped;
        event.what = what;
        event.why = why;
        queue_.Push(std::move(event));
    }
    void Progress(long long bytesRead) override
    {
        TQueuedEvent event;
        event.kind = TQueuedEvent::TKind::Progress;
        event.bytes = bytesRead;
        queue_.Push(std::move(event));
    }

private:
    TDocumentQueue &queue_;
};

// Text the reader may be ahead of the loader by.
constexpr std::size_t QueueBytes = 32 * 1024 * 1024;

// Reads the plan's files on a thread of its own into the queue, each
// followed by its end.
void ReadFiles(const std::vector<std::string> &paths, TTextSplit split, TDocumentQueue &queue)
{
    for (const std::string &path : paths) {
        TQueuedEvent end;
        end.kind = TQueuedEvent::TKind::FileEnd;
        try {
            TQueueSink sink(queue);
            end.read = ReadDocuments(path, sink, split);
        } catch (const std::exception &error) {
            end.read.skipped = error.what();
        }
        if (!queue.Push(std::move(end)))
            break;
    }
    queue.Finish();
}

std::vector<std::unique_ptr<TSearchIndex>> OpenShards(const fs::path &generation)
{
    std::vector<std::unique_ptr<TSearchIndex>> shards;
    for (const std::string &folder : GenerationShards(PathText(generation)))
        shards.push_back(TSearchIndex::Open(folder));
    return shards;
}

} // namespace

void UpdateSource(TSourcePlan &plan, const TIndexProgress &progress, long long &done, long long total,
                  std::size_t shardBytes, TIndexSummary &summary)
{
    progress.reading(plan.path);
    NamePassedOver(plan, progress, summary);
    std::error_code error;
    const fs::path generation = plan.folder / NewGenerationName();
    std::vector<std::unique_ptr<TSearchIndex>> shards;
    if (!plan.fresh) {
        fs::copy(PathOf(plan.current), generation, fs::copy_options::recursive, error);
        if (error)
            throw std::runtime_error("cannot copy the index: " + error.message());
        shards = OpenShards(generation);
        for (const std::string &path : plan.removed)
            for (auto &shard : shards)
                shard->RemoveFile(path);
        for (const std::string &path : plan.toRead)
            if (plan.known.count(path))
                for (auto &shard : shards)
                    shard->RemoveFile(path); // what the index held of it is out of date
    }
    summary.removed += static_cast<long long>(plan.removed.size());

    // Files whose reading failed after some of their documents were
    // loaded, and files read whole: recorded once every shard is loaded.
    std::vector<std::string> dropped;
    std::vector<std::string> read;
    {
        TShardBuilder builder;
        std::unique_ptr<TSearchIndex> loading;
        std::size_t loaded = 0;
        // Near the end of the source the shards get smaller: the last
        // one's text index is built once all is loaded, on one core, so
        // the smaller it is, the less of the run leaves the other idle.
        // Each new shard takes about half the text still to come, as told
        // by the bytes read so far, between a quarter of shardBytes and
        // shardBytes (on a dump of 220,000 articles, 13% less time, with 7%
        // more processor time for builds side by side).
        const long long doneBefore = done;
        long long fileBytes = 0; // read of the file being read
        double loadedAll = 0;    // text of every shard of this run
        const auto shardLimit = [&] {
            const double read = static_cast<double>(done - doneBefore + fileBytes);
            const double left = static_cast<double>(plan.readBytes) - read;
            const std::size_t least = std::max<std::size_t>(1, shardBytes / 4);
            // A source that fits in one shard keeps to one: a second would
            // cost every count more than it saves the run.
            if (read <= 0 || loadedAll * static_cast<double>(plan.readBytes) / read <= static_cast<double>(shardBytes))
                return shardBytes;
            const double half = left <= 0 ? 0 : loadedAll * left / read / 2;
            return static_cast<std::size_t>(
                std::clamp(half, static_cast<double>(least), static_cast<double>(shardBytes)));
        };
        const auto nextShard = [&] {
            if (loading)
                builder.Build(std::move(loading));
            loading = TSearchIndex::Open(PathText(ShardFolder(generation, shards.size())));
            loading->DropTextIndex();
            shards.push_back(nullptr);
            loaded = 0;
        };
        TSearchIndex *target = plan.offline ? nullptr : shards.back().get();

        TDocumentQueue queue(QueueBytes);
        std::thread reader(ReadFiles, std::cref(plan.toRead), plan.split, std::ref(queue));
        try {
            std::size_t file = 0;
            long long documents = 0;
            for (TQueuedEvent event; queue.Pop(event);) {
                if (progress.stopping())
                    throw TIndexStopped();
                switch (event.kind) {
                case TQueuedEvent::TKind::Document:
                    if (plan.offline) {
                        if (!loading || loaded >= shardLimit())
                            nextShard();
                        loaded += event.document.text.size();
                        loadedAll += static_cast<double>(event.document.text.size());
                        target = loading.get();
                    }
                    target->AddDocument(event.document);
                    ++documents;
                    break;
                case TQueuedEvent::TKind::Skipped:
                    progress.skipped(event.what, event.why);
                    break;
                case TQueuedEvent::TKind::Progress:
                    fileBytes = event.bytes;
                    progress.advanced(done + event.bytes, total);
                    break;
                case TQueuedEvent::TKind::FileEnd: {
                    const std::string &path = plan.toRead.at(file++);
                    const TIndexedFile &listed = plan.files.at(path);
                    const bool wasKnown = plan.known.count(path) > 0;
                    std::string &skipped = event.read.skipped;
                    if (skipped.empty() && !StillAsListed(path, listed))
                        skipped = "changed while it was read";
                    if (!skipped.empty()) {
                        progress.skipped(path, skipped);
                        ++summary.skipped;
                        if (!MayPassUnchanged(skipped))
                            plan.skipped[path] = {listed, skipped};
                        if (documents > 0)
                            dropped.push_back(path);
                        if (wasKnown)
                            ++summary.removed;
                    } else {
                        read.push_back(path);
                        ++(wasKnown ? summary.updated : summary.added);
                    }
                    documents = 0;
                    fileBytes = 0;
                    done += listed.size;
                    progress.advanced(done, total);
                    break;
                }
                }
            }
        } catch (...) {
            queue.Cancel();
            reader.join();
            throw;
        }
        reader.join();
        if (plan.offline) {
            if (!loading && shards.empty())
                nextShard(); // a source with no documents has one empty shard
            if (loading)
                builder.Build(std::move(loading));
            builder.Finish();
            for (auto &shard : shards)
                if (shard)
                    shard->Flush(); // the copied shards, with what went
            shards.clear();
            shards = OpenShards(generation);
        }
    }
    for (const std::string &path : dropped)
        for (auto &shard : shards)
            shard->RemoveFile(path);
    for (const std::string &path : read)
        shards.front()->SetFile(path, plan.files.at(path));
    plan.documents = 0;
    for (auto &shard : shards) {
        shard->Flush();
        plan.documents += shard->DocumentCount();
    }
    shards.clear();
    if (plan.split != TTextSplit::Whole)
        WriteWhole(PathText(generation / SplitFile), TextSplitName(plan.split));
    WriteSkippedFiles(PathText(generation), plan.skipped);
    MakePrivate(PathText(generation));
    SyncTree(generation);
    if (progress.stopping())
        throw TIndexStopped();
    PutInUse(plan.folder, generation);
    if (plan.replaced.empty()) {
        progress.changed(plan.path);
        return;
    }
    // What serves the counts opens the indexes again once, when the new
    // release is in use and the one it replaces is not.
    RemoveSourceFolder(plan.replaced, [&] { progress.changed(plan.path); });
    plan.replaced.clear();
}
