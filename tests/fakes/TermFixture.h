// The fixture of the terminal I/O tests: a caller on a fake FOSSIL driver, a
// scripted local keyboard and a recording local screen, on the manual clock.
#pragma once

#include <string>

#include "fakes/FakeDevices.h"
#include "fakes/FakeScreen.h"
#include "fakes/Fakes.h"
#include "kit/KitState.h"
#include "link/TextOutput.h"

namespace torvex::testing {

class TermTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    Os.Fossil = &Port;
    Os.Keyboard = &Keys;
    Os.Screen = &Screen;
    DoorSession.LocalMode = false;
    DoorSession.GraphicsMode = 1;
    DoorSession.TimeLeft = 60;
  }

  void Local() { DoorSession.LocalMode = true; }

  /// The colour code SetColor sends.
  static std::string Code(int Back, int Fore, int Blink) {
    return ColorCode(static_cast<std::uint8_t>(Back), static_cast<std::uint8_t>(Fore),
                     static_cast<std::uint8_t>(Blink));
  }

  FakeFossil Port;
  FakeKeyboard Keys;
  FakeScreen Screen;
};

/// Bytes with embedded NULs, for expectations.
inline std::string Bytes(const char* S, std::size_t N) { return std::string(S, N); }

}  // namespace torvex::testing
