// A screen file of any content shown to the caller and the local screen,
// with or without the caller typing while it is shown; or shown once at
// full speed and once at a modem's pace (two readers of the file, two ways
// out), where the caller and the sysop must see the same either way.
#include <string>

#include "FuzzKit.h"
#include "kit/KitState.h"
#include "link/Playback.h"
#include "link/ShowFile.h"

using namespace torvex;

namespace {

struct Shown {
  std::string Caller;
  ScreenBuffer Screen;
};

// The settings the flags' low five bits give, in a fresh kit.
void Settings(fuzz::Kit& K, std::uint8_t Flags) {
  K.Keys.EndWhenDry = false;
  DoorSession.LocalMode = Flags & 1;
  DoorSession.GraphicsMode = (Flags & 2) ? 0 : 1;
  StatusLineOn = Flags & 4;
  SnoopOn = (Flags & 8) == 0;
  OutputBuffered = Flags & 16;
}

// The file shown at Bps (0: full speed) in a fresh kit.
Shown ShowAt(std::uint8_t Flags, std::string_view File, std::uint32_t Bps) {
  fuzz::Kit K;
  Settings(K, Flags);
  DoorSession.TimeLeft = 60;
  PaceBps = Bps;
  fuzz::WriteFile("pic.ans", File);
  fuzz::Run([] { ShowFile("pic.ans"); });
  return {K.Port.Sent, K.Screen.Buffer()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  fuzz::Input In(Data, Size);
  const std::uint8_t Flags = In.Byte();
  if (Flags & 128) {
    // No keys: the pace changes when the bytes go, never which. The status
    // rows show the clock, which the pace moves on.
    const Shown Full = ShowAt(Flags, In.Rest(), 0);
    const Shown Paced = ShowAt(Flags, In.Rest(), Playback::MaxBps);
    if (Full.Caller != Paced.Caller) fuzz::Fail("the caller got other bytes at a modem's pace");
    const int Rows = (Flags & 4) ? ScreenRows - 2 : ScreenRows;
    for (int Row = 1; Row <= Rows; ++Row)
      for (int Col = 1; Col <= ScreenColumns; ++Col)
        if (!(Full.Screen.At(Col, Row) == Paced.Screen.At(Col, Row)))
          fuzz::Fail("the sysop saw another screen at a modem's pace");
    return 0;
  }
  fuzz::Kit K;
  Settings(K, Flags);
  // The caller may type while the file is shown: a length, then the keys.
  AbortKeysOn = Flags & 32;
  if (Flags & 64) K.Port.Type(std::string(In.Take(In.Byte() & 15)));
  // A wait for a key that never comes ends with the session's time.
  DoorSession.TimeLeft = 2;
  fuzz::WriteFile("pic.ans", In.Rest());
  fuzz::Run([] { ShowFile("pic.ans"); });
  return 0;
}
