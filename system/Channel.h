#pragma once
// A two-way channel of bytes between a process and a child of its own:
// made as a pair, one end kept, the other passed on to the child by its
// number. Each end is closed with its object.

#include <cstddef>
#include <string>

class TChannel {
public:
    TChannel() = default;
    ~TChannel();
    TChannel(TChannel &&other) noexcept;
    TChannel &operator=(TChannel &&other) noexcept;

    // Both ends, closed in a child started from here unless passed on;
    // false (errno says why) when none can be made.
    static bool Pair(TChannel &here, TChannel &there);
    // The end a child was given, by the number its starter passed it.
    static TChannel Adopt(int number);

    bool Open() const { return end_ >= 0; }
    // The number of this end, to pass on to a child.
    int Number() const { return end_; }
    void Close();

    // What Read and ReadWithin give when nothing came in time.
    static constexpr long long NothingYet = -2;
    // Up to size bytes: how many came, 0 when the other end is closed, -1
    // on a failure; with ReadWithin, NothingYet when none came within
    // milliseconds (or a signal came first).
    long long Read(void *bytes, std::size_t size) const;
    long long ReadWithin(void *bytes, std::size_t size, int milliseconds) const;
    // All of the bytes; false when the other end is gone or cannot take
    // them.
    bool WriteAll(const void *bytes, std::size_t size) const;
    // One try at writing, whatever becomes of it.
    void WriteOnce(const void *bytes, std::size_t size) const;

private:
    explicit TChannel(int end) : end_(end) {}
    int end_ = -1;
};

// A write to a channel whose other end is gone fails rather than ending
// the process.
void IgnoreBrokenChannels();
