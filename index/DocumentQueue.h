#pragma once
// What the reading threads hand the loading thread, in order, through a
// queue that holds a bounded amount of text: documents, messages, how far
// the reading is, and the end of each file. The reader waits while the
// queue is full, the loader while it is empty, so a run takes about as
// long as the slower side and its memory does not grow with the corpus.

#include "corpus/DocumentReaders.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

struct TQueuedEvent {
    enum class TKind { Document, Skipped, Progress, FileEnd };
    TKind kind = TKind::Document;
    TDocument document;    // Document
    std::string what, why; // Skipped
    long long bytes = 0;   // Progress: of the file, as stored
    TFileRead read;        // FileEnd
};

class TDocumentQueue {
public:
    explicit TDocumentQueue(std::size_t maxBytes) : maxBytes_(maxBytes) {}

    // Waits for room (a document larger than the bound goes alone). False
    // once the loader has given up: the event is dropped.
    bool Push(TQueuedEvent &&event)
    {
        const std::size_t size = Size(event);
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return cancelled_ || events_.empty() || bytes_ + size <= maxBytes_; });
        if (cancelled_)
            return false;
        bytes_ += size;
        events_.push_back(std::move(event));
        ready_.notify_one();
        return true;
    }

    // The reader is done: Pop answers false once the queue is empty.
    void Finish()
    {
        const std::lock_guard lock(mutex_);
        finished_ = true;
        ready_.notify_all();
    }

    // The loader gives up: the reader's pushes are dropped from now on.
    void Cancel()
    {
        const std::lock_guard lock(mutex_);
        cancelled_ = true;
        events_.clear();
        room_.notify_all();
    }

    bool Cancelled()
    {
        const std::lock_guard lock(mutex_);
        return cancelled_;
    }

    bool Pop(TQueuedEvent &event)
    {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return finished_ || !events_.empty(); });
        if (events_.empty())
            return false;
        event = std::move(events_.front());
        events_.pop_front();
        bytes_ -= Size(event);
        room_.notify_one();
        return true;
    }

private:
    static std::size_t Size(const TQueuedEvent &event)
    {
        return sizeof event + event.document.key.size() + event.document.title.size() + event.document.text.size() +
               event.what.size() + event.why.size();
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable room_;
    std::deque<TQueuedEvent> events_;
    std::size_t bytes_ = 0;
    std::size_t maxBytes_;
    bool finished_ = false;
    bool cancelled_ = false;
};
