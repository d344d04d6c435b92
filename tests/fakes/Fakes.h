// In-memory stand-ins for the host services, and the fixture most tests use.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/ScratchDir.h"
#include "fakes/ManualClock.h"
#include "host/os/PosixServices.h"
#include "kit/Services.h"

namespace torvex::testing {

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
