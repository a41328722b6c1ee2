#pragma once
// A stop asked of the process from outside (the service ending its index
// run, Ctrl+C on a terminal), caught and kept as a flag for the work to
// look at, so that it stops where it can keep what is whole.

// From now on, a stop asked (SIGTERM, SIGINT) sets the flag instead of
// ending the process; a blocking call it interrupts returns early.
void CatchStopSignals();
// Whether a stop has been asked since.
bool StopSignalled();
