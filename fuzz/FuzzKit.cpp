#include "FuzzKit.h"

#include <cstdio>
#include <cstdlib>

#include "app/DoorConfig.h"
#include "kit/Ending.h"
#include "run/RunProgram.h"
#include "fakes/UseServices.h"
#include "kit/KitState.h"
#include "kit/Services.h"

namespace torvex::fuzz {

bool DryKeyboard::KeyPressed() {
  // A local door never reads what the caller's line holds.
  const bool CallerDry = DoorSession.LocalMode || Line.Input.empty();
  if (EndWhenDry && Keys.empty() && CallerDry && !Ended) {
    // Once only: the ending itself may look at the keyboard.
    Ended = true;
    EndProgram(0);
  }
  return !Keys.empty();
}

void Fail(const char* What) {
  std::fprintf(stderr, "fuzz target: %s\n", What);
  std::abort();
}

namespace {
// The kit of the input being run, whose files WriteFile fills.
Kit* Current = nullptr;
}  // namespace

Kit::Kit() {
  Current = this;
  ResetDoorConfig();
  testing::StartKit({.Clock = &Clock,
                     .Wait = &Clock,
                     .Env = &Env,
                     .Files = &Files,
                     .Fossil = &Port,
                     .Keyboard = &Keys,
                     .Screen = &Screen});
}

Kit::~Kit() {
  Current = nullptr;
  ResetDoorConfig();
  testing::EndKit();
}

void WriteFile(const std::string& Name, std::string_view Bytes) {
  if (!Current) Fail("WriteFile without a kit");
  Current->Files.Put(Name, Bytes);
}

int Run(const std::function<void()>& Body) {
  ResetExitState();
  return RunProgram(Body);
}

}  // namespace torvex::fuzz
