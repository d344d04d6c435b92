#include "FuzzKit.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "app/DoorConfig.h"
#include "kit/Ending.h"
#include "run/RunProgram.h"
#include "run/KitReset.h"
#include "kit/KitState.h"
#include "kit/Services.h"

namespace torvex::fuzz {

namespace fs = std::filesystem;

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

const std::string& ScratchDir() {
  // Never destroyed: the handler that removes the directory runs after the
  // destructors of function statics.
  static const std::string& Dir = *new std::string([] {
    std::random_device Rd;
    fs::path P;
    for (;;) {
      P = fs::temp_directory_path() / ("vistorin-fuzz-" + std::to_string(Rd()));
      if (fs::create_directory(P)) break;
    }
    fs::current_path(P);
    // Removed when the process ends normally; a crash leaves it to look at.
    std::atexit([] {
      std::error_code Ec;
      fs::current_path(fs::temp_directory_path(), Ec);
      fs::remove_all(ScratchDir(), Ec);
    });
    return P.string();
  }());
  return Dir;
}

namespace {
void EmptyScratch() {
  const fs::path Dir = ScratchDir();
  std::error_code Ec;
  fs::current_path(Dir, Ec);
  for (auto It = fs::directory_iterator(Dir, Ec); !Ec && It != fs::directory_iterator(); It.increment(Ec)) {
    std::error_code E2;
    fs::permissions(It->path(), fs::perms::owner_all, fs::perm_options::add, E2);
    fs::remove_all(It->path(), E2);
  }
}
}  // namespace

Kit::Kit() {
  EmptyScratch();
  ResetKitState();
  ResetDoorConfig();
  ResetExitState();
  Os = Services{};
  Os.Clock = &Clock;
  Os.Wait = &Clock;
  Os.Env = &Env;
  Os.Files = &Files;
  Os.Fossil = &Port;
  Os.Keyboard = &Keys;
  Os.Screen = &Screen;
}

Kit::~Kit() {
  ResetDoorConfig();
  Os = Services{};
  ResetKitState();
}

void WriteFile(const std::string& Name, std::string_view Bytes) {
  fs::path P = fs::path(ScratchDir()) / Name;
  std::error_code Ec;
  fs::create_directories(P.parent_path(), Ec);
  std::ofstream Out(P, std::ios::binary);
  Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

int Run(const std::function<void()>& Body) {
  ResetExitState();
  return RunProgram(Body);
}

}  // namespace torvex::fuzz
