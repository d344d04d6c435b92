// Terminal I/O figures: what an idle key wait costs in CPU, against the
// busy loop a DOS door ran; and (with the host's line) showing a large screen
// file to a caller against writing the same bytes straight to the line.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/ScreenFileBytes.h"
#include "common/TestData.h"
#include "fakes/UseServices.h"
#include "host/line/FossilDriver.h"
#include "host/os/HostWait.h"
#include "host/os/PosixServices.h"
#include "host/term/BufferedScreen.h"
#include "kit/Ending.h"
#include "kit/KitState.h"
#include "kit/Services.h"
#include "link/FossilPort.h"
#include "link/KeyInput.h"
#include "link/ShowFile.h"
#include "run/RunProgram.h"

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
  void SetTextRows(int) override {}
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
  testing::StartKit({.Clock = &Clock, .Wait = &Wait, .Keyboard = &Key, .Screen = &Screen});
  DoorSession.LocalMode = true;
  DoorSession.TimeLeft = 1000;

  std::uint64_t T0 = Clock.MonotonicMs();
  double C0 = CpuSeconds();
  RunProgram([] { WaitKey(); });
  Figures F{(Clock.MonotonicMs() - T0) / 1000.0, CpuSeconds() - C0};
  testing::EndKit();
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

using Steady = std::chrono::steady_clock;
double Since(Steady::time_point T) { return std::chrono::duration<double>(Steady::now() - T).count(); }

// The caller's end of the line: reads until the door's end shuts.
std::thread Drain(int Fd, std::size_t& Got) {
  Got = 0;
  return std::thread([Fd, &Got] {
    char Buf[65536];
    for (;;) {
      ssize_t N = read(Fd, Buf, sizeof Buf);
      if (N <= 0) break;
      Got += static_cast<std::size_t>(N);
    }
  });
}

// About 1 MB of real ANSI art: a corpus picture repeated, without its Ctrl-Z.
std::string ScreenFile() {
  std::string Art = testdata::Read("ansi/b7-information.ans");
  Art = Art.substr(0, Art.find('\x1a'));
  std::string File;
  while (File.size() < (1u << 20)) File += Art;
  return File;
}

// About 1 MB of every corpus picture as it is drawn, long lines and all
// (up to 8 KB, some pictures one line from end to end): each without its
// Ctrl-Z and SAUCE record, which would end or mark the file, repeated.
std::string CorpusFile() {
  std::vector<std::string> Names;
  for (const auto& E : std::filesystem::directory_iterator(testdata::Path("ansi")))
    if (E.path().extension() != ".md") Names.push_back(E.path().filename().string());
  std::sort(Names.begin(), Names.end());
  std::string File;
  while (File.size() < (1u << 20)) {
    for (const std::string& Name : Names) {
      std::string Art = testdata::WithoutSauce(testdata::Read("ansi/" + Name));
      File += Art.substr(0, Art.find('\x1a')) + "\r\n";
    }
  }
  return File;
}

// The file's bytes in one write to a drained socketpair.
double DirectWrite(const std::string& Data) {
  int Sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, Sv) != 0) return 0;
  std::size_t Got = 0;
  auto Start = Steady::now();
  std::thread Reader = Drain(Sv[1], Got);
  for (std::size_t Done = 0; Done < Data.size();) {
    ssize_t N = write(Sv[0], Data.data() + Done, Data.size() - Done);
    if (N <= 0) break;
    Done += static_cast<std::size_t>(N);
  }
  shutdown(Sv[0], SHUT_WR);
  Reader.join();
  double T = Since(Start);
  close(Sv[0]);
  close(Sv[1]);
  return T;
}

struct ShowFigures { double Seconds = 0; std::size_t Received = 0; };

// ShowFile of the file to a caller on a drained socketpair, through the
// host's FOSSIL driver; the local console is the in-memory screen.
ShowFigures ShowToSocket(const std::string& Path, bool Snoop) {
  ShowFigures F;
  int Sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, Sv) != 0) return F;
  host::PosixClock Clock;
  host::PosixEnv Env;
  host::PosixFiles Files;
  host::HostWait Wait;
  host::BufferedScreen Screen;
  testing::StartKit({.Clock = &Clock, .Wait = &Wait, .Env = &Env, .Files = &Files, .Keyboard = &Screen, .Screen = &Screen});
  host::FossilSettings Settings;
  Settings.Lines[0] = "fd:" + std::to_string(Sv[0]);
  {
    host::FossilDriver Driver(Settings, &Wait);
    Os.Fossil = &Driver;
    DoorSession.LocalMode = false;
    DoorSession.GraphicsMode = 1;
    DoorSession.TimeLeft = 1000;
    SnoopOn = Snoop;
    if (FossilStart()) {
      auto Start = Steady::now();
      std::thread Reader = Drain(Sv[1], F.Received);
      RunProgram([&] { ShowFile(Path); });
      Driver.Shutdown();
      shutdown(Sv[0], SHUT_WR);
      Reader.join();
      F.Seconds = Since(Start);
    } else {
      std::printf("  the line did not open: %s\n", Driver.LastError().c_str());
    }
    Os.Fossil = nullptr;
  }
  Wait.Clear();
  close(Sv[0]);
  close(Sv[1]);
  testing::EndKit();
  return F;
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

  const auto Path = std::filesystem::temp_directory_path() / ("vistorin-bench-screen-" + std::to_string(getpid()) + ".ans");
  struct Picture { const char* What; std::string File; };
  const Picture Pictures[] = {{"ANSI art", ScreenFile()}, {"every corpus picture", CorpusFile()}};
  for (const Picture& P : Pictures) {
    {
      std::ofstream Out(Path, std::ios::binary);
      Out << P.File;
    }
    double Direct = DirectWrite(P.File);
    for (bool Snoop : {false, true}) {
      ShowFigures Show = ShowToSocket(Path.string(), Snoop);
      std::printf("  ShowFile of %.2f MB of %s, snoop %-3s: %6.3f s, %zu bytes received; one write: %6.4f s; "
                  "ShowFile takes %.0fx as long\n",
                  P.File.size() / 1048576.0, P.What, Snoop ? "on" : "off", Show.Seconds, Show.Received, Direct,
                  Direct > 0 ? Show.Seconds / Direct : 0.0);
    }
  }
  std::filesystem::remove(Path);
}
