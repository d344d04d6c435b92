#include "host/HostWait.h"

#include <errno.h>
#include <poll.h>

#include <algorithm>
#include <cstdint>

#include "host/PosixServices.h"
#include "kit/EndSignal.h"
#include "kit/Ending.h"

namespace torvex::host {

namespace {
ClockService& DefaultClock() {
  static PosixClock Posix;
  return Posix;
}
}  // namespace

HostWait::HostWait(ClockService* C) : Clock(C ? *C : DefaultClock()) {}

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
  P.reserve(Fds.size());
  for (int Fd : Fds) P.push_back({Fd, POLLIN, 0});
  // One poll: a byte, a key, a hang-up (POLLHUP, reported without being
  // asked for) or a signal (EINTR) ends the wait early, which is what the
  // key loop wants; it looks and waits again.
  poll(P.data(), static_cast<nfds_t>(P.size()), static_cast<int>(std::min<unsigned>(MaxMs, 1u << 30)));
}

void HostWait::AddInputFd(int Fd) {
  if (std::find(Fds.begin(), Fds.end(), Fd) == Fds.end()) Fds.push_back(Fd);
}
void HostWait::RemoveInputFd(int Fd) { Fds.erase(std::remove(Fds.begin(), Fds.end(), Fd), Fds.end()); }
bool HostWait::Watches(int Fd) const { return std::find(Fds.begin(), Fds.end(), Fd) != Fds.end(); }
void HostWait::AddBeforeWait(std::function<void()> Step) { BeforeWait.push_back(std::move(Step)); }
void HostWait::AddPendingCheck(std::function<bool()> Check) { Pending.push_back(std::move(Check)); }
void HostWait::Clear() { Fds.clear(); BeforeWait.clear(); Pending.clear(); }

}  // namespace torvex::host
