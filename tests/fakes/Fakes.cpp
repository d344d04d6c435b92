#include "fakes/Fakes.h"

#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

#include "kit/Ending.h"
#include "run/RunProgram.h"
#include "fakes/UseServices.h"

namespace torvex::testing {

void KitTest::SetUp() {
  Dir = std::make_unique<TempDir>();
  StartKit({.Clock = &Clock, .Wait = &Clock, .Env = &Env, .Files = &Files});
}

void KitTest::TearDown() {
  EndKit();
  Dir.reset();
}

int RunAsProgram(const std::function<void()>& Body) {
  ResetExitState();
  return RunProgram(Body);
}

}  // namespace torvex::testing
