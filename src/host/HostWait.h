// The door's one way of waiting on Linux. Before it blocks it runs the
// registered "before wait" steps (the caller's line flushes its transmit
// buffer, the local screen paints), then sleeps in poll() on the caller's
// line and the local keyboard, so an idle door costs no CPU.
#pragma once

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
  /// Forgets every registration.
  void Clear();

 private:
  ClockService& Clock;
  std::vector<int> Fds;
  std::vector<std::function<void()>> BeforeWait;
  std::vector<std::function<bool()>> Pending;
};

}  // namespace torvex::host
