// Placeholder until the caller's-line work lands: sleeps without polling.
#include "host/HostWait.h"

#include <algorithm>

#include "host/PosixServices.h"

namespace torvex::host {
void HostWait::Pause(unsigned Ms) {
  for (auto& S : BeforeWait) S();
  SleepMs(Ms);
}
void HostWait::IdleWait(unsigned MaxMs) {
  for (auto& S : BeforeWait) S();
  for (auto& P : Pending) if (P()) return;
  SleepMs(MaxMs);
}
void HostWait::AddInputFd(int Fd) { Fds.push_back(Fd); }
void HostWait::RemoveInputFd(int Fd) { Fds.erase(std::remove(Fds.begin(), Fds.end(), Fd), Fds.end()); }
void HostWait::AddBeforeWait(std::function<void()> Step) { BeforeWait.push_back(std::move(Step)); }
void HostWait::AddPendingCheck(std::function<bool()> Check) { Pending.push_back(std::move(Check)); }
void HostWait::Clear() { Fds.clear(); BeforeWait.clear(); Pending.clear(); }
}  // namespace torvex::host
