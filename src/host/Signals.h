// Every signal handler the door installs, in one place. Handlers only note
// what came (async-signal-safe flags and counters) except the fatal ones,
// which give the terminal back before the signal does what it would have done.
#pragma once

#include <csignal>

namespace torvex::host {

/// SIGHUP and SIGTERM end the session as carrier lost through the normal
/// ending path (EndSignalSeen; SIGHUP also counts as a hang-up for the
/// FOSSIL driver), and so does every other signal whose default action
/// would end the process without unwinding (SIGUSR1, SIGUSR2, SIGALRM,
/// SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT, SIGXCPU, the real-time
/// signals): the terminal given back, a whole entry, exit code 1. SIGINT
/// and SIGQUIT take the same path with code 128 + the signal, and
/// DieBySignal then ends the process by that signal. SIGPIPE and SIGXFSZ
/// are ignored. The program's entry calls it.
void InstallEndSignals();

/// After the ending of a door that SIGINT or SIGQUIT ended (the entry
/// written, the line and the terminal given back): the process dies by
/// that signal, as it would have without a handler, so the board sees
/// what ended it. Nothing otherwise.
void DieBySignal();

/// SIGPIPE ignored (a write to a closed line reports EPIPE instead of
/// killing the door), and SIGHUP noted as a hang-up unless the program
/// already handles it. The FOSSIL driver's maker calls it.
void InstallLineSignals();

/// SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP, and every
/// signal whose default action ends the process (SIGINT, SIGQUIT, SIGTERM,
/// SIGHUP, SIGUSR1, ...), where no one else handles them (a door's
/// InstallEndSignals does, a watcher's not): Restore (async-signal-safe),
/// then the signal's default action. SIGWINCH sets *Resized. Once per process.
void InstallTerminalSignals(void (*Restore)(), volatile std::sig_atomic_t* Resized);

/// Notes a hang-up signal: every line reports carrier lost from then on.
/// Async-signal-safe; a program with its own SIGHUP handler calls it there.
void NoteHangupSignal();
/// How many hang-up signals have been noted.
std::sig_atomic_t HangupSignalCount();
/// Notes a signal that ends the door (SIGTERM, SIGHUP): from then on no
/// transmit waits for a caller who does not read. Bytes the line does not
/// take at once are dropped, the room and receive waits end, and the
/// closing flush gives up after EndDrainMs without progress, so the door
/// reaches its ending within a second, whatever it was sending.
/// Async-signal-safe; the program's handler of those signals calls it.
void NoteEndSignal();
/// How many end signals have been noted.
std::sig_atomic_t EndSignalCount();

}  // namespace torvex::host
