// kitcheck: a small door a sysop runs to check a board's set-up for doors
// built on the kit. Unlike Vistorin it leaves the kit's switchable features
// on: EXITINFO.BBS is read (and converted from the RemoteAccess 0.04 or
// QuickBBS 2.75 form and back at the end), the sysop window shows, USERON.BBS
// and the on-line message file are looked up, and a RAXIT semaphore for this
// node ends the door with exit code 8. It shows the caller what the kit
// learned and waits for Enter (exit code 0).
//
// Usage: kitcheck CONFIG, where CONFIG is the door configuration file of
// three lines: the node, the drop-file directory, and DORINFO1.DEF or DOOR.SYS.
#include <string>

#include "host/DoorHost.h"
#include "kit/DosFile.h"
#include "kit/Ending.h"
#include "run/RunProgram.h"
#include "run/KitStartup.h"
#include "kit/KitState.h"
#include "kit/TextHelpers.h"
#include "link/FossilPort.h"
#include "link/KeyInput.h"
#include "link/TextOutput.h"

#include "session/DropFile.h"

namespace {

using namespace torvex;

struct CheckConfig {
  std::string Node, DropPath, DropKind;
};

CheckConfig ReadCheckConfig(std::string_view Name) {
  CheckConfig C;
  TextReader R;
  if (Name.empty() || R.Open(Name) != 0) {
    LocalWriteLine(0, 12, 0, "kitcheck: cannot read the configuration file \"" + std::string(Name) + "\"");
    EndProgram(10);
  }
  CheckIo(R.ReadLine(C.Node));
  CheckIo(R.ReadLine(C.DropPath));
  CheckIo(R.ReadLine(C.DropKind));
  CheckIo(R.Close());
  C.DropKind = UpperCase(C.DropKind);
  return C;
}

void ShowValue(std::string_view Label, std::string_view Value) {
  DoorWrite(0, 14, 0, PadRight(Label, 14));
  DoorWriteLine(0, 15, 0, Value);
}

std::string BoardType() {
  std::string T;
  if (DoorSession.BbsRa004) T = "RemoteAccess V0.04";
  if (DoorSession.BbsRa1xx) T = "RemoteAccess V1.0x";
  if (DoorSession.BbsRa110) T = "RemoteAccess V1.10";
  if (DoorSession.BbsQbbs275) T = "QuickBBS V2.75";
  return T.empty() ? "other" : T;
}

void KitCheck(std::string_view ConfigName) {
  KitStartup();
  ProgramName = "KITCHECK";
  // The features Vistorin turns off stay on here.
  DoorSession.ReadExitinfo = true;
  DoorSession.MultiNode = true;
  DoorSession.RaxitCheck = true;
  DoorSession.MessageCheck = true;

  CheckConfig C = ReadCheckConfig(ConfigName);
  if (C.DropKind == "DOOR.SYS") DoorSession.UseDoorSys = true;
  else if (C.DropKind.rfind("DORINFO", 0) == 0) DoorSession.UseDoorSys = false;
  else {
    LocalWriteLine(0, 12, 0, "kitcheck: line 3 names neither DORINFO1.DEF nor DOOR.SYS");
    EndProgram(10);
  }
  DoorSession.NodeText = C.Node;
  DoorSession.NodeDigits = C.Node;
  GetDorinfo(DoorSession.NodeText, C.DropPath);

  if (!FossilStart()) {
    LocalWriteLine(0, 15, 0, "\x07WARNING!  Fossil not detected!");
    EndProgram(0);
  }
  ClearScreen();
  DoorWriteLine(0, 11, 0, "Door kit check");
  ShowValue("Caller:", DoorSession.UserName);
  ShowValue("Location:", DoorSession.UserLocation);
  ShowValue("Board:", DoorSession.BbsName + " (" + BoardType() + ")");
  ShowValue("Connection:", DoorSession.BaudText);
  ShowValue("Security:", std::to_string(DoorSession.SecurityLevel));
  ShowValue("Time left:", std::to_string(DoorSession.TimeLeft) + " minutes");
  ShowValue("Flags:", DoorSession.UserFlags[0] + " " + DoorSession.UserFlags[1] + " " +
                          DoorSession.UserFlags[2] + " " + DoorSession.UserFlags[3]);
  ShowValue("Screen:", std::to_string(DoorSession.ScreenLength) + " lines");
  ShowValue("Messages:", DoorSession.OnlineMessageName);
  DoorWrite(0, 14, 0, "Press [ENTER] to end the check.");
  // The session clock runs inside WaitKey: time limit, carrier, RAXIT.
  while (WaitKey() != '\r') {
  }
  NewLine();
  EndProgram(0);
}

}  // namespace

int main(int Argc, char** Argv) {
  torvex::host::DoorHost Host;
  std::string Config = Argc > 1 ? Argv[1] : "";
  int Code = torvex::RunProgram([&] { KitCheck(Config); });
  Host.Finish();
  return Code;
}
