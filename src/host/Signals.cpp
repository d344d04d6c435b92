#include "host/Signals.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "host/HostWait.h"
#include "kit/EndSignal.h"

namespace torvex::host {

namespace {

volatile std::sig_atomic_t HangupSignals = 0;
volatile std::sig_atomic_t EndSignals = 0;
volatile std::sig_atomic_t DyingBy = 0;  // SIGINT or SIGQUIT, once one has come

// Signals whose default action ends the process, that come from outside
// (a board, a kill, a timer) rather than from a fault of the program's own.
std::vector<int> AsyncEndingSignals() {
  std::vector<int> S = {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGXCPU};
#ifdef SIGSTKFLT
  S.push_back(SIGSTKFLT);
#endif
  for (int Sig = SIGRTMIN; Sig <= SIGRTMAX; ++Sig) S.push_back(Sig);
  return S;
}

void OnEndSignal(int Sig) {
  // The session clock ends the door at its next tick; a wait in poll()
  // wakes at once because the handler does not restart it. The first
  // signal decides the code.
  if (!EndSignalSeen) EndSignalSeen = 1;
  NoteEndSignal();  // the caller's line stops waiting for a caller who does not read
  if (Sig == SIGHUP) NoteHangupSignal();
  // One that comes just before an idle wait blocks still ends it.
  HostWait::WakeFromSignal();
}

// SIGINT and SIGQUIT: the same ending with 128 + the signal, after which
// the process dies by it.
void OnDyingSignal(int Sig) {
  if (!DyingBy) DyingBy = Sig;
  if (!EndSignalSeen) EndSignalSeen = 128 + Sig;
  NoteEndSignal();
  HostWait::WakeFromSignal();
}

extern "C" void OnHangupSignal(int) {
  NoteHangupSignal();
  HostWait::WakeFromSignal();
}

// The signals that end the door without unwinding: the terminal is given
// back, then the signal does what it would have done. SIGINT and SIGQUIT
// come from no key of the sysop's (the keyboard is raw), but from the
// board's terminal or a kill when the sysop watches on LOCAL_TTY.
constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP,
                                SIGINT,  SIGQUIT, SIGTERM, SIGHUP};

void (*RestoreTerminal)() = nullptr;
volatile std::sig_atomic_t* ResizedFlag = nullptr;

void OnFatalSignal(int Sig) {
  if (RestoreTerminal) RestoreTerminal();
  std::signal(Sig, SIG_DFL);
  std::raise(Sig);
}

void OnResize(int) {
  if (ResizedFlag) *ResizedFlag = 1;
}

}  // namespace

void NoteHangupSignal() { HangupSignals = static_cast<std::sig_atomic_t>(HangupSignals + 1); }

std::sig_atomic_t HangupSignalCount() { return HangupSignals; }

void NoteEndSignal() { EndSignals = static_cast<std::sig_atomic_t>(EndSignals + 1); }

std::sig_atomic_t EndSignalCount() { return EndSignals; }

void InstallEndSignals() {
  struct sigaction Sa {};
  Sa.sa_handler = OnEndSignal;
  sigemptyset(&Sa.sa_mask);
  Sa.sa_flags = 0;
  sigaction(SIGHUP, &Sa, nullptr);
  sigaction(SIGTERM, &Sa, nullptr);
  for (int Sig : AsyncEndingSignals()) sigaction(Sig, &Sa, nullptr);
  struct sigaction Dying {};
  Dying.sa_handler = OnDyingSignal;
  sigemptyset(&Dying.sa_mask);
  sigaction(SIGINT, &Dying, nullptr);
  sigaction(SIGQUIT, &Dying, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // A write past the file-size limit (ulimit -f) fails with EFBIG instead
  // of killing the door mid-entry with the sysop's terminal left raw: the
  // write's error takes the paths every other failed write takes.
  signal(SIGXFSZ, SIG_IGN);
}

void DieBySignal() {
  const int Sig = DyingBy;
  if (!Sig) return;
  std::fflush(nullptr);
  signal(Sig, SIG_DFL);
  sigset_t Only;
  sigemptyset(&Only);
  sigaddset(&Only, Sig);
  sigprocmask(SIG_UNBLOCK, &Only, nullptr);
  raise(Sig);
  _exit(128 + Sig);  // not reached: the default action ends the process
}

void InstallLineSignals() {
  signal(SIGPIPE, SIG_IGN);
  struct sigaction Old;
  if (sigaction(SIGHUP, nullptr, &Old) == 0 && Old.sa_handler == SIG_DFL) {
    struct sigaction Sa {};
    Sa.sa_handler = OnHangupSignal;
    sigemptyset(&Sa.sa_mask);
    sigaction(SIGHUP, &Sa, nullptr);
  }
}

void InstallTerminalSignals(void (*Restore)(), volatile std::sig_atomic_t* Resized) {
  static bool Installed = false;
  if (Installed) return;
  Installed = true;
  RestoreTerminal = Restore;
  ResizedFlag = Resized;
  std::vector<int> Ending(std::begin(FatalSignals), std::end(FatalSignals));
  for (int Sig : AsyncEndingSignals()) Ending.push_back(Sig);
  for (int Sig : Ending) {
    struct sigaction Old {};
    sigaction(Sig, nullptr, &Old);
    // A handler someone else installed stays; ours only replaces the default.
    if (Old.sa_handler != SIG_DFL) continue;
    struct sigaction A {};
    A.sa_handler = OnFatalSignal;
    sigemptyset(&A.sa_mask);
    A.sa_flags = SA_RESETHAND;
    sigaction(Sig, &A, nullptr);
  }
  struct sigaction W {};
  W.sa_handler = OnResize;
  sigemptyset(&W.sa_mask);
  W.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &W, nullptr);
}

}  // namespace torvex::host
