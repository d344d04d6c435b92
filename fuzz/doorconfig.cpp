// The door configuration file, and the foreign drop files (SFDOORS.DAT,
// CURRUSER.BBS, CALLINFO.BBS, CHAIN.TXT, DOOR32.SYS) converted to DOOR.SYS
// and read back, as the door starts.
#include <string>

#include "FuzzKit.h"
#include "app/DoorConfig.h"
#include "kit/KitState.h"
#include "session/DropFile.h"

using namespace torvex;

namespace {
const char* const ForeignNames[] = {"SFDOORS.DAT", "CURRUSER.BBS", "CALLINFO.BBS", "CHAIN.TXT"};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  fuzz::Input In(Data, Size);
  const std::uint8_t Mode = In.Byte();
  fuzz::Kit K;
  // Line 2 is always ".": an empty one means the root directory, and the
  // conversion writes DOOR.SYS there.
  if ((Mode & 0x80) == 0) {
    // A foreign drop file of any content.
    const std::string Name = (Mode & 0x10) ? std::string("DOOR32.SYS") : ForeignNames[Mode & 3];
    fuzz::WriteFile("door.cfg", "1\r\n.\r\n" + Name + "\r\n");
    std::string OnDisk = Name;
    if (Mode & 4)
      for (char& C : OnDisk) C = static_cast<char>(C >= 'A' && C <= 'Z' ? C + 32 : C);
    fuzz::WriteFile(OnDisk, In.Rest());
  } else {
    // The configuration itself: line 1 (without line ends, so that line 2
    // stays ".") and line 3 on from the input.
    std::string_view Rest = In.Rest();
    std::size_t Cut = Rest.find('\n');
    std::string Cfg;
    for (char C : Rest.substr(0, Cut))
      if (C != '\r' && C != '\n' && C != '\x1a') Cfg += C;
    Cfg += "\r\n.\r\n";
    if (Cut != std::string_view::npos) Cfg += Rest.substr(Cut + 1);
    fuzz::WriteFile("door.cfg", Cfg);
    fuzz::WriteFile("DOOR.SYS", "COM1:\r\n2400\r\n");
  }
  CommandLineArgs = {"door.cfg"};
  DebugOn = Mode & 8;  // the values read also go to QZ_Debug.Log
  fuzz::Run([] {
    ReadDoorConfig();
    if (DropConverted) WriteDoorSys();
    if (DropPath != ".") return;  // never reads outside the scratch directory
    GetDorinfo(DoorSession.NodeText.View(), DropPath.View());
  });
  return 0;
}
