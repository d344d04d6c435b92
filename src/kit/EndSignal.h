// A board that stops the door (SIGTERM) or a line that hangs up (SIGHUP)
// ends the session as carrier lost, through the normal ending path. The
// signal handler only notes the signal; the session clock acts on it.
#pragma once

#include <csignal>

namespace torvex {

inline volatile std::sig_atomic_t EndSignalSeen = 0;

/// Ends the program with 1 when a hang-up or termination signal has come,
/// once: a signal during the ending does not start a second one.
void CheckEndSignal();

}  // namespace torvex
