// DORINFOn.DEF of any content, with or without an EXITINFO.BBS of any
// content and size beside it.
#include "FuzzKit.h"
#include "kit/KitState.h"
#include "session/DropFile.h"

using namespace torvex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  fuzz::Input In(Data, Size);
  const std::uint8_t Flags = In.Byte();
  fuzz::Kit K;
  DoorSession.UseDorinfo1 = (Flags & 1) == 0;
  DebugOn = Flags & 8;  // the values read also go to QZ_Debug.Log
  DoorSession.ReadExitinfo = (Flags & 2) != 0;
  const char* Node = DoorSession.UseDorinfo1 ? "1" : "3";
  const std::string Name = DoorSession.UseDorinfo1 ? "DORINFO1.DEF" : "dorinfo3.def";
  if (DoorSession.ReadExitinfo) {
    // Two bytes give the length of the DORINFO part; EXITINFO.BBS is the rest.
    std::size_t Len = In.Byte();
    Len = Len << 8 | In.Byte();
    fuzz::WriteFile(Name, In.Take(Len));
    fuzz::WriteFile((Flags & 4) ? "exitinfo.bbs" : "EXITINFO.BBS", In.Rest());
  } else {
    fuzz::WriteFile(Name, In.Rest());
  }
  fuzz::Run([&] { GetDorinfo(Node, ""); });
  return 0;
}
