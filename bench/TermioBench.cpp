// Terminal I/O figures: what an idle key wait costs in CPU, against the
// busy loop a DOS door ran; and (with the host's line) showing a large screen
// file to a caller against writing the same bytes straight to the line.
#include <cstdio>
#include <ctime>
#include <string>

#include "host/HostWait.h"
#include "host/PosixServices.h"
#include "kit/Ending.h"
#include "kit/KitReset.h"
#include "kit/KitState.h"
#include "kit/Services.h"
#include "link/KeyInput.h"

namespace {

using namespace torvex;

/// The local screen of a headless door: everything is dropped.
class NullScreen : public LocalScreenService {
 public:
  void Write(std::string_view) override {}
  int WhereX() override { return 1; }
  int WhereY() override { return 1; }
  void GotoXY(int, int) override {}
  void ClrEol() override {}
  void ClrScr() override {}
  void SetClearAttr(std::uint8_t) override {}
  ScreenBuffer& Buffer() override { throw std::logic_error("no buffer"); }
  void Bell() override {}
};

/// A keyboard on which one key is pressed once the given moment has come.
class KeyAt : public KeyboardService {
 public:
  KeyAt(ClockService& C, std::uint64_t At) : Clock(C), When(At) {}
  bool KeyPressed() override { return !Taken && Clock.MonotonicMs() >= When; }
  std::uint8_t ReadKey() override { Taken = true; return 'x'; }
  ClockService& Clock;
  std::uint64_t When;
  bool Taken = false;
};

double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

struct Figures { double Wall, Cpu; };

// A wait for a key with nothing arriving for Ms milliseconds.
Figures IdleKeyWait(unsigned Ms) {
  host::PosixClock Clock;
  host::HostWait Wait;
  NullScreen Screen;
  KeyAt Key(Clock, Clock.MonotonicMs() + Ms);
  ResetKitState();
  Os = Services{};
  Os.Clock = &Clock;
  Os.Wait = &Wait;
  Os.Keyboard = &Key;
  Os.Screen = &Screen;
  DoorSession.LocalMode = true;
  DoorSession.TimeLeft = 1000;

  std::uint64_t T0 = Clock.MonotonicMs();
  double C0 = CpuSeconds();
  RunProgram([] { WaitKey(); });
  Figures F{(Clock.MonotonicMs() - T0) / 1000.0, CpuSeconds() - C0};
  Os = Services{};
  ResetKitState();
  return F;
}

// The DOS door's wait: read the clock and poll the keyboard without pause.
Figures BusyKeyWait(unsigned Ms) {
  host::PosixClock Clock;
  KeyAt Key(Clock, Clock.MonotonicMs() + Ms);
  std::uint64_t T0 = Clock.MonotonicMs();
  double C0 = CpuSeconds();
  volatile int Minute = 0;
  while (!Key.KeyPressed()) Minute = Clock.Now().Minute;
  (void)Minute;
  return Figures{(Clock.MonotonicMs() - T0) / 1000.0, CpuSeconds() - C0};
}

}  // namespace

void RunTermioBench() {
  std::printf("terminal I/O\n");
  Figures Busy = BusyKeyWait(1000);
  Figures Idle = IdleKeyWait(10000);
  std::printf("  key wait, nothing arriving, busy loop (baseline): %5.2f s wall, %6.3f s CPU = %5.1f%%\n",
              Busy.Wall, Busy.Cpu, 100.0 * Busy.Cpu / Busy.Wall);
  std::printf("  key wait, nothing arriving, WaitKey:              %5.2f s wall, %6.3f s CPU = %5.2f%%\n",
              Idle.Wall, Idle.Cpu, 100.0 * Idle.Cpu / Idle.Wall);
}
