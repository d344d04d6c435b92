// DOOR.SYS of any content (the short and the long layout alike) read into
// the session.
#include "FuzzKit.h"
#include "kit/KitState.h"
#include "session/DropFile.h"

using namespace torvex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  fuzz::Input In(Data, Size);
  const std::uint8_t Flags = In.Byte();
  fuzz::Kit K;
  fuzz::WriteFile((Flags & 1) ? "door.sys" : "DOOR.SYS", In.Rest());
  DoorSession.UseDoorSys = true;
  DebugOn = Flags & 8;  // the values read also go to QZ_Debug.Log
  const char* Path = (Flags & 2) ? "./" : (Flags & 4) ? "." : "";
  fuzz::Run([&] { GetDorinfo("1", Path); });
  return 0;
}
