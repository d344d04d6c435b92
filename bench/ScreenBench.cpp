// The local screen: bytes per second through the ANSI driver into the
// buffer for the largest art file, next to a plain copy of the same bytes
// as the baseline; and the cost of painting a fully changed screen.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/TestData.h"
#include "host/term/Renderer.h"
#include "screen/AnsiInterpreter.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point A, Clock::time_point B) { return std::chrono::duration<double>(B - A).count(); }

}  // namespace

void RunScreenBench() {
  using namespace torvex;
  const std::string Art = testdata::Read("ansi/b7-information.ans");
  const int Rounds = 200;

  // Baseline: the same bytes copied into a buffer, no interpretation.
  std::string Sink(Art.size(), '\0');
  auto T0 = Clock::now();
  for (int I = 0; I < Rounds; ++I) std::memcpy(Sink.data(), Art.data(), Art.size());
  auto T1 = Clock::now();
  ScreenBuffer Screen;
  AnsiInterpreter Ansi(Screen);
  auto T2 = Clock::now();
  for (int I = 0; I < Rounds; ++I) Ansi.Feed(Art);
  auto T3 = Clock::now();
  // Fed one byte at a time, as the kit writes the local console stream.
  auto T4 = Clock::now();
  for (int I = 0; I < Rounds / 10; ++I)
    for (char C : Art) Ansi.Feed(static_cast<std::uint8_t>(C));
  auto T5 = Clock::now();
  const double Bytes = static_cast<double>(Art.size()) * Rounds;
  // Passed over, as a headless screen takes what a clear follows.
  bool Passed = true;
  const std::string Picture = Art.substr(0, Art.find('\x1a'));
  auto T6 = Clock::now();
  for (int I = 0; I < Rounds; ++I) Passed = Ansi.PassOver(Picture) && Passed;
  auto T7 = Clock::now();
  std::printf("screen: ANSI driver, %zu-byte art file: %.1f MB/s in blocks, %.1f MB/s byte by byte, %.0f MB/s passed over before a clear%s (memcpy baseline %.0f MB/s)\n",
              Art.size(), Bytes / Seconds(T2, T3) / 1e6, Bytes / 10 / Seconds(T4, T5) / 1e6,
              static_cast<double>(Picture.size()) * Rounds / Seconds(T6, T7) / 1e6, Passed ? "" : " (REFUSED: fed instead)",
              Bytes / Seconds(T0, T1) / 1e6);

  // Painting: every cell changes between two screens, for each frame.
  ScreenBuffer A, B;
  for (int I = 0; I < ScreenCells; ++I) {
    A.Cells()[static_cast<std::size_t>(I)] = Cell{static_cast<std::uint8_t>(0xB0 + I % 4), static_cast<std::uint8_t>(I % 128)};
    B.Cells()[static_cast<std::size_t>(I)] = Cell{static_cast<std::uint8_t>('A' + I % 26), static_cast<std::uint8_t>((I * 7) % 128)};
  }
  host::FrameState Frame;
  host::RenderDiff(Frame, A);
  const int Frames = 2000;
  std::size_t Painted = 0;
  auto P0 = Clock::now();
  for (int I = 0; I < Frames; ++I) Painted += host::RenderDiff(Frame, I % 2 ? A : B).size();
  auto P1 = Clock::now();
  host::RenderDiff(Frame, B);
  std::size_t Unchanged = 0;
  auto Q0 = Clock::now();
  for (int I = 0; I < Frames; ++I) Unchanged += host::RenderDiff(Frame, B).size();
  auto Q1 = Clock::now();
  std::printf("screen: full changed screen: %.1f us and %zu bytes a frame; unchanged screen %.2f us, %zu bytes (baseline)\n",
              Seconds(P0, P1) / Frames * 1e6, Painted / Frames, Seconds(Q0, Q1) / Frames * 1e6, Unchanged / Frames);
}
