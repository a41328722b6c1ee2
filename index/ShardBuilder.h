#pragma once
// Builds shards' text indexes on threads of their own while the next
// shard loads.

#include "index/SearchIndex.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Builds shards' text indexes on threads of their own (one per core),
// while the next shard loads: at most one waits its turn, so the loading
// waits when building is the slower side.
class TShardBuilder {
public:
    TShardBuilder()
    {
        const unsigned workers = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
        for (unsigned i = 0; i < workers; ++i)
            threads_.emplace_back([this] { Run(); });
    }
    ~TShardBuilder() { Join(); }
    TShardBuilder(const TShardBuilder &) = delete;
    TShardBuilder &operator=(const TShardBuilder &) = delete;

    void Build(std::unique_ptr<TSearchIndex> shard)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return waiting_ == nullptr || failed_; });
        if (failed_)
            std::rethrow_exception(failed_);
        waiting_ = std::move(shard);
        changed_.notify_all();
    }

    // Waits for every shard handed over; throws what went wrong.
    void Finish()
    {
        Join();
        if (failed_)
            std::rethrow_exception(failed_);
    }

private:
    void Join()
    {
        {
            const std::lock_guard lock(mutex_);
            finishing_ = true;
            changed_.notify_all();
        }
        for (std::thread &thread : threads_)
            if (thread.joinable())
                thread.join();
    }

    void Run()
    {
        for (;;) {
            std::unique_ptr<TSearchIndex> shard;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return waiting_ != nullptr || finishing_; });
                if (!waiting_)
                    return;
                shard = std::move(waiting_);
                changed_.notify_all();
                if (failed_)
                    continue;
            }
            try {
                shard->BuildTextIndex();
                shard->Flush();
            } catch (...) {
                const std::lock_guard lock(mutex_);
                failed_ = std::current_exception();
                changed_.notify_all();
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::unique_ptr<TSearchIndex> waiting_;
    std::exception_ptr failed_;
    bool finishing_ = false;
    std::vector<std::thread> threads_;
};
