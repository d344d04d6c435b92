// In-memory stand-ins for the host services, and the fixture most tests use.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/ScratchDir.h"
#include "host/PosixServices.h"
#include "kit/Services.h"

namespace torvex::testing {

/// A clock that moves only when told. Pause and IdleWait advance it.
class ManualClock : public ClockService, public WaitService {
 public:
  DateTime Now() override;
  std::uint64_t MonotonicMs() override { return Ms; }
  void Pause(unsigned M) override { Pauses.push_back(M); Advance(M); }
  void IdleWait(unsigned MaxMs) override { ++IdleWaits; Advance(MaxMs); }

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
};

class FakeEnv : public EnvService {
 public:
  std::string Get(std::string_view Name) override {
    auto It = Vars.find(std::string(Name));
    return It == Vars.end() ? std::string() : It->second;
  }
  std::map<std::string, std::string> Vars;
};

/// A temporary directory that is the current directory while it lives.
class TempDir : public testdirs::ScratchDir {
 public:
  TempDir() : ScratchDir("vistorin"), Old(std::filesystem::current_path()) {
    std::filesystem::current_path(Path());
  }
  ~TempDir() {
    std::error_code Ec;
    std::filesystem::current_path(Old, Ec);
  }

 private:
  std::filesystem::path Old;
};

/// Resets the kit, points Os at a manual clock, a fake environment and the
/// real file system inside a fresh temporary current directory.
class KitTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  ManualClock Clock;
  FakeEnv Env;
  host::PosixFiles Files;
  std::unique_ptr<TempDir> Dir;
};

/// Runs Body as the program would run and returns the exit code.
int RunAsProgram(const std::function<void()>& Body);

}  // namespace torvex::testing
