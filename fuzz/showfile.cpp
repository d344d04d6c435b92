// A screen file of any content shown to the caller and the local screen,
// with or without the caller typing while it is shown.
#include <string>

#include "FuzzKit.h"
#include "kit/KitState.h"
#include "link/ShowFile.h"

using namespace torvex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  fuzz::Input In(Data, Size);
  const std::uint8_t Flags = In.Byte();
  fuzz::Kit K;
  K.Keys.EndWhenDry = false;
  DoorSession.LocalMode = Flags & 1;
  DoorSession.GraphicsMode = (Flags & 2) ? 0 : 1;
  StatusLineOn = Flags & 4;
  SnoopOn = (Flags & 8) == 0;
  OutputBuffered = Flags & 16;
  // The caller may type while the file is shown: a length, then the keys.
  AbortKeysOn = Flags & 32;
  if (Flags & 64) K.Port.Type(std::string(In.Take(In.Byte() & 15)));
  // A wait for a key that never comes ends with the session's time.
  DoorSession.TimeLeft = 2;
  fuzz::WriteFile("pic.ans", In.Rest());
  fuzz::Run([] { ShowFile("pic.ans"); });
  return 0;
}
