#include "session/DropFile.h"

#include <array>
#include <limits>
#include <memory>
#include <vector>

#include "console/StatusLines.h"
#include "console/SysopWindow.h"
#include "kit/DebugLog.h"
#include "kit/DosError.h"
#include "kit/DosFile.h"
#include "kit/Ending.h"
#include "kit/KitState.h"
#include "kit/KitWiring.h"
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

/// The port a port line names: "COM" and one or two digits (COM0 to COM99)
/// where it first stands in the line; -1 when the line names none.
int PortIn(std::string_view Line) {
  for (std::size_t At = Line.find("COM"); At != std::string_view::npos; At = Line.find("COM", At + 1)) {
    std::size_t I = At + 3;
    int Number = 0;
    std::size_t Digits = 0;
    while (I < Line.size() && Line[I] >= '0' && Line[I] <= '9' && Digits < 3) {
      Number = Number * 10 + (Line[I++] - '0');
      ++Digits;
    }
    if (Digits >= 1 && Digits <= 2) return Number;
  }
  return -1;
}

/// Port line of a GAP/PCBoard DOOR.SYS ("COM1:") or a DORINFOn.DEF ("COM1"):
/// COM0 is a local session, COM1 to COM99 a caller on that port (a board
/// with more than four lines names them all so); a line naming none leaves
/// the port as it was.
void TakePort(std::string_view Line) {
  const int Port = PortIn(Line);
  if (Port < 0) return;
  DoorSession.LocalMode = Port == 0;
  if (Port > 0) DoorSession.ComPort = static_cast<std::uint8_t>(Port - 1);
}

/// "COM" and one or two digits, with or without a colon after it.
bool IsBarePort(std::string_view Line) {
  if (!Line.empty() && Line.back() == ':') Line.remove_suffix(1);
  return Line.size() >= 4 && Line.size() <= 5 && Line.starts_with("COM") && AllDigits(Line.substr(3));
}

/// Reads lines From..To of an open drop file into Lines[From..To]; returns
/// how many of them the file has (the others read as empty).
template <std::size_t N>
std::size_t ReadLines(TextReader& File, std::array<std::string, N>& Lines, std::size_t From, std::size_t To) {
  std::size_t There = 0;
  for (std::size_t I = From; I <= To; ++I) {
    if (!File.Eof()) ++There;
    CheckIo(File.ReadLine(Lines[I]));
  }
  return There;
}

void ReadDoorSys(std::string Path) {
  auto& S = DoorSession;
  // A DOOR.SYS made in memory (from a DOOR32.SYS, left as the board wrote
  // it) is read in place of any file; one a conversion wrote is read by the
  // very name it was created with, not another spelling beside it (a stale
  // door.sys of another caller's).
  const bool InMemory = !S.DoorSysLines.empty();
  std::string Name = "door.sys";
  if (!Path.empty()) {
    Path = CheckDirectory(Path);
    Name = Cut255(Path + "door.sys");
  }
  if (!S.DoorSysFile.empty()) Name = S.DoorSysFile.Str();
  if (InMemory) Name = S.DoorSysFrom;
  if (!Path.empty() || !S.DoorSysFile.empty()) WriteDebugLog("Looking for " + Name);
  DropFileRead = {Name, ""};
  if (!InMemory && !FileExists(Name)) {
    WriteDebugLog("Could not find " + Name);
    EndProgram(9);
  }

  TextReader File;
  std::array<std::string, 22> L;  // L[1] is line 1
  std::size_t There = 0;
  auto Read = [&](std::size_t From, std::size_t To) {
    if (!InMemory) {
      There += ReadLines(File, L, From, To);
      return;
    }
    for (std::size_t I = From; I <= To; ++I) {
      const bool Is = I <= S.DoorSysLines.size();
      L[I] = Is ? S.DoorSysLines[I - 1] : std::string();
      There += Is;
    }
  };
  if (!InMemory) CheckIo(File.Open(Name, LineRule::DosOrLf));
  Read(1, 1);
  // Line 1 "COM1:" has its colon in fifth place: the GAP/PCBoard layout.
  // Some boards write the port without the colon ("COM1", "COM0"), and a
  // board with more lines names them up to COM99 ("COM12:"); a line of
  // just that is the port too, not a caller's name. A RemoteAccess
  // DOOR.SYS starts with the caller's name instead.
  bool Gap = (L[1].size() >= 5 && L[1][4] == ':') || IsBarePort(TrimTrailing(L[1]));
  WriteDebugLog(Gap ? "Door.Sys is a GAP/PCBoard Style" : "Door.Sys is RemoteAccess Style");
  DropFileRead.Layout = InMemory ? "DOOR32.SYS" : Gap ? "GAP/PCBoard" : "RemoteAccess";
  Read(2, Gap ? 21 : 6);
  if (!InMemory) {
    DropFileRead.Lines = There;
    DropFileRead.LayoutLines = Gap ? 20 : 5;  // the last line a value comes from
    if (Gap) {
      DropFileRead.Node = L[4];
      DropFileRead.NodeFrom = "DOOR.SYS line 4";
    }
  }

  S.BbsName = "BBS";
  S.SysopFirstName = "Sysop";
  S.SysopLastName = "";
  S.SysopName = "Sysop";

  if (Gap) {
    TakePort(L[1]);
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

  if (!InMemory) CheckIo(File.Close());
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
    RunError(IoReadError);  // shorter than one record: read past the end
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
  // Boards write DORINFO1.DEF on every node; another digit is the node's own.
  const std::string Base = UpperCase(DorName.substr(DorName.find_last_of(DirSep) + 1));
  if (Base.size() == 12 && Base[7] >= '2' && Base[7] <= '9') {
    DropFileRead.Node = Base.substr(7, 1);
    DropFileRead.NodeFrom = "the name " + DorName.substr(DorName.find_last_of(DirSep) + 1);
  }
  std::array<std::string, 13> L;  // L[1] is line 1
  ReadLines(File, L, 1, 12);
  CheckIo(File.Close());
  for (std::size_t I = 1; I <= 12; ++I) L[I] = TrimLeading(TrimTrailing(L[I]));

  if (S.ReadExitinfo) ReadExitinfoRecord(S.ExitinfoFile.Str());

  S.BbsName = UpperCase(L[1]);
  S.SysopFirstName = L[2];
  S.SysopLastName = L[3];
  S.SysopName = ProperCase(L[3].empty() ? L[2] : L[2] + " " + L[3]);
  // Line 4 as RBBS defined it: the modem's port, or 0 for the console;
  // boards write "COM1", older ones the bare number.
  if (AllDigits(L[4]) && L[4].size() <= 2) TakePort("COM" + L[4]);
  else TakePort(L[4]);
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
