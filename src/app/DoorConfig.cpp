#include "app/DoorConfig.h"

#include <array>
#include <limits>

#include "app/AppExit.h"
#include "kit/DebugLog.h"
#include "kit/DosFile.h"
#include "kit/Ending.h"
#include "kit/KitState.h"
#include "kit/KitWiring.h"
#include "kit/Services.h"
#include "kit/TextHelpers.h"
#include "session/DropFile.h"
#include "session/KnownBoards.h"

namespace torvex {

namespace {

// The foreign drop file and the DOOR.SYS made from it stay open from the
// conversion until WriteDoorSys.
TextReader ForeignFile;
TextWriter DoorSysFile;

enum class Foreign { SfDoors, CurrUser, CallInfo, Chain, Door32 };

/// The lines of a foreign drop file that the DOOR.SYS values come from
/// (1 is the first line; 0, none): the caller's name and location as they
/// stand, the numbers without the blanks around them, the port as "COMn:",
/// and ANSI when the graphics line reads Ansi. FromLines has the rules that
/// go beyond a line (CALLINFO.BBS's port and colour, CHAIN.TXT's local
/// logon and seconds); DOOR32.SYS is read by rules of its own (FromDoor32).
struct ConversionLines {
  std::size_t Name, Security, Location, Port, Baud, Minutes, Graphics;
  const char* Ansi;
};

/// A foreign drop file's lines as read, L[1] the first (36 the most any
/// kind is read to).
using ForeignLines = std::array<std::string, 37>;

struct ForeignKind {
  const char* Name;
  Foreign Kind;
  std::size_t LastLine;  // lines read, the rest of the file is left
  ConversionLines Lines;
};

constexpr std::array<ForeignKind, 5> ForeignKinds{{
    // Lines: {name, security, location, port, speed, minutes, graphics, its ANSI text}.
    {"SFDOORS.DAT", Foreign::SfDoors, 32, {2, 11, 32, 6, 5, 7, 10, "TRUE"}},
    {"CURRUSER.BBS", Foreign::CurrUser, 14, {1, 2, 5, 6, 7, 13, 14, "ANSI"}},
    {"CALLINFO.BBS", Foreign::CallInfo, 36, {1, 4, 3, 29, 31, 5, 32, "TRUE"}},
    {"CHAIN.TXT", Foreign::Chain, 23, {2, 11, 0, 21, 20, 16, 14, "1"}},
    {"DOOR32.SYS", Foreign::Door32, 11, {}},
}};

/// DOOR32.SYS lines 1 and 2: the comm type (0 local, 1 serial, 2 telnet)
/// and the handle the board lets the door inherit; -1 or 0 when it shares
/// none and the caller is on standard input and output. Board is the known
/// board line 4 names, if any. The caller is always remote on COM1 (the
/// port line for DOOR.SYS): comm type 0 is what boards on Linux write for a
/// caller they relay through a pty (Synchronet, handle -1) or hand over as
/// a socket (WWIV, the socket on line 2), never a sign of the sysop at the
/// keyboard on its own.
std::string Door32Line(std::string_view Type, std::string_view Handle, const KnownBoard* Board) {
  const std::string Comm = TrimBlanks(Type);
  const std::int32_t Fd = DropFileNumber(Handle);
  WriteDebugLog("Door32.Sys comm type " + Comm + ", handle " + std::to_string(Fd) +
                (Board ? ", written by " + std::string(Board->Name) : std::string()));
  SharedLineRecord Line;
  Line.CommType = AllDigits(Comm) && Comm.size() < 5 ? std::stoi(Comm) : -1;
  // A socket carries telnet unless the board's row says it does the telnet itself.
  const bool Raw = Board && Board->RawSocket;
  const SharedLineKind Socket = Raw ? SharedLineKind::Raw : SharedLineKind::Telnet;
  if (Raw) Line.Board = Board->Name;
  if (Comm == "0") {
    // The handle, when it is a socket the door was given; else the caller
    // is on standard input and output.
    Line.Kind = Fd <= 2 ? SharedLineKind::Stdio : Socket;
    Line.Handle = Fd;
    Line.StdioUnlessSocket = Fd > 2;
  } else if (Fd <= 0 && (Comm == "1" || Comm == "2")) {
    Line.Kind = SharedLineKind::Stdio;
  } else if (Comm == "1" || Comm == "2") {
    Line.Kind = Comm == "1" ? SharedLineKind::Serial : Socket;
    Line.Handle = Fd;
  }
  // Any other comm type is a remote caller whose line the environment
  // names (standard input and output when it names none).
  SharedLine = Line;
  return "COM1:";
}

bool IsDorinfoName(std::string_view Name) {
  // DORINFO1.DEF to DORINFO9.DEF and DORINFOX.DEF; DORINFO0.DEF is not one.
  if (Name.size() != 12 || !Name.starts_with("DORINFO") || !Name.ends_with(".DEF")) return false;
  char N = Name[7];
  return (N >= '1' && N <= '9') || N == 'X';
}

std::string LowerDorinfo(std::string Name) {
  for (char& C : Name)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  return Name;
}

void ShowSharingError() {
  AppWrite("File Sharing error occured while accessing file \"");
  AppWrite(CfgFileName.View());
  AppWriteLine("\",");
  AppWrite("or file may not be found. ");
}

/// DOOR32.SYS's values, read by its own rules: the line shared with the
/// door, the board line 4 names, minutes that board may give in seconds.
/// There is how many lines the file had.
void FromDoor32(const ForeignLines& L, std::size_t There) {
  const KnownBoard* Board = FindKnownBoard(L[4]);
  AppState.Door32Line4 = L[4];
  AppState.Door32Board = Board;
  AppState.Door32Node = TrimBlanks(L[11]);
  AppState.Door32Lines = There;
  // The real name, or the alias when the board leaves it empty.
  ConvName = TrimBlanks(L[6]).empty() ? L[7] : L[6];
  ConvSecurity = TrimBlanks(L[8]);
  ConvLocation = "";
  ConvPort = Door32Line(L[1], L[2], Board);
  ConvBaud = TrimBlanks(L[3]);
  const std::int32_t Left = DropFileNumber(L[9]);
  ConvMinutes = std::to_string(SaturateInt16(Board && Board->MinutesInSeconds ? Left / 60 : Left));
  // Line 10: 0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP, 4 the most the terminal has.
  ConvGraphics = DropFileNumber(L[10]) >= 1 ? "GR" : "NG";
}

/// The values of the other kinds, from the lines their row names.
void FromLines(const ForeignKind& Kind, const ForeignLines& L) {
  // Number lines go into DOOR.SYS without the blanks around them.
  const ConversionLines& C = Kind.Lines;
  ConvName = L[C.Name];
  ConvSecurity = TrimBlanks(L[C.Security]);
  ConvLocation = L[C.Location];
  ConvPort = "COM" + TrimBlanks(L[C.Port]) + ":";
  ConvBaud = TrimBlanks(L[C.Baud]);
  ConvMinutes = TrimBlanks(L[C.Minutes]);
  ConvGraphics = L[C.Graphics] == C.Ansi ? "GR" : "NG";
  if (Kind.Kind == Foreign::CallInfo) {
    // The line reads "COM2"; a board that writes the bare number gets the
    // letters added, or "1:" would read as a RemoteAccess DOOR.SYS.
    const std::string Port = TrimBlanks(L[C.Port]);
    if (!AllDigits(Port)) ConvPort = Port + ":";
    // Boards say ANSI on line 6, "COLOR" (or "MONO"): Synchronet, WWIV
    // and Maximus write it so. Line 32 "TRUE" is kept for the others.
    if (EqualNoCase(TrimBlanks(L[6]), "COLOR")) ConvGraphics = "GR";
  } else if (Kind.Kind == Foreign::Chain) {
    // Line 15 "0": the caller is at the board's keyboard, a local session.
    if (TrimBlanks(L[15]) == "0") ConvPort = "COM0:";
    // A local logon writes "KB" in place of the speed.
    if (L[C.Baud].find("KB") != std::string::npos) ConvBaud = "0";
    ConvMinutes = ChainMinutes(L[C.Minutes]);
  }
}

// The run-time error that follows says only "File not found": the sysop,
// whose configuration may name the wrong directory, is also told which file
// was looked for and where (standard error and the debug log).
void ReportUnopened(std::string_view Name, int Err) {
  std::string Dir = DropPath.Str();
  if (Dir.empty() && Os.Files->GetCurrentDir(Dir) != 0) Dir.assign(1, '.');
  const std::string Line = "Cannot open drop file \"" + std::string(Name) + "\" in " + Dir + ": " +
                           ErrorWords(static_cast<std::int16_t>(Err)) + " (error " + std::to_string(Err) +
                           "); line 2 of the configuration file must be the directory the board writes it into, "
                           "line 3 its name";
  WriteDebugLog(Line);
  if (SysopNotice) SysopNotice(Line);
}

void Convert(const ForeignKind& Kind) {
  AppState.ConvertedFrom = ConversionFileName(Kind.Name);
  const int Err = ForeignFile.Open(ConversionFileName(Kind.Name), LineRule::DosOrLf);
  if (Err != 0) ReportUnopened(Kind.Name, Err);
  CheckIo(Err);
  // DOOR32.SYS is read in memory: the drop directory is left as the board
  // wrote it, and a DOOR.SYS the board wrote beside it stays the board's.
  if (Kind.Kind != Foreign::Door32) {
    CheckIo(DoorSysFile.Create(ConversionFileName("DOOR.SYS")));
    // The reader reads back exactly this file.
    DoorSession.DoorSysFile = ConversionFileName("DOOR.SYS");
  }
  ForeignLines L;  // L[1] is line 1
  std::size_t There = 0;
  for (std::size_t I = 1; I <= Kind.LastLine; ++I) {
    if (!ForeignFile.Eof()) ++There;
    CheckIo(ForeignFile.ReadLine(L[I]));
  }

  if (Kind.Kind == Foreign::Door32) FromDoor32(L, There);
  else FromLines(Kind, L);
  DropConverted = true;
}

}  // namespace

std::string ConversionFileName(std::string_view Name) {
  // An empty directory line is the door's current directory, as for the reader.
  if (DropPath.empty()) return std::string(Name);
  return DropPath.Str() + DirSep + std::string(Name);
}

std::string ChainMinutes(std::string_view Seconds) {
  // Boards pad this line differently ("   2259.58", "    3600.00", "3600",
  // "3600 "), so no fixed-width cut: the blanks around it go, then the fraction.
  std::string S = TrimBlanks(Seconds);
  std::size_t Point = S.find('.');
  if (Point != std::string::npos) S.resize(Point);
  std::int32_t Value = DropFileNumber(S);
  // Divided before the minutes are held in 16 bits: 59940 seconds (a
  // sysop's 999 minutes) are 999 minutes, not the 546 of 32767 seconds.
  return std::to_string(SaturateInt16(Value / 60));
}

void OpenRetryCheck(int OpenError) {
  if (OpenError != 0) ++OpenTries;
  else OpenDone = true;
  if (OpenTries > 50 && !OpenDone) {
    ShowSharingError();
    EndProgram(0);
  }
}

void ReadDoorConfig() {
  if (CommandLineArgs.empty()) EndProgram(10);
  CfgFileName = CommandLineArgs.front();
  OpenDone = false;
  OpenTries = 0;

  TextReader Cfg;
  do {
    OpenRetryCheck(Cfg.Open(CfgFileName.View(), LineRule::DosOrLf));
  } while (!OpenDone);

  std::array<std::string, 4> L;  // L[1] is line 1
  AppState.ConfigLines.clear();
  for (std::size_t I = 1; I <= 3; ++I) {
    bool There = !Cfg.Eof();
    CheckIo(Cfg.ReadLine(L[I]));
    if (There) AppState.ConfigLines.push_back(L[I]);
  }
  CheckIo(Cfg.Close());

  std::string Kind = UpperCase(L[3]);
  const ForeignKind* ToConvert = nullptr;
  bool Known = false;
  bool DoorSys = false;
  if (Kind == "DOOR.SYS") {
    Known = DoorSys = true;
  } else if (IsDorinfoName(Kind)) {
    Known = true;
    // A board names the file after its node; dorinfo1.def is the fallback.
    DoorSession.DorinfoName = LowerDorinfo(Kind);
  } else {
    for (const auto& F : ForeignKinds)
      if (Kind == F.Name) {
        Known = DoorSys = true;
        ToConvert = &F;
      }
  }
  if (!Known) return;  // the kit's defaults stay
  AppState.ConfigDropKnown = true;

  DoorSession.UseDoorSys = DoorSys;
  DoorSession.NodeText = L[1];  // the first two characters
  DoorSession.NodeDigits = L[1];
  DropPath = L[2];
  if (ToConvert) Convert(*ToConvert);
}

void WriteDoorSys() {
  // DOOR32.SYS: the lines go to the reader in memory, no file is written.
  const bool InMemory = !DoorSysFile.IsOpen();
  std::vector<std::string> Made;
  auto Line = [&](std::string_view Text) {
    if (InMemory) Made.emplace_back(Text);
    else CheckIo(DoorSysFile.WriteLine(Text));
  };
  auto Spaces = [&](int Count) {
    for (int I = 0; I < Count; ++I) Line(" ");
  };
  Line(ConvPort.View());              // 1 port, "COM1:"
  Line(ConvBaud.View());              // 2 caller's speed
  Line("8");                          // 3 data bits
  Line(DoorSession.NodeText.View());  // 4 node
  Line(ConvBaud.View());              // 5 speed, as the reader takes it
  Spaces(4);                          // 6-9
  Line(ConvName.View());              // 10 caller's name
  Line(ConvLocation.View());          // 11 location
  Spaces(3);                          // 12-14
  Line(ConvSecurity.View());          // 15 security level
  Spaces(3);                          // 16-18
  Line(ConvMinutes.View());           // 19 minutes left
  Line(ConvGraphics.View());          // 20 GR or NG
  Spaces(11);                         // 21-31
  CheckIo(ForeignFile.Close());
  if (InMemory) {
    DoorSession.DoorSysLines = std::move(Made);
    DoorSession.DoorSysFrom = AppState.ConvertedFrom;
    return;
  }
  CheckIo(DoorSysFile.Close());
}

void ResetDoorConfig() {
  ForeignFile.Close();
  DoorSysFile.Close();
  AppState = AppStateRecord{};
}

}  // namespace torvex
