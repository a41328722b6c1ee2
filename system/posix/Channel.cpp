/*
 * Carries bytes between two processes over a connected pair of Unix stream sockets. Pair makes
 * both ends, Adopt takes over a descriptor by its number, and a channel closes the end it holds
 * when it is destroyed or assigned to. Reads return the byte count, 0 once the other end is
 * closed, or a negative value.
 */
#include "system/Channel.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

TChannel::~TChannel()
{
    Close();
}

TChannel::TChannel(TChannel &&other) noexcept : end_(std::exchange(other.end_, -1)) {}

TChannel &TChannel::operator=(TChannel &&other) noexcept
{
    if (this != &other) {
        Close();
        end_ = std::exchange(other.end_, -1);
    }
    return *this;
}

bool TChannel::Pair(TChannel &here, TChannel &there)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    here = TChannel(ends[0]);
    there = TChannel(ends[1]);
    return true;
}

TChannel TChannel::Adopt(int number)
{
    return TChannel(number);
}

// Setting -1 lets Close run again, as the destructor does, without closing a number the system has
// since given to something else.
void TChannel::Close()
{
    if (end_ >= 0)
        ::close(end_);
    end_ = -1;
}

long long TChannel::Read(void *bytes, std::size_t size) const
{
    for (;;) {
        const ssize_t got = ::read(end_, bytes, size);
        if (got < 0 && errno == EINTR)
            continue;
        return got;
    }
}

long long TChannel::ReadWithin(void *bytes, std::size_t size, int milliseconds) const
{
    pollfd ready{end_, POLLIN, 0};
    // A timeout and a failed or interrupted poll all give NothingYet. A closed other end also
    // wakes poll, and the read below then returns 0.
    if (::poll(&ready, 1, milliseconds) <= 0)
        return NothingYet;
    const ssize_t got = ::read(end_, bytes, size);
    if (got < 0 && errno == EINTR)
        return NothingYet;
    return got;
}

bool TChannel::WriteAll(const void *bytes, std::size_t size) const
{
    const char *at = static_cast<const char *>(bytes);
    for (std::size_t done = 0; done < size;) {
        const ssize_t written = ::write(end_, at + done, size - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        // A stream socket may take only part: of 100 bytes with 60 taken, the next turn writes the
        // 40 from at + 60.
        done += static_cast<std::size_t>(written);
    }
    return true;
}

void TChannel::WriteOnce(const void *bytes, std::size_t size) const
{
    [[maybe_unused]] const ssize_t written = ::write(end_, bytes, size);
}

// The setting holds for the whole process: a write to a closed end then fails with EPIPE, so
// WriteAll returns false.
void IgnoreBrokenChannels()
{
    ::signal(SIGPIPE, SIG_IGN);
}
