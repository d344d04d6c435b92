#include "session/DropFile.h"

#include <array>
#include <limits>
#include <memory>
#include <vector>

#include "console/StatusLines.h"
#include "console/SysopWindow.h"
#include "kit/DebugLog.h"
#include "kit/DosFile.h"
#include "kit/Ending.h"
#include "kit/KitState.h"
#include "kit/Text.h"
#include "kit/TextHelpers.h"
#include "session/CheckDirectory.h"
#include "session/ExitInfo.h"
#include "session/ExitInfoRecords.h"
#include "session/MultiNode.h"

namespace torvex {

namespace {

std::uint16_t AsWord(std::int32_t V) {
  if (V < 0) return 0;
  if (V > 0xFFFF) return 0xFFFF;
  return static_cast<std::uint16_t>(V);
}

bool Holds(std::string_view Line, std::string_view Part) { return Line.find(Part) != std::string_view::npos; }

/// Port line of a GAP/PCBoard DOOR.SYS ("COM1:") or a DORINFOn.DEF ("COM1"):
/// the first of COM0..COM4 found anywhere in the line decides; none leaves
/// the port as it was.
void TakePort(std::string_view Line, std::string_view Suffix) {
  for (int Port = 0; Port <= 4; ++Port) {
    std::string Want = "COM" + std::to_string(Port) + std::string(Suffix);
    if (!Holds(Line, Want)) continue;
    if (Port == 0) {
      DoorSession.LocalMode = true;
    } else {
      DoorSession.LocalMode = false;
      DoorSession.ComPort = static_cast<std::uint8_t>(Port - 1);
    }
    return;
  }
}

/// "COM" and one digit, with or without a colon after it.
bool IsBarePort(std::string_view Line) {
  if (Line.size() == 5 && Line[4] == ':') Line.remove_suffix(1);
  return Line.size() == 4 && Line.starts_with("COM") && Line[3] >= '0' && Line[3] <= '9';
}

/// Reads lines 1..Count of an open drop file into Lines[1..Count].
template <std::size_t N>
void ReadLines(TextReader& File, std::array<std::string, N>& Lines, std::size_t From, std::size_t To) {
  for (std::size_t I = From; I <= To; ++I) CheckIo(File.ReadLine(Lines[I]));
}

void ReadDoorSys(std::string Path) {
  auto& S = DoorSession;
  std::string Name = "door.sys";
  if (!Path.empty()) {
    Path = CheckDirectory(Path);
    Name = Cut255(Path + "door.sys");
    WriteDebugLog("Looking for " + Name);
  }
  DropFileRead = {Name, ""};
  if (!FileExists(Name)) {
    WriteDebugLog("Could not find " + Name);
    EndProgram(9);
  }

  TextReader File;
  CheckIo(File.Open(Name, LineRule::DosOrLf));
  std::array<std::string, 22> L;  // L[1] is line 1
  ReadLines(File, L, 1, 1);
  // Line 1 "COM1:" has its colon in fifth place: the GAP/PCBoard layout.
  // Some boards write the port without the colon ("COM1", "COM0"); a line
  // of just that is the port too, not a caller's name. A RemoteAccess
  // DOOR.SYS starts with the caller's name instead.
  bool BarePort = IsBarePort(TrimTrailing(L[1]));
  bool Gap = (L[1].size() >= 5 && L[1][4] == ':') || BarePort;
  WriteDebugLog(Gap ? "Door.Sys is a GAP/PCBoard Style" : "Door.Sys is RemoteAccess Style");
  DropFileRead.Layout = Gap ? "GAP/PCBoard" : "RemoteAccess";
  ReadLines(File, L, 2, Gap ? 21 : 6);

  S.BbsName = "BBS";
  S.SysopFirstName = "Sysop";
  S.SysopLastName = "";
  S.SysopName = "Sysop";

  if (Gap) {
    TakePort(L[1], BarePort ? "" : ":");
    S.BaudText = L[5] + " BAUD,N,8,1";
    S.UserName = ProperCase(L[10]);
    S.UserLocation = L[11];
    S.SecurityLevel = AsWord(DropFileNumber(L[15]));
    S.TimeLeft = SaturateInt16(DropFileNumber(L[19]));
    // Line 20: "GR" for ANSI; "G" and an empty line count as well.
    S.GraphicsMode = std::string_view("GR").starts_with(L[20]) ? 1 : 0;
  } else {
    S.UserName = ProperCase(L[1]);
    // The port number is taken as it stands; 0 is a local session.
    S.ComPort = static_cast<std::uint8_t>(DropFileNumber(L[2]) & 0xFF);
    S.LocalMode = S.ComPort == 0;
    S.BaudText = L[3] + " BAUD,N,8,1";
    S.TimeLeft = SaturateInt16(DropFileNumber(L[4]));
    S.GraphicsMode = (L[5] == "G" || L[5].empty()) ? 1 : 0;
    S.UserLocation = "Unknown";
    S.SecurityLevel = 0;
  }

  std::string_view User = S.UserName.View();
  std::size_t Space = User.find(' ');
  if (Space == std::string_view::npos) {
    S.UserFirstName = User;
    S.UserLastName = User;
  } else {
    S.UserFirstName = User.substr(0, Space);
    S.UserLastName = User.substr(Space);
  }

  CheckIo(File.Close());
  WriteDebugLog("Succesfully read Door.Sys");
}

void ReadExitinfoRecord(const std::string& Name) {
  auto& S = DoorSession;
  WriteDebugLog("Searching for " + Name);
  if (!FileExists(Name)) {
    WriteDebugLog("Could not find " + Name);
    EndProgram(5);
  }
  // Older forms are turned into the 1.xx record first; the board gets its
  // own form back at exit.
  if (FileSizeOf(Name) == 476) ConvertRa004Exitinfo(Name);
  if (FileSizeOf(Name) == 644) ConvertQbbsExitinfo(Name);

  WriteDebugLog("Reading EXITINFO.BBS");
  std::unique_ptr<FileHandle> File;
  CheckIo(Os.Files->Open(Name, OpenMode::Read, File));
  std::array<std::uint8_t, Ra1ExitInfoSize> Record{};
  const std::size_t Have = ReadFullOrEnd(*File, Record);
  if (Have < Record.size()) {
    File->Close();
    RunError(100);  // shorter than one record: read past the end
  }
  CheckIo(File->Close());
  S.ExitInfo = Record;

  for (std::size_t K = 0; K < 4; ++K) S.UserFlags[K] = FlagText(Record[ExitInfoFlagsOffset + K]);
  std::uint16_t Lines = static_cast<std::uint16_t>(Record[ExitInfoScreenLengthOffset] |
                                                   (Record[ExitInfoScreenLengthOffset + 1] << 8));
  if (Lines > 0) S.ScreenLength = static_cast<std::uint8_t>(Lines & 0xFF);
}

void ReadDorinfoDef(std::string_view Node, std::string Path) {
  auto& S = DoorSession;
  S.BbsRa1xx = true;
  std::string DorName = S.UseDorinfo1 ? "dorinfo1.def" : "dorinfo" + std::string(Node) + ".def";
  std::string ExitName = "exitinfo.bbs";
  S.ExitPath = "";
  if (!Path.empty()) {
    Path = CheckDirectory(Path);
    S.ExitPath = Path;
    DorName = Cut255(S.ExitPath.Str() + DorName);
    ExitName = Cut255(S.ExitPath.Str() + "exitinfo.bbs");
  }
  S.ExitinfoFile = ExitName;
  // The name the configuration gives comes first; dorinfo1.def only when
  // that one is missing (a drop directory shared by nodes may hold another
  // node's dorinfo1.def, not to be read for this caller while this node's
  // own file is there).
  std::string Named = S.DorinfoName.empty() ? std::string() : Cut255(S.ExitPath.Str() + S.DorinfoName.Str());
  bool FoundNamed = false;
  if (!Named.empty() && Named != DorName) {
    WriteDebugLog("Searching For " + Named);
    FoundNamed = FileExists(Named);
    if (FoundNamed) DorName = Named;
    else WriteDebugLog("Could not find " + Named);
  }
  DropFileRead = {FoundNamed ? DorName : Named.empty() ? DorName : Named + " or " + DorName, ""};
  if (!FoundNamed) {
    WriteDebugLog("Searching For " + DorName);
    if (!FileExists(DorName)) {
      WriteDebugLog("Could not find " + DorName);
      EndProgram(4);
    }
  }

  TextReader File;
  CheckIo(File.Open(DorName, LineRule::DosOrLf));
  WriteDebugLog("Reading Dorinfo");
  DropFileRead = {DorName, "DORINFO"};
  std::array<std::string, 13> L;  // L[1] is line 1
  ReadLines(File, L, 1, 12);
  CheckIo(File.Close());
  for (std::size_t I = 1; I <= 12; ++I) L[I] = TrimLeading(TrimTrailing(L[I]));

  if (S.ReadExitinfo) ReadExitinfoRecord(S.ExitinfoFile.Str());

  S.BbsName = UpperCase(L[1]);
  S.SysopFirstName = L[2];
  S.SysopLastName = L[3];
  S.SysopName = ProperCase(L[3].empty() ? L[2] : L[2] + " " + L[3]);
  TakePort(L[4], "");
  S.BaudText = L[5];
  S.UserFirstName = L[7];
  S.UserLastName = L[8];
  S.UserName = ProperCase(L[8].empty() ? L[7] : L[7] + " " + L[8]);
  S.UserLocation = L[9];
  S.GraphicsMode = L[10] == "0" ? 0 : 1;
  S.SecurityLevel = AsWord(DropFileNumber(L[11]));
  S.TimeLeft = SaturateInt16(DropFileNumber(L[12]));
}

}  // namespace

void GetDorinfo(std::string_view NodeArg, std::string_view PathArg) {
  auto& S = DoorSession;
  Text<2> Node = NodeArg;
  Text<255> Path = PathArg;
  if (S.UseDoorSys) ReadDoorSys(Path.Str());
  else ReadDorinfoDef(Node.View(), Path.Str());
  // Where the caller is is known now: the sysop's screen can be chosen
  // before the warnings and the window that follow are shown.
  if (PortChosenHook) PortChosenHook();

  if (StatusLineOn) RefreshStatus();
  AssignOnlineMessageName();
  WriteDebugLog("GetDorinfo completed successfully!");
  if (S.SysopWindowAtStart && S.ReadExitinfo) ShowSysopWindow();
  FillStatusPages();
}

}  // namespace torvex
