#include "fakes/Fakes.h"

#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

#include "kit/Ending.h"
#include "run/RunProgram.h"
#include "run/KitReset.h"

namespace torvex::testing {

void KitTest::SetUp() {
  ResetKitState();
  Dir = std::make_unique<TempDir>();
  Os = Services{};
  Os.Clock = &Clock;
  Os.Wait = &Clock;
  Os.Env = &Env;
  Os.Files = &Files;
}

void KitTest::TearDown() {
  Os = Services{};
  Dir.reset();
  ResetKitState();
}

int RunAsProgram(const std::function<void()>& Body) {
  ResetExitState();
  return RunProgram(Body);
}

}  // namespace torvex::testing
