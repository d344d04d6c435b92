// The manual clock and the fake environment: the fakes that need no test
// framework, so the fuzz targets can use them too.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kit/Services.h"

namespace torvex::testing {

/// A clock that moves only when told. Pause and IdleWait advance it.
class ManualClock : public ClockService, public WaitService {
 public:
  DateTime Now() override;
  std::uint64_t MonotonicMs() override { return Ms; }
  void Pause(unsigned M) override { Pauses.push_back(M); Advance(M); }
  /// Like the real wait, it ends early at the first of Wakes (the moments
  /// scripted input arrives or a line hangs up) that is still to come.
  void IdleWait(unsigned MaxMs) override {
    ++IdleWaits;
    WaitsAsked.push_back(MaxMs);
    std::uint64_t Until = Ms + MaxMs;
    for (std::uint64_t W : Wakes)
      if (W > Ms && W < Until) Until = W;
    Ms = Until;
  }

  /// Moves the clock forward by M milliseconds.
  void Advance(std::uint64_t M) { Ms += M; }
  /// Sets the wall clock; the monotonic clock keeps counting from here.
  void Set(int Year, int Month, int Day, int Hour, int Minute, int Second, int Hundredths = 0);

  std::uint64_t Ms = 0;            ///< monotonic time
  std::int64_t WallBaseMs = 0;     ///< wall time at Ms == 0, ms since 1992-01-01 of a 31-day-month calendar
  DateTime Base{1992, 3, 7, 14, 5, 9, 0};
  std::uint64_t BaseMs = 0;
  std::vector<unsigned> Pauses;
  int IdleWaits = 0;
  std::vector<std::uint64_t> Wakes;
  std::vector<unsigned> WaitsAsked;  ///< every IdleWait's MaxMs
};

class FakeEnv : public EnvService {
 public:
  std::string Get(std::string_view Name) override {
    auto It = Vars.find(std::string(Name));
    return It == Vars.end() ? std::string() : It->second;
  }
  std::map<std::string, std::string> Vars;
};

}  // namespace torvex::testing
