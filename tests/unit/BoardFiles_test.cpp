// Drop files as today's boards write them, written here by hand from each
// board's own drop-file code (tests/data/dropfiles/SOURCES.md, "Boards of
// today", says what each line rests on): each file in the line ends and the
// spelling of its name the board uses, named on line 3 of the door
// configuration in one case or another. For each file: what the door reads
// from it, the caller's line it takes, and for a conversion the DOOR.SYS
// written, line by line; a DOOR32.SYS is read in memory and the drop
// directory stays as the board wrote it. Each file is read a second time
// with its line ends turned the other way (LF for CR LF and back).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <set>

#include "app/AppState.h"
#include "app/DoorConfig.h"
#include "common/DoorConfigFixture.h"
#include "fakes/Fakes.h"
#include "kit/Ending.h"
#include "kit/KitState.h"
#include "kit/TextHelpers.h"
#include "session/DropFile.h"
#include "session/KnownBoards.h"

namespace torvex {
namespace {

using V = std::vector<std::string>;
using K = SharedLineKind;

std::string Join(const V& Lines, const char* End) {
  std::string S;
  for (const auto& L : Lines) S += L + End;
  return S;
}

/// Lines with line N (1-based) replaced.
V WithLine(V Lines, std::size_t N, std::string Text) {
  Lines.at(N - 1) = std::move(Text);
  return Lines;
}

/// Every line end made End: CR LF and lone LFs alike.
std::string WithEnds(const std::string& Bytes, const char* End) {
  std::string Out;
  for (std::size_t I = 0; I < Bytes.size(); ++I) {
    if (Bytes[I] == '\r' && I + 1 < Bytes.size() && Bytes[I + 1] == '\n') continue;
    if (Bytes[I] == '\n') Out += End;
    else Out += Bytes[I];
  }
  return Out;
}

using testing::CrLfLines;
using testing::DoorSysOf;

struct BoardFile {
  const char* What;
  const char* OnDisk;  ///< the name as the board spells it
  const char* Line3;   ///< configuration line 3
  std::string Bytes;   ///< the file, line ends as the board writes them
  // What the door reads.
  const char* User;
  bool Local;
  int Port;  ///< COMn, when not local
  int Minutes, Security, Graphics;
  const char* Location;
  K Kind = K::None;  ///< the line handed over (DOOR32.SYS)
  int Handle = -1;
  bool StdioUnlessSocket = false;
  const char* Board = "";  ///< the known board's row, if any
  V DoorSys = {};          ///< the DOOR.SYS a conversion writes
};

// ---------------------------------------------------------------- the files

// Synchronet (src/sbbs3/xtrn_sec.cpp, xtrndat()): LF ends for a native
// door, CR LF for a DOS one; names in capitals, or lower case with the
// "Lowercase Filename" option; the caller's name is the alias unless the
// door is set to real names; node 3, a telnet caller on "COM1" (the
// board's com_port, 1 for every node).
const V SbbsDoor32Stdio = {"0", "-1", "38400", "Synchronet BBS for Linux  Version 3.22a", "5", "John Smith",
                           "Johnny", "50", "41", "1", "3"};
V SbbsDoor32Socket() {
  V L = SbbsDoor32Stdio;
  L[0] = "2", L[1] = "7";
  return L;
}
const V SbbsDoorSys = {"COM1:", "38400", "8", "3", "38400", "Y", "Y", "Y", "Y", "Johnny", "Springfield, IL",
                       "555-1212", "555-1212", "SECRET", "50", "12", "01/02/26", "2460", "41", "GR", "24", "N",
                       "ABC", "0", "12/31/26", "5", "Z", "0", "0", "0", "1024"};
const V SbbsDorinfo = {"VISTORIN TEST BBS", "SAM", "SYSOP", "COM1", "38400 BAUD,N,8,1", "0",
                       "JOHNNY", "", "SPRINGFIELD, IL", "1", "50", "41"};
const V SbbsCallinfo = {"Johnny", "6", "Springfield, IL", "50", "41", "COLOR", "SECRET", "5", "2460", "10:15",
                        "10:15 01/02/26", "", "0", "0", "0", "0", "555-1212", "01/01/26 09:00", "NOVICE", "All",
                        "01/02/26", "12", "24", "0", "0", "0", "8", "REMOTE", "COM1", "01/01/86", "38400", "FALSE",
                        "Normal Connection", "01/02/26 10:15", "3", "0"};
const V SbbsSfdoors = {"5", "Johnny", "SECRET", "Johnny", "38400", "1", "41", "36900", "/sbbs/node3/", "TRUE", "50",
                       "0", "0", "60", "36000", "0", "FALSE", "FALSE", "FALSE", "38400", "FALSE", "0", "0", "3",
                       "15", "0", "100000", "0", "0", "0", "555-1212", "Springfield, IL"};
const V SbbsChain = {"5", "JOHNNY", "JOHN SMITH", "", "40", "M", "0", "01/01/26", "80", "24", "50", "0", "0", "1",
                     "1", "2460", "/sbbs/node3/", "/sbbs/data/", "node.log", "38400", "1", "Vistorin Test BBS",
                     "Sam Sysop", "0", "0", "0", "0", "0", "0", "8N1"};

// ENiGMA½ (core/dropfile.js): CR LF ends, code page 437; DOOR.SYS of 52
// lines with 256 minutes whatever the caller has, door32.sys (lower case)
// with comm type 2, handle -1, the board's own name and 546 minutes,
// DORINFOn.DEF named after the node with the first name twice.
const V EnigmaDoorSys = {"COM1:", "57600", "8", "3", "57600", "Y", "Y", "Y", "Y", "John Smith", "Anywhere",
                         "123-456-7890", "123-456-7890", "NOPE", "30", "12", "01/02/26", "15360", "256", "GR",
                         "24", "N", "1,2,3,4,5,6,7", "1", "01/01/99", "42", "Z", "0", "0", "0", "999999",
                         "01/01/90", "X:\\MAIN\\", "X:\\GEN\\", "sysop", "johnny", "00:05", "Y", "Y", "Y", "7",
                         "256", "07/07/90", "10:15", "10:15", "9999", "0", "0", "0", "None", "0", "0"};
const V EnigmaDoor32 = {"2", "-1", "115200", "Another Fine ENiGMA\xAB BBS", "42", "John Smith", "johnny", "30",
                        "546", "1", "3"};
const V EnigmaDorinfo = {"Another Fine ENiGMA\xAB BBS", "sysop", "sysop", "COM1", "57600", "0", "johnny",
                         "johnny", "Anywhere", "2", "30", "546", "-1"};

// WWIV (bbs/dropfile.cpp): lower-case names in the node's temp directory;
// door32.sys with LF ends, comm type 0 and the caller's socket, line 9 in
// seconds; door.sys and chain.txt written with LF inside ("wd" files whose
// Write calls add no CR) and a CR LF where a line goes through WriteLine;
// door.sys line 1 "COM1" without the colon; callinfo.bbs with the port
// number alone on line 29 and ANSI on line 6.
const V WwivDoor32 = {"0", "8", "38400", "WWIV 5.9.0", "5", "John Smith", "JOHNNY", "50", "2460", "1", "3"};
const V WwivDoorSys = {"COM1", "38400", "8", "3", "38400", "Y", "N", "N", "N", "John Smith", "Springfield, IL",
                       "555-1212", "John Smith", "X", "50", "12", "01/01/26", "2460", "41", "GR", "24", "N",
                       "1,2,3", "0", "12/31/99", "5", "Y", "0", "0", "0", "0", "01/01/86", "/wwiv/data",
                       "/wwiv/gfiles", "Sam Sysop", "JOHNNY", "00:01", "Y", "N", "N", "7", "0", "01/01/26", "10:15",
                       "00:01", "99", "0", "0", "0", "", "0", "0"};
std::string WwivChain() {
  return Join({"5", "JOHNNY", "John Smith", "", "40", "M", "      0.00", "01/01/26", "80", "24", "50", "0", "0", "1",
               "1", "    2460.00", "/wwiv/gfiles", "/wwiv/data", "sysop3.log"},
              "\n") +
         "38400\r\n" +
         Join({"1", "Vistorin Test BBS", "Sam Sysop", "36000", "600", "0", "0", "0", "0", "8N1", "38400", "1", "N",
               "N", "N", "0", "0"},
              "\n");
}
std::string WwivCallinfo() {
  return Join({"John Smith", "3", " ", "50", "41", "COLOR", "X", "5", "600", "10:15", "0", "ABCD", "0", "0", "0", "0"},
              "\r\n") +
         Join({"555-1212", "01/01/26 00:01", "EXPERT", "N", "01/01/26", "12", "24", "1", "0", "0", "8N1", "REMOTE",
               "1"},
              "\n") +
         Join({"01/01/86", "38400"}, "\r\n");
}

// Mystic BBS 1.10 for Linux (mystic/bbs_doors.pas): LF ends unless the
// menu command says /DOS; door32.sys (lower case) with comm type 2 and
// handle 0, the caller being on the board's own pty; CHAIN.TXT in
// capitals with the seconds left on line 16.
const V MysticDoor32 = {"2", "0", "38400", "Mystic 1.10", "5", "John Smith", "Johnny", "50", "41", "1", "3"};
const V MysticChain = {"5", "Johnny", "John Smith", "", "40", "M", "0", "01/01/26", "80", "24", "50", "0", "0", "1",
                       "1", "2460", "/mystic/text/", "/mystic/data/", "SYSOP.3", "38400", "1",
                       "Vistorin Test BBS", "Sam Sysop", "36000", "0"};

// Magicka BBS (doors.c, write_door32sys()): CR LF ends, lower-case names
// in the node's directory, all three written for every door: door32.sys
// with comm type 2 and the caller's telnet socket, dorinfo1.def, door.sys.
const V MagickaDoor32 = {"2", "9", "38400", "Magicka 0.14", "5", "John Smith", "johnny", "20", "41", "1", "3"};
const V MagickaDorinfo = {"Vistorin Test BBS", "Sam", "Sysop", "COM1", "38400 BAUD,N,8,1", "0", "John", "Smith",
                          "Springfield", "1", "20", "41", "-1"};
const V MagickaDoorSys = {"COM1:", "38400", "8", "3", "38400", "Y", "N", "Y", "Y", "John Smith", "Springfield",
                          "00-0000-0000", "00-0000-0000", "SECRET", "20", "12", "01-01-1971", "2460", "41", "GR",
                          "25", "N", "", "", "", "5", "", "0", "0", "0", "99999", "01-01-1971", "", "",
                          "Sam Sysop", "johnny", "none", "Y", "N", "Y", "7", "0", "01-01-1971", "00:00", "00:00",
                          "32768", "0", "0", "0", "None.", "0", "0"};

const BoardFile Written[] = {
    // ------------------------------------------------ Synchronet
    {"Synchronet, Standard I/O: DOOR32.SYS comm type 0, handle -1", "DOOR32.SYS", "DOOR32.SYS",
     Join(SbbsDoor32Stdio, "\n"), "John Smith", false, 1, 41, 50, 1, "", K::Stdio, -1, false, "Synchronet"},
    {"Synchronet, Socket, lower-case names: its raw pass-through socket", "door32.sys", "Door32.Sys",
     Join(SbbsDoor32Socket(), "\n"), "John Smith", false, 1, 41, 50, 1, "", K::Raw, 7, false, "Synchronet"},
    {"Synchronet DOOR.SYS (31 lines)", "DOOR.SYS", "door.sys", Join(SbbsDoorSys, "\n"), "Johnny", false, 1, 41, 50,
     1, "Springfield, IL"},
    {"Synchronet DORINFO3.DEF of node 3, in capitals", "DORINFO3.DEF", "DORINFO3.DEF", Join(SbbsDorinfo, "\n"),
     "Johnny", false, 1, 41, 50, 1, "SPRINGFIELD, IL"},
    {"Synchronet CALLINFO.BBS: ANSI on line 6", "CALLINFO.BBS", "CALLINFO.BBS", Join(SbbsCallinfo, "\n"), "Johnny",
     false, 1, 41, 50, 1, "Springfield, IL", K::None, -1, false, "",
     DoorSysOf("COM1:", "38400", "3", "Johnny", "Springfield, IL", "50", "41", "GR")},
    {"Synchronet SFDOORS.DAT for a DOS door", "SFDOORS.DAT", "sfdoors.dat", Join(SbbsSfdoors, "\r\n"), "Johnny",
     false, 1, 41, 50, 1, "Springfield, IL", K::None, -1, false, "",
     DoorSysOf("COM1:", "38400", "3", "Johnny", "Springfield, IL", "50", "41", "GR")},
    {"Synchronet CHAIN.TXT", "chain.txt", "CHAIN.TXT", Join(SbbsChain, "\n"), "Johnny", false, 1, 41, 50, 1, "",
     K::None, -1, false, "", DoorSysOf("COM1:", "38400", "3", "JOHNNY", "", "50", "41", "GR")},
    // ------------------------------------------------ ENiGMA½
    {"ENiGMA DOOR.SYS (52 lines, 256 minutes)", "DOOR.SYS", "DOOR.SYS", Join(EnigmaDoorSys, "\r\n"), "John Smith",
     false, 1, 256, 30, 1, "Anywhere"},
    {"ENiGMA door32.sys: comm type 2, handle -1", "door32.sys", "DOOR32.SYS", Join(EnigmaDoor32, "\r\n"),
     "John Smith", false, 1, 546, 30, 1, "", K::Stdio, -1},
    {"ENiGMA DORINFO3.DEF: the first name twice", "DORINFO3.DEF", "dorinfo3.def", Join(EnigmaDorinfo, "\r\n"),
     "Johnny Johnny", false, 1, 546, 30, 1, "Anywhere"},
    // ------------------------------------------------ WWIV
    {"WWIV door32.sys: comm type 0 with its socket, seconds on line 9", "door32.sys", "DOOR32.SYS",
     Join(WwivDoor32, "\n"), "John Smith", false, 1, 41, 50, 1, "", K::Telnet, 8, true, "WWIV"},
    {"WWIV door32.sys: a sysop's 999 minutes, 59940 seconds", "door32.sys", "DOOR32.SYS",
     Join(WithLine(WwivDoor32, 9, "59940"), "\n"), "John Smith", false, 1, 999, 50, 1, "", K::Telnet, 8, true, "WWIV"},
    {"WWIV door.sys: COM1 without the colon", "door.sys", "DOOR.SYS", Join(WwivDoorSys, "\n"), "John Smith", false, 1,
     41, 50, 1, "Springfield, IL"},
    {"WWIV chain.txt, LF and CR LF in one file", "chain.txt", "chain.txt", WwivChain(), "Johnny", false, 1, 41, 50, 1,
     "", K::None, -1, false, "", DoorSysOf("COM1:", "38400", "3", "JOHNNY", "", "50", "41", "GR")},
    {"WWIV callinfo.bbs: the port number alone, ANSI on line 6", "callinfo.bbs", "CallInfo.BBS", WwivCallinfo(),
     "John Smith", false, 1, 41, 50, 1, " ", K::None, -1, false, "",
     DoorSysOf("COM1:", "38400", "3", "John Smith", " ", "50", "41", "GR")},
    // ------------------------------------------------ Mystic
    {"Mystic door32.sys: comm type 2, handle 0", "door32.sys", "door32.sys", Join(MysticDoor32, "\n"), "John Smith",
     false, 1, 41, 50, 1, "", K::Stdio, -1},
    {"Mystic CHAIN.TXT", "CHAIN.TXT", "chain.txt", Join(MysticChain, "\n"), "Johnny", false, 1, 41, 50, 1, "",
     K::None, -1, false, "", DoorSysOf("COM1:", "38400", "3", "Johnny", "", "50", "41", "GR")},
    // ------------------------------------------------ Magicka
    {"Magicka door32.sys: the caller's telnet socket", "door32.sys", "DOOR32.SYS", Join(MagickaDoor32, "\r\n"),
     "John Smith", false, 1, 41, 20, 1, "", K::Telnet, 9},
    {"Magicka dorinfo1.def", "dorinfo1.def", "DORINFO1.DEF", Join(MagickaDorinfo, "\r\n"), "John Smith", false, 1, 41,
     20, 1, "Springfield"},
    {"Magicka door.sys (52 lines)", "door.sys", "DOOR.SYS", Join(MagickaDoorSys, "\r\n"), "John Smith", false, 1, 41,
     20, 1, "Springfield"},
};

class BoardFilesTest : public testing::DoorConfigKitTest {
 protected:
  /// The configuration, the conversion and the reader as the program runs
  /// them; the exit code.
  int Start(const std::string& Config) {
    Dir->Write("door.cfg", Config);
    CommandLineArgs = {"door.cfg"};
    DoorSession.ReadExitinfo = false;  // as Vistorin sets it up
    return testing::RunAsProgram([] {
      ReadDoorConfig();
      if (DropConverted) WriteDoorSys();
      GetDorinfo(DoorSession.NodeText.View(), DropPath.View());
    });
  }
  std::set<std::string> Names(const std::string& Sub) {
    std::set<std::string> Out;
    for (const auto& E : std::filesystem::directory_iterator(Dir->Path() / Sub)) Out.insert(E.path().filename().string());
    return Out;
  }
};

TEST_F(BoardFilesTest, EachFileAsItsBoardWritesIt) {
  for (const BoardFile& F : Written) {
    const bool Lf = F.Bytes.find("\r\n") == std::string::npos;
    for (const char* End : {"", Lf ? "\r\n" : "\n"}) {
      SCOPED_TRACE(std::string(F.What) + (*End ? (End[0] == '\r' ? ", all CR LF" : ", all LF") : ", as written"));
      Fresh();
      const std::string Bytes = *End ? WithEnds(F.Bytes, End) : F.Bytes;
      Dir->Write(std::string("node3/") + F.OnDisk, Bytes);
      ASSERT_EQ(Start("3\nnode3\n" + std::string(F.Line3) + "\n"), 0);
      const auto& S = DoorSession;
      EXPECT_EQ(S.UserName, F.User);
      EXPECT_EQ(S.LocalMode, F.Local);
      if (!F.Local) {
        EXPECT_EQ(S.ComPort + 1, F.Port);
      }
      EXPECT_EQ(S.TimeLeft, F.Minutes);
      EXPECT_EQ(S.SecurityLevel, F.Security);
      EXPECT_EQ(S.GraphicsMode, F.Graphics);
      EXPECT_EQ(S.UserLocation, F.Location);
      EXPECT_EQ(SharedLine.Kind, F.Kind);
      if (F.Kind != K::None && F.Kind != K::Stdio) {
        EXPECT_EQ(SharedLine.Handle, F.Handle);
      }
      EXPECT_EQ(SharedLine.StdioUnlessSocket, F.StdioUnlessSocket);
      const bool Door32 = UpperCase(F.Line3) == "DOOR32.SYS";
      if (Door32) {
        EXPECT_EQ(AppState.Door32Board ? AppState.Door32Board->Name : "", std::string_view(F.Board));
      }
      // The board's file as it was; a DOOR.SYS beside it only from one of
      // the four conversions, and that one as written line by line.
      EXPECT_EQ(Dir->Read(std::string("node3/") + F.OnDisk), Bytes);
      std::set<std::string> Want = {F.OnDisk};
      if (!F.DoorSys.empty()) {
        Want.insert("DOOR.SYS");
        EXPECT_EQ(CrLfLines(Dir->Read("node3/DOOR.SYS")), F.DoorSys);
      }
      EXPECT_EQ(Names("node3"), Want);
    }
  }
}

TEST_F(BoardFilesTest, TheConvertedDoorSysIsTheOneRead) {
  // Another caller's door.sys beside the board's SFDOORS.DAT, and a DOOR.SYS
  // an earlier conversion left: the reader reads what this one wrote.
  V Other = SbbsDoorSys;
  Other[9] = "Someone Else";
  Other[18] = "1";
  Dir->Write("node3/door.sys", Join(Other, "\n"));
  Dir->Write("node3/DOOR.SYS", Join(Other, "\n"));
  Dir->Write("node3/SFDOORS.DAT", Join(SbbsSfdoors, "\r\n"));
  ASSERT_EQ(Start("3\nnode3\nSFDOORS.DAT\n"), 0);
  EXPECT_EQ(DoorSession.UserName, "Johnny");
  EXPECT_EQ(DoorSession.TimeLeft, 41);
  EXPECT_EQ(DropFileRead.Name, "node3/DOOR.SYS");
  EXPECT_EQ(CrLfLines(Dir->Read("node3/DOOR.SYS")),
            DoorSysOf("COM1:", "38400", "3", "Johnny", "Springfield, IL", "50", "41", "GR"));
  EXPECT_EQ(Dir->Read("node3/door.sys"), Join(Other, "\n"));
}

TEST_F(BoardFilesTest, AnEmptyDirectoryLineIsTheCurrentDirectory) {
  // For the conversion and the reader alike (never the root directory).
  Dir->Write("SFDOORS.DAT", Join(SbbsSfdoors, "\n"));
  ASSERT_EQ(Start("3\n\nSFDOORS.DAT\n"), 0);
  EXPECT_EQ(DoorSession.UserName, "Johnny");
  EXPECT_EQ(CrLfLines(Dir->Read("DOOR.SYS")).size(), 31u);
  Fresh();
  Dir->Write("door32.sys", Join(MysticDoor32, "\n"));
  ASSERT_EQ(Start("3\n\nDOOR32.SYS\n"), 0);
  EXPECT_EQ(DoorSession.UserName, "John Smith");
  EXPECT_FALSE(Dir->Has("DOOR.SYS"));
}

TEST_F(BoardFilesTest, AByteOrderMarkIsNoPartOfTheFirstLine) {
  // Editors write one at the start of a configuration file, some drop-file
  // writers too.
  const std::string Bom = "\xEF\xBB\xBF";
  Dir->Write("node3/DOOR.SYS", Bom + Join(SbbsDoorSys, "\r\n"));
  ASSERT_EQ(Start(Bom + "3\r\nnode3\r\nDOOR.SYS\r\n"), 0);
  EXPECT_EQ(DoorSession.NodeText, "3");
  EXPECT_EQ(DoorSession.UserName, "Johnny");
  EXPECT_FALSE(DoorSession.LocalMode);
  EXPECT_EQ(DropFileRead.Layout, "GAP/PCBoard");
  // Only at the very start, and only those three bytes.
  Fresh();
  Dir->Write("node3/DOOR.SYS", Join(SbbsDoorSys, "\r\n"));
  ASSERT_EQ(Start("\xEF\xBB" "3\r\nnode3\r\nDOOR.SYS\r\n"), 0);
  EXPECT_EQ(DoorSession.NodeText, "\xEF\xBB");
  Fresh();
  Dir->Write("node3/door32.sys", Bom + Join(EnigmaDoor32, "\r\n"));
  ASSERT_EQ(Start("3\r\nnode3\r\nDOOR32.SYS\r\n"), 0);
  EXPECT_EQ(SharedLine.Kind, K::Stdio);
  EXPECT_EQ(SharedLine.CommType, 2);
}

TEST_F(BoardFilesTest, DorinfoPortLines) {
  // RBBS: the modem's port, or 0 for the console; "COM1" today, the bare
  // number in older files; ports beyond COM4 as the first four.
  struct Case {
    const char* Line4;
    bool Local;
    int Port;
  } Cases[] = {{"COM1", false, 1}, {"COM0", true, 0}, {"0", true, 0}, {"1", false, 1}, {"2", false, 2},
               {"COM12", false, 12}, {"12", false, 12}, {"COM2:", false, 2}, {"123", true, 0},
               {"COM100", true, 0}, {"", true, 0}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Line4);
    Fresh();
    V L = MagickaDorinfo;
    L[3] = C.Line4;
    Dir->Write("node3/DORINFO1.DEF", Join(L, "\r\n"));
    ASSERT_EQ(Start("3\nnode3\nDORINFO1.DEF\n"), 0);
    EXPECT_EQ(DoorSession.LocalMode, C.Local);
    if (!C.Local) {
      EXPECT_EQ(DoorSession.ComPort + 1, C.Port);
    }
  }
}

TEST(KnownBoardsTest, RowsByWhatLine4Says) {
  struct Case {
    const char* Line4;
    const char* Board;
  } Cases[] = {
      {"Synchronet BBS for Linux  Version 3.22a", "Synchronet"},
      {"Synchronet BBS for Win32  Version 3.19b", "Synchronet"},
      {"  synchronet bbs for FreeBSD  version 3.20 ", "Synchronet"},
      {"Synchronet BBS for Linux", ""},        // no version: a sysop's board name
      {"Synchronet fans' board", ""},
      {"WWIV 5.9.0", "WWIV"},
      {"WWIV 5.7.2.3456\t", "WWIV"},
      {"WWIV Nostalgia Board", ""},           // ENiGMA writes the board's own name here
      {"WWIV", ""},
      {"Mystic 1.10", ""},
      {"Magicka 0.14", ""},
      {"Another Fine ENiGMA\xAB BBS", ""},
      {"", ""},
  };
  for (const Case& C : Cases) {
    const KnownBoard* B = FindKnownBoard(C.Line4);
    EXPECT_EQ(B ? B->Name : std::string_view(), std::string_view(C.Board)) << "'" << C.Line4 << "'";
  }
  // Every row names the fact it rests on and the rules it keeps.
  for (const KnownBoard& B : KnownBoards()) {
    EXPECT_FALSE(B.Fact.empty()) << B.Name;
    EXPECT_FALSE(B.Rules.empty()) << B.Name;
    EXPECT_TRUE(B.RawSocket || B.MinutesInSeconds) << B.Name << " keeps no rule of its own";
  }
}

}  // namespace
}  // namespace torvex
