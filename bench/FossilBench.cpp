// The caller's line: how few writes a byte-by-byte stream becomes, how fast
// it goes next to one big write, and what an idle door costs.
//
// FOSSIL_BENCH_IDLE_MS shortens the idle measurement (default 10000 ms).
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "host/FossilDriver.h"
#include "host/HostWait.h"
#include "host/PosixServices.h"
#include "common/TestData.h"
#include "fakes/UseServices.h"
#include "kit/KitState.h"
#include "link/FossilPort.h"

namespace {

using namespace torvex;
using Clock = std::chrono::steady_clock;

constexpr std::size_t StreamBytes = 1 << 20;

double Seconds(Clock::time_point From) { return std::chrono::duration<double>(Clock::now() - From).count(); }

double CpuSeconds() {
  struct rusage U;
  getrusage(RUSAGE_SELF, &U);
  return double(U.ru_utime.tv_sec + U.ru_stime.tv_sec) + double(U.ru_utime.tv_usec + U.ru_stime.tv_usec) / 1e6;
}

// The caller's end: reads until Bytes have come.
std::atomic<bool> Drained{false};
std::thread Drain(int Fd, std::size_t Bytes) {
  Drained = false;
  return std::thread([Fd, Bytes] {
    char Buf[65536];
    std::size_t Got = 0;
    while (Got < Bytes) {
      ssize_t N = read(Fd, Buf, sizeof Buf);
      if (N <= 0) break;
      Got += static_cast<std::size_t>(N);
    }
    Drained = true;
  });
}

// Baseline: the same megabyte in one blocking write.
double OneWrite() {
  int Sv[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, Sv);
  std::string Data(StreamBytes, 'x');
  auto Start = Clock::now();
  std::thread Reader = Drain(Sv[1], StreamBytes);
  std::size_t Done = 0;
  while (Done < Data.size()) {
    ssize_t N = write(Sv[0], Data.data() + Done, Data.size() - Done);
    if (N <= 0) break;
    Done += static_cast<std::size_t>(N);
  }
  Reader.join();
  double T = Seconds(Start);
  close(Sv[0]);
  close(Sv[1]);
  return T;
}

// The settings of the caller's terminal, as the environment gives them.
struct SettingEnv : EnvService {
  std::map<std::string, std::string, std::less<>> Vars;
  std::string Get(std::string_view Name) override {
    const auto It = Vars.find(Name);
    return It == Vars.end() ? std::string() : It->second;
  }
};

// A megabyte of real art in its lines (CR LF kept), as the screen-file
// display hands them to the port.
std::vector<std::string> ArtLines() {
  std::string Art = testdata::Read("ansi/b7-information.ans");
  Art.resize(Art.find('\x1a'));
  std::vector<std::string> Lines;
  std::size_t Total = 0;
  while (Total < StreamBytes) {
    for (std::size_t At = 0; At < Art.size() && Total < StreamBytes;) {
      std::size_t End = Art.find("\r\n", At);
      End = End == std::string::npos ? Art.size() : End + 2;
      Lines.push_back(Art.substr(At, End - At));
      Total += End - At;
      At = End;
    }
  }
  return Lines;
}

// Seconds for the lines through SendBlock on a line the driver opens with
// Vars, the caller's end drained; the bytes the caller got in Wire.
double ThroughEncoding(host::HostWait& Wait, const std::vector<std::string>& Lines,
                       const std::map<std::string, std::string, std::less<>>& Vars, std::size_t& Wire) {
  int Sv[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, Sv);
  SettingEnv Env;
  Env.Vars = Vars;
  Env.Vars["FOSSIL_COM1"] = "fd:" + std::to_string(Sv[0]);
  double T = 0;
  {
    host::FossilDriver Driver(host::ReadFossilSettings(Env), &Wait);
    Os.Fossil = &Driver;
    DoorSession.LocalMode = false;
    DoorSession.ComPort = 0;
    if (!FossilStart()) return 0;
    std::atomic<std::size_t> Got{0};
    std::atomic<bool> Stop{false};
    std::thread Reader([&] {
      char Buf[65536];
      while (!Stop) {
        struct pollfd P = {Sv[1], POLLIN, 0};
        if (poll(&P, 1, 5) <= 0) continue;
        ssize_t N = read(Sv[1], Buf, sizeof Buf);
        if (N <= 0) break;
        Got += static_cast<std::size_t>(N);
      }
    });
    const auto Start = Clock::now();
    for (const std::string& L : Lines) SendBlock(L);
    Driver.FlushNow();
    while (Driver.WaitLimitMs() != host::HostWait::NoLimit) {
      Wait.IdleWait(1);
      Driver.FlushNow();
    }
    T = Seconds(Start);
    Os.Fossil = nullptr;
    Driver.Shutdown();
    Stop = true;
    Reader.join();
    Wire = Got;
  }
  close(Sv[0]);
  close(Sv[1]);
  return T;
}

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
}

}  // namespace

void RunFossilBench() {
  host::PosixClock PosixClock;
  host::PosixEnv Env;
  host::HostWait Wait;
  testing::StartKit({.Clock = &PosixClock, .Wait = &Wait, .Env = &Env});

  int Sv[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, Sv);
  host::FossilSettings Settings;
  Settings.Lines[0] = "fd:" + std::to_string(Sv[0]);
  {
    host::FossilDriver Driver(Settings, &Wait);
    Os.Fossil = &Driver;
    DoorSession.LocalMode = false;
    DoorSession.ComPort = 0;
    if (!FossilStart()) {
      std::printf("fossil: the line did not open: %s\n", Driver.LastError().c_str());
      return;
    }

    // 1 MB through SendChar, as the kit sends every screen.
    double Baseline = OneWrite();
    std::uint64_t WritesBefore = host::LineWriteCalls;
    auto Start = Clock::now();
    std::thread Reader = Drain(Sv[1], StreamBytes);
    for (std::size_t I = 0; I < StreamBytes; ++I) SendChar(static_cast<std::uint8_t>('a' + I % 26));
    // The door then waits for a key: the rest leaves before and while it waits.
    while (!Drained) Wait.IdleWait(1);
    Reader.join();
    double Stream = Seconds(Start);
    std::uint64_t Writes = host::LineWriteCalls - WritesBefore;
    std::printf("fossil: 1 MB byte by byte through SendChar: %llu write calls, %.3f per KB (target <= 1)\n",
                static_cast<unsigned long long>(Writes), double(Writes) / 1024.0);
    std::printf("fossil: throughput %.1f MB/s; one write of 1 MB: %.1f MB/s; ratio %.3f\n", 1.0 / Stream,
                1.0 / Baseline, Baseline / Stream);

    // An idle door: the key loop's wait, 100 ms at a time, as the kit does.
    unsigned IdleMs = 10000;
    if (const char* E = std::getenv("FOSSIL_BENCH_IDLE_MS")) IdleMs = static_cast<unsigned>(std::strtoul(E, nullptr, 10));
    double Cpu0 = CpuSeconds();
    auto IdleStart = Clock::now();
    while (Seconds(IdleStart) * 1000.0 < IdleMs) {
      CharWaiting();
      CarrierPresent();
      Wait.IdleWait(100);
    }
    double Wall = Seconds(IdleStart), Cpu = CpuSeconds() - Cpu0;
    std::printf("fossil: idle wait %.1f s wall, %.4f s CPU: %.3f%% (target < 1%%)\n", Wall, Cpu, 100.0 * Cpu / Wall);
    Os.Fossil = nullptr;
  }

  // The encoding step: a megabyte of art line by line for each setting of
  // the caller's terminal, in turns with one write of the same megabyte;
  // the median of the rounds' ratios.
  {
    const std::vector<std::string> Lines = ArtLines();
    struct Setting {
      const char* Name;
      std::map<std::string, std::string, std::less<>> Vars;
      std::vector<double> Ratios;
      std::size_t Wire = 0;
    };
    std::vector<Setting> Kinds = {
        {"cp437, CALLER_WRAP=bbs", {{"CALLER_CHARSET", "cp437"}, {"CALLER_WRAP", "bbs"}}, {}},
        {"cp437, CALLER_WRAP=xterm", {{"CALLER_CHARSET", "cp437"}, {"CALLER_WRAP", "xterm"}}, {}},
        {"utf-8, CALLER_WRAP=bbs", {{"CALLER_CHARSET", "utf-8"}, {"CALLER_WRAP", "bbs"}}, {}},
        {"utf-8, CALLER_WRAP=xterm", {{"CALLER_CHARSET", "utf-8"}, {"CALLER_WRAP", "xterm"}}, {}},
    };
    for (Setting& S : Kinds) ThroughEncoding(Wait, Lines, S.Vars, S.Wire);  // warm-up
    std::vector<double> Writes;
    for (int Round = 0; Round < 9; ++Round) {
      const double Write = std::min({OneWrite(), OneWrite(), OneWrite()});
      Writes.push_back(Write);
      for (Setting& S : Kinds) S.Ratios.push_back(Write / ThroughEncoding(Wait, Lines, S.Vars, S.Wire));
    }
    const double Write = Median(Writes);
    std::printf("fossil: 1 MB of art line by line through the encoding step; one write of 1 MB: %.1f MB/s\n",
                1.0 / Write);
    for (const Setting& S : Kinds) {
      const double R = Median(S.Ratios);
      std::printf("fossil:   %-26s %7.1f MB/s of the door's bytes (%zu bytes to the caller), ratio to one write %.3f\n",
                  S.Name, R / Write, S.Wire, R);
    }
  }
  Wait.Clear();
  close(Sv[0]);
  close(Sv[1]);
  testing::EndKit();
}
