/*
 * Splits a bzip2 file of many concatenated streams at the stream starts and decompresses the
 * pieces in parallel, while the caller reads the result as one run of bytes in file order. One
 * producer thread reads the file, cuts it into chunks and queues them; worker threads take chunks
 * from the queue and fill in their output; Read empties the front chunk and pops it. One mutex
 * guards the queue and its counters, and one condition variable signals all changes to them. The
 * queue's length is bounded, so a slow reader holds back the producer. IsMultistream is the test a
 * caller makes before choosing this path.
 */
#include "corpus/Bzip2Streams.h"

#include "system/File.h"

#include <bzlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A stream starts with "BZh", the block size (1-9), then the magic of a
// block or of the stream's end.
constexpr unsigned char BlockMagic[] = {0x31, 0x41, 0x59, 0x26, 0x53, 0x59};
constexpr unsigned char EndMagic[] = {0x17, 0x72, 0x45, 0x38, 0x50, 0x90};
// Four bytes of "BZh" and digit, plus six of magic.
constexpr std::size_t HeaderBytes = 10;

// Reads ten bytes from p, so the caller must have that many there.
bool StreamStartsAt(const unsigned char *p)
{
    return p[0] == 'B' && p[1] == 'Z' && p[2] == 'h' && p[3] >= '1' && p[3] <= '9' &&
           (std::memcmp(p + 4, BlockMagic, 6) == 0 || std::memcmp(p + 4, EndMagic, 6) == 0);
}

// Every stream start in the bytes, as offsets into them.
std::vector<std::size_t> StreamStarts(const unsigned char *bytes, std::size_t size)
{
    std::vector<std::size_t> starts;
    if (size < HeaderBytes)
        return starts;
    for (const unsigned char *p = bytes; p + HeaderBytes <= bytes + size;) {
        p = static_cast<const unsigned char *>(std::memchr(p, 'B', static_cast<std::size_t>(bytes + size - p)));
        // A start whose ten bytes are not all here is not reported; Produce finds it again once
        // the next block is joined on.
        if (!p || p + HeaderBytes > bytes + size)
            break;
        if (StreamStartsAt(p))
            starts.push_back(static_cast<std::size_t>(p - bytes));
        ++p;
    }
    return starts;
}

constexpr std::size_t ReadBlock = 4 << 20;
// Streams of a multistream dump are a few hundred kilobytes; a "stream"
// far larger means the file is not one.
constexpr std::size_t MaxStreamBytes = 256 << 20;
// Decompressed, a stream may hold no more than this.
constexpr std::size_t MaxOutputBytes = 1024 << 20;
// Counts chunks waiting, being decompressed, and finished but not yet read, so it bounds the
// memory held as well as the work ahead.
constexpr std::size_t InFlight = 16;

struct TChunk {
    long long offset = 0; // in the file
    std::string compressed;
    std::string output;
    // A worker fills output and error without the lock, which is sound because Read looks at them
    // only after seeing done set under it.
    std::string error; // empty when it decompressed
    bool done = false;
};

// Appends the decompressed bytes to output and returns an empty string, or returns what went
// wrong. The outer loop goes on after a stream's end, so bytes left in the chunk must be a further
// stream or the result is an error.
std::string Decompress(const std::string &compressed, std::string &output)
{
    std::size_t used = 0;
    while (used < compressed.size()) {
        bz_stream stream{};
        if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK)
            return "out of memory";
        stream.next_in = const_cast<char *>(compressed.data() + used);
        stream.avail_in = static_cast<unsigned int>(compressed.size() - used);
        int status = BZ_OK;
        while (status == BZ_OK) {
            if (output.size() >= MaxOutputBytes) {
                BZ2_bzDecompressEnd(&stream);
                return "a stream decompresses past " + std::to_string(MaxOutputBytes >> 20) + " MB";
            }
            const std::size_t before = output.size();
            // Output grows by 1 MB a step and is then trimmed to what was written: if 300 bytes
            // come out, avail_out is 1048276 and the size ends at before + 300.
            output.resize(before + (1 << 20));
            stream.next_out = output.data() + before;
            stream.avail_out = 1 << 20;
            status = BZ2_bzDecompress(&stream);
            output.resize(before + (1 << 20) - stream.avail_out);
            // All input is used and there was still room for output, so the decoder is waiting for
            // bytes the chunk does not have. With avail_out at 0 it may merely need more room, and
            // the loop goes on.
            if (status == BZ_OK && stream.avail_in == 0 && stream.avail_out > 0) {
                BZ2_bzDecompressEnd(&stream);
                return "cut off";
            }
        }
        used = compressed.size() - stream.avail_in;
        BZ2_bzDecompressEnd(&stream);
        if (status != BZ_STREAM_END)
            return status == BZ_DATA_ERROR_MAGIC ? "not bzip2 data" : "bzip2 data error";
    }
    return {};
}

} // namespace

struct TBzip2Streams::TImpl {
    const TFile *file = nullptr;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::shared_ptr<TChunk>> queue; // in file order, waiting or being decompressed or read
    // Counted from the front of the queue, so Read must lower it by one whenever it pops a chunk.
    std::size_t nextToDecompress = 0;          // index into queue of the first chunk not taken by a worker
    bool fileDone = false;
    bool stopping = false;
    std::string fileError;
    long long handedOut = 0;
    std::size_t readAt = 0; // within the front chunk's output
    std::vector<std::thread> threads;

    // Runs on the producer thread. Bytes gather in pending until the next stream start shows where
    // the current stream ends; what remains at the end of the file is the last chunk.
    void Produce()
    {
        std::string pending; // the current stream's bytes so far
        long long pendingOffset = 0;
        long long offset = 0;
        std::vector<unsigned char> block(ReadBlock);
        for (;;) {
            const long long n = file->ReadAt(block.data(), block.size(), offset);
            if (n < 0) {
                const std::lock_guard<std::mutex> guard(lock);
                fileError = "cannot be read";
                break;
            }
            if (n == 0)
                break;
            // Starts are looked for across the seam with what came before.
            const std::size_t keep = std::min<std::size_t>(pending.size(), HeaderBytes - 1);
            // The last nine bytes of pending move into the window. Nine is one short of a full
            // header, so a start split by the seam is found and one already found is not found
            // twice.
            std::string window = pending.substr(pending.size() - keep);
            window.append(reinterpret_cast<const char *>(block.data()), static_cast<std::size_t>(n));
            std::size_t from = 0; // in window, of what is not yet in a chunk
            pending.resize(pending.size() - keep);
            for (const std::size_t start :
                 StreamStarts(reinterpret_cast<const unsigned char *>(window.data()), window.size())) {
                // Cutting here would queue an empty chunk.
                if (start == 0 && pending.empty() && offset == 0)
                    continue; // the first stream's own start
                pending.append(window, from, start - from);
                if (!Hand(std::move(pending), pendingOffset))
                    return;
                pending.clear();
                // Turns a window index into a file offset. With offset 4194304 and keep 9, a start
                // at index 4 lies at byte 4194299.
                pendingOffset = offset - static_cast<long long>(keep) + static_cast<long long>(start);
                from = start;
            }
            pending.append(window, from, std::string::npos);
            offset += n;
            if (pending.size() > MaxStreamBytes) {
                const std::lock_guard<std::mutex> guard(lock);
                fileError = "broken at byte " + std::to_string(pendingOffset) + ": a stream larger than " +
                            std::to_string(MaxStreamBytes >> 20) + " MB";
                break;
            }
        }
        if (!pending.empty())
            Hand(std::move(pending), pendingOffset);
        const std::lock_guard<std::mutex> guard(lock);
        fileDone = true;
        // Wakes workers with nothing left to take, and a Read waiting on an empty queue.
        changed.notify_all();
    }

    // Queues a stream for the workers, waiting while too many are in
    // flight; false when reading stops.
    bool Hand(std::string compressed, long long offset)
    {
        auto chunk = std::make_shared<TChunk>();
        chunk->offset = offset;
        chunk->compressed = std::move(compressed);
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [this] { return stopping || queue.size() < InFlight; });
        if (stopping)
            return false;
        queue.push_back(std::move(chunk));
        changed.notify_all();
        return true;
    }

    void Work()
    {
        for (;;) {
            std::shared_ptr<TChunk> chunk;
            {
                std::unique_lock<std::mutex> guard(lock);
                // After the file is done, workers still take the chunks left in the queue before
                // they return.
                changed.wait(guard, [this] { return stopping || nextToDecompress < queue.size() || fileDone; });
                if (stopping || (nextToDecompress >= queue.size() && fileDone))
                    return;
                chunk = queue[nextToDecompress++];
            }
            // Runs without the lock, so that chunks decompress side by side; they may finish out
            // of order, and the queue keeps the file's order.
            chunk->error = Decompress(chunk->compressed, chunk->output);
            chunk->compressed.clear();
            chunk->compressed.shrink_to_fit();
            const std::lock_guard<std::mutex> guard(lock);
            chunk->done = true;
            changed.notify_all();
        }
    }
};

// True when the file begins with a stream and a second start lies within its first 4 MB. A file
// with one stream, or with a first stream longer than that, gives false.
bool TBzip2Streams::IsMultistream(const TFile &file)
{
    unsigned char magic[HeaderBytes] = {};
    if (file.ReadAt(magic, sizeof magic, 0) != static_cast<long long>(sizeof magic) || !StreamStartsAt(magic))
        return false;
    // A dump's streams are a few hundred kilobytes: its first megabytes
    // hold several.
    std::vector<unsigned char> head(4 << 20);
    const long long n = file.ReadAt(head.data(), head.size(), 0);
    return n > 0 && StreamStarts(head.data(), static_cast<std::size_t>(n)).size() >= 2 && StreamStartsAt(head.data());
}

TBzip2Streams::TBzip2Streams(const TFile &file) : impl_(std::make_unique<TImpl>())
{
    // Only a pointer is kept: the file must stay open until the destructor has joined the threads.
    impl_->file = &file;
    impl_->threads.emplace_back([this] { impl_->Produce(); });
    // hardware_concurrency may return 0, and without a worker Read would wait forever.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores; ++i)
        impl_->threads.emplace_back([this] { impl_->Work(); });
}

TBzip2Streams::~TBzip2Streams()
{
    {
        const std::lock_guard<std::mutex> guard(impl_->lock);
        // Set under the lock so that no thread can miss it between testing its condition and going
        // to sleep. A worker in the middle of a chunk finishes it first.
        impl_->stopping = true;
        impl_->changed.notify_all();
    }
    for (std::thread &thread : impl_->threads)
        thread.join();
}

long TBzip2Streams::Read(char *into, std::size_t size)
{
    std::unique_lock<std::mutex> guard(impl_->lock);
    for (;;) {
        impl_->changed.wait(guard, [this] {
            return (!impl_->queue.empty() && impl_->queue.front()->done) || (impl_->queue.empty() && impl_->fileDone);
        });
        // A file error is reported only once the queue is empty, after the chunks that came before
        // it.
        if (impl_->queue.empty()) {
            if (!impl_->fileError.empty()) {
                error_ = impl_->fileError;
                return -1;
            }
            return 0;
        }
        TChunk &front = *impl_->queue.front();
        // The broken chunk stays at the front, so later calls fail the same way, and none of its
        // output is handed out.
        if (!front.error.empty()) {
            error_ = "broken at byte " + std::to_string(front.offset) + ": " + front.error;
            return -1;
        }
        if (impl_->readAt < front.output.size()) {
            const std::size_t n = std::min(size, front.output.size() - impl_->readAt);
            std::copy_n(front.output.data() + impl_->readAt, n, into);
            impl_->readAt += n;
            return static_cast<long>(n);
        }
        // The front chunk is used up, or had no output at all. The loop moves on to the next one,
        // since returning 0 here would look like the end of the data.
        impl_->handedOut = front.offset + 1;
        impl_->queue.pop_front();
        --impl_->nextToDecompress;
        impl_->readAt = 0;
        // Popping makes room for a producer waiting in Hand.
        impl_->changed.notify_all();
    }
}

long long TBzip2Streams::FileBytesRead() const
{
    const std::lock_guard<std::mutex> guard(impl_->lock);
    // Progress moves a whole chunk at a time: it is the offset where the chunk being read starts,
    // not how far into it Read has come.
    return impl_->queue.empty() ? impl_->handedOut : impl_->queue.front()->offset;
}
