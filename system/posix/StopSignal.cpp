#include "system/StopSignal.h"

#include <signal.h>

namespace {

volatile sig_atomic_t stopAsked = 0;

void AskToStop(int)
{
    stopAsked = 1;
}

} // namespace

void CatchStopSignals()
{
    // The flags stay zero, without SA_RESTART, so an interrupted blocking call returns with EINTR.
    // The handler only sets a flag, which is never cleared.
    struct sigaction stop {};
    stop.sa_handler = AskToStop;
    ::sigaction(SIGTERM, &stop, nullptr);
    ::sigaction(SIGINT, &stop, nullptr);
}

bool StopSignalled()
{
    return stopAsked != 0;
}
