#include "host/os/HostWait.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "host/os/PosixServices.h"
#include "kit/EndSignal.h"
#include "kit/Ending.h"

namespace torvex::host {

namespace {
ClockService& DefaultClock() {
  static PosixClock Posix;
  return Posix;
}
// The self-pipe a signal handler writes to: its read end is in every idle
// wait's poll. Made once, before any handler can run it.
int WakePipe[2] = {-1, -1};

void MakeWakePipe() {
  static const bool Made = [] { return pipe2(WakePipe, O_NONBLOCK | O_CLOEXEC) == 0; }();
  (void)Made;
}

void DrainWakePipe() {
  char Buf[64];
  while (WakePipe[0] >= 0 && ::read(WakePipe[0], Buf, sizeof Buf) > 0) {
  }
}

}  // namespace

HostWait::HostWait(ClockService* C) : Clock(C ? *C : DefaultClock()) { MakeWakePipe(); }

void HostWait::WakeFromSignal() {
  if (WakePipe[1] < 0) return;
  const int Saved = errno;
  char B = 1;
  (void)!::write(WakePipe[1], &B, 1);  // a full pipe already wakes the wait
  errno = Saved;
}

unsigned HostWait::WaitMs(unsigned MaxMs) const {
  for (const auto& L : Limits) MaxMs = std::min(MaxMs, L());
  return MaxMs;
}

void HostWait::Pause(unsigned Ms) {
  // The line's transmit buffer is flushed and the screen painted first: a
  // pause is often the moment the caller is meant to read something.
  for (auto& S : BeforeWait) S();
  // No descriptors: a pause does not end early on a key or a byte. An end
  // signal ends it (the signal interrupts the poll), unless the door is
  // already ending: the pause after the farewell is part of the ending.
  const std::int64_t End = static_cast<std::int64_t>(Clock.MonotonicMs()) + Ms;
  for (;;) {
    const std::int64_t Left = End - static_cast<std::int64_t>(Clock.MonotonicMs());
    if (Left <= 0 || (EndSignalSeen && !ExitState.Ending)) return;
    poll(nullptr, 0, static_cast<int>(std::min<std::int64_t>(Left, 1000)));
  }
}

void HostWait::IdleWait(unsigned MaxMs) {
  for (auto& S : BeforeWait) S();
  for (auto& P : Pending)
    if (P()) return;
  // A signal that came since the key loop last looked is not slept on.
  if (EndSignalSeen && !ExitState.Ending) return;
  std::vector<struct pollfd> P;
  P.reserve(Fds.size() + 1);
  for (int Fd : Fds) P.push_back({Fd, POLLIN, 0});
  if (WakePipe[0] >= 0) P.push_back({WakePipe[0], POLLIN, 0});
  // One poll: a byte, a key, a hang-up (POLLHUP, reported without being
  // asked for) or a signal (EINTR, or the wake pipe when it came just
  // before) ends the wait early, which is what the key loop wants; it
  // looks and waits again.
  poll(P.data(), static_cast<nfds_t>(P.size()), static_cast<int>(std::min<unsigned>(WaitMs(MaxMs), 1u << 30)));
  DrainWakePipe();
}

void HostWait::AddInputFd(int Fd) {
  if (std::find(Fds.begin(), Fds.end(), Fd) == Fds.end()) Fds.push_back(Fd);
}
void HostWait::RemoveInputFd(int Fd) { Fds.erase(std::remove(Fds.begin(), Fds.end(), Fd), Fds.end()); }
bool HostWait::Watches(int Fd) const { return std::find(Fds.begin(), Fds.end(), Fd) != Fds.end(); }
void HostWait::AddBeforeWait(std::function<void()> Step) { BeforeWait.push_back(std::move(Step)); }
void HostWait::AddPendingCheck(std::function<bool()> Check) { Pending.push_back(std::move(Check)); }
void HostWait::AddWaitLimit(std::function<unsigned()> Limit) { Limits.push_back(std::move(Limit)); }
void HostWait::Clear() { Fds.clear(); BeforeWait.clear(); Pending.clear(); Limits.clear(); }

}  // namespace torvex::host
