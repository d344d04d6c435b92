// A board that stops the door (SIGTERM) or a line that hangs up (SIGHUP)
// ends the session as carrier lost, through the normal ending path, and so
// does every other signal that would end the process (SIGUSR1, SIGALRM,
// ...). SIGINT and SIGQUIT take the same path with their own code (128 +
// the signal) and the process then dies by the signal, as a board that
// interrupted it expects. The signal handler only notes the signal; the
// session clock acts on it.
#pragma once

#include <csignal>

namespace torvex {

/// Nonzero once such a signal has come: the exit code the door ends with.
inline volatile std::sig_atomic_t EndSignalSeen = 0;

/// Ends the program with EndSignalSeen's code when such a signal has come,
/// once: a signal during the ending does not start a second one.
void CheckEndSignal();

}  // namespace torvex
