// The door's one way of waiting on Linux. Before it blocks it runs the
// registered "before wait" steps (the caller's line flushes its transmit
// buffer, the local screen paints), then sleeps in poll() on the caller's
// line and the local keyboard, so an idle door costs no CPU. The door asks
// for the time until its clock next has work; parties with something to
// look at sooner shorten it.
#pragma once

#include <climits>
#include <functional>
#include <vector>

#include "kit/Services.h"

namespace torvex::host {

class HostWait : public WaitService {
 public:
  /// Clock times the pauses; null is the system's monotonic clock.
  explicit HostWait(ClockService* Clock = nullptr);
  void Pause(unsigned Ms) override;
  void IdleWait(unsigned MaxMs) override;

  /// A descriptor whose readability ends an IdleWait early.
  void AddInputFd(int Fd);
  void RemoveInputFd(int Fd);
  /// True while Fd ends an IdleWait early.
  bool Watches(int Fd) const;
  /// A step run before every Pause and IdleWait blocks.
  void AddBeforeWait(std::function<void()> Step);
  /// A check that input is already buffered (so IdleWait must not block).
  void AddPendingCheck(std::function<bool()> Check);
  /// The longest an IdleWait may sleep for this party right now, in
  /// milliseconds (NoLimit: as long as the door asks): something it holds
  /// needs looking at again by then (bytes still to send, a key sequence
  /// not yet complete, a carrier that no descriptor reports).
  void AddWaitLimit(std::function<unsigned()> Limit);
  static constexpr unsigned NoLimit = UINT_MAX;
  /// The time-out of an IdleWait asked for MaxMs: MaxMs or the nearest limit.
  unsigned WaitMs(unsigned MaxMs) const;
  /// Wakes a wait that is blocked or about to block. Async-signal-safe: the
  /// end signals' handlers call it, so a signal that comes just before the
  /// wait blocks does not sleep until its time-out.
  static void WakeFromSignal();
  /// Forgets every registration.
  void Clear();

 private:
  ClockService& Clock;
  std::vector<int> Fds;
  std::vector<std::function<void()>> BeforeWait;
  std::vector<std::function<bool()>> Pending;
  std::vector<std::function<unsigned()>> Limits;
};

}  // namespace torvex::host
