// In-memory stand-ins for the host services, and the fixture most tests use.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fakes/ManualClock.h"
#include "host/PosixServices.h"
#include "kit/Services.h"

namespace torvex::testing {

/// A temporary directory that is the current directory while it lives.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& Path() const { return Dir; }
  /// Writes a file below the directory (creating its parents).
  void Write(const std::string& Name, const std::string& Bytes) const;
  std::string Read(const std::string& Name) const;
  bool Has(const std::string& Name) const;

 private:
  std::filesystem::path Dir;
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
