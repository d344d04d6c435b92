// The door configuration file, its dispatch on the drop-file name, and the
// conversion of foreign drop files into a DOOR.SYS the reader takes.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

#include "app/DoorConfig.h"
#include "common/DoorConfigFixture.h"
#include "common/TestData.h"
#include "fakes/Fakes.h"
#include "kit/Ending.h"
#include "kit/KitState.h"
#include "kit/KitWiring.h"
#include "kit/TextHelpers.h"
#include "session/DropFile.h"

namespace torvex {
namespace {

using Lines = std::map<int, std::string>;
using V = std::vector<std::string>;

/// A file whose lines are empty except the ones given.
std::string FileOf(const Lines& L, int Count, const char* End = "\r\n") {
  std::string S;
  for (int I = 1; I <= Count; ++I) {
    auto It = L.find(I);
    S += (It == L.end() ? std::string() : It->second) + End;
  }
  return S;
}

using testing::CrLfLines;
using testing::DoorSysOf;

class DoorConfigTest : public testing::DoorConfigKitTest {
 protected:
  /// Writes door.cfg, runs ReadDoorConfig (and WriteDoorSys after a
  /// conversion) as the program would; the exit code.
  int Configure(const std::string& Cfg) {
    Dir->Write("door.cfg", Cfg);
    CommandLineArgs = {"door.cfg"};
    return testing::RunAsProgram([] {
      ReadDoorConfig();
      if (DropConverted) WriteDoorSys();
    });
  }
};

TEST_F(DoorConfigTest, NoArgumentEndsWith10) {
  EXPECT_EQ(testing::RunAsProgram([] { ReadDoorConfig(); }), 10);
}

TEST_F(DoorConfigTest, AMissingFileIsTriedFiftyOneTimesThenEndsWith0) {
  CommandLineArgs = {"nothere.cfg"};
  EXPECT_EQ(testing::RunAsProgram([] { ReadDoorConfig(); }), 0);
  EXPECT_EQ(OpenTries, 51);
  EXPECT_FALSE(OpenDone);
  EXPECT_EQ(CfgFileName, "nothere.cfg");
}

TEST_F(DoorConfigTest, OpenRetryCheckCountsFailuresUntilTheFiftyFirst) {
  int Code = testing::RunAsProgram([] {
    for (int I = 0; I < 50; ++I) OpenRetryCheck(5);
    EXPECT_EQ(OpenTries, 50);
    OpenRetryCheck(0);  // opened at the 51st attempt: no ending
    EXPECT_TRUE(OpenDone);
    EndProgram(42);
  });
  EXPECT_EQ(Code, 42);
}

TEST_F(DoorConfigTest, DispatchOnTheDropFileName) {
  struct Case {
    const char* Name;
    std::string Cfg;
    bool Known;
    bool UseDoorSys;
    const char* Node;
  };
  const Case Cases[] = {
      {"DOOR.SYS", "3\r\n/bbs/node3\r\nDOOR.SYS\r\n", true, true, "3"},
      {"lower case", "3\r\n/bbs/node3\r\ndoor.sys\r\n", true, true, "3"},
      {"mixed case, LF ends", "3\n/bbs/node3\nDoor.Sys\n", true, true, "3"},
      {"trailing space matches nothing", "3\r\n/bbs/node3\r\nDOOR.SYS \r\n", false, false, ""},
      {"DORINFO1.DEF", "12\r\n/bbs/node3\r\nDORINFO1.DEF\r\n", true, false, "12"},
      {"dorinfo9.def", "12\r\n/bbs/node3\r\ndorinfo9.def\r\n", true, false, "12"},
      {"DORINFOX.DEF", "12\r\n/bbs/node3\r\nDORINFOX.DEF\r\n", true, false, "12"},
      {"dorinfox.def is upper-cased first", "12\r\n/bbs/node3\r\ndorinfox.def\r\n", true, false, "12"},
      {"DORINFO0.DEF is not one", "12\r\n/bbs/node3\r\nDORINFO0.DEF\r\n", false, false, ""},
      {"DORINFO10.DEF is not one", "12\r\n/bbs/node3\r\nDORINFO10.DEF\r\n", false, false, ""},
      {"node 123 keeps two characters", "123\r\n/bbs/node3\r\nDOOR.SYS\r\n", true, true, "12"},
      {"no third line", "3\r\n/bbs/node3\r\n", false, false, ""},
      {"empty file", "", false, false, ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Fresh();
    EXPECT_EQ(Configure(C.Cfg), 0);
    EXPECT_EQ(DoorSession.UseDoorSys, C.UseDoorSys);
    EXPECT_FALSE(DropConverted);
    if (C.Known) {
      EXPECT_EQ(DoorSession.NodeText, C.Node);
      EXPECT_EQ(DoorSession.NodeDigits, C.Node);
      EXPECT_EQ(DropPath, "/bbs/node3");
    } else {
      EXPECT_EQ(DoorSession.NodeText, "1");
      EXPECT_EQ(DoorSession.NodeDigits, "01");
      EXPECT_EQ(DropPath, "");
    }
  }
}

TEST_F(DoorConfigTest, ConversionFilesLieInTheDropDirectory) {
  DropPath = "bbs/node1";
  EXPECT_EQ(ConversionFileName("SFDOORS.DAT"), "bbs/node1/SFDOORS.DAT");
  // An empty line 2 means the door's current directory, as for the reader.
  DropPath = "";
  EXPECT_EQ(ConversionFileName("SFDOORS.DAT"), "SFDOORS.DAT");
  EXPECT_EQ(ConversionFileName("DOOR.SYS"), "DOOR.SYS");
}

TEST_F(DoorConfigTest, ChainTxtSecondsBecomeMinutes) {
  struct Case { const char* Seconds; const char* Minutes; };
  const Case Cases[] = {
      {"   3600", "60"}, {"3600.50", "60"}, {"59", "0"}, {"abc", "0"}, {"1799", "29"},
      {"   2259.58", "37"},     // padded with a two-digit fraction
      {"    3600.00", "60"},    // a longer pad must not cut the digits
      {"1800.0", "30"}, {"600.5", "10"}, {".5", "0"}, {"", "0"},
      {"3600 ", "60"},          // blanks after the digits are no part of the number
      {"3600.00\t", "60"},
      {"40000", "666"},         // more seconds than 16 bits hold: minutes still right
      {"59940", "999"},
      {"99999999999", "32767"},  // the minutes beyond 16 bits: the largest value, not a negative time
      {"-120", "-2"},
  };
  for (const auto& C : Cases) EXPECT_EQ(ChainMinutes(C.Seconds), C.Minutes) << "'" << C.Seconds << "'";
}

TEST_F(DoorConfigTest, EachConversionWritesDoorSys) {
  struct Case {
    const char* Label;
    const char* Name;  // as configuration line 3 names it
    const char* OnDisk;
    std::string Foreign;
    V Want;
  };
  const Case Cases[] = {
      {"SFDOORS.DAT", "SFDOORS.DAT", "SFDOORS.DAT",
       FileOf({{2, "JOHN SMITH"}, {5, "2400"}, {6, "2"}, {7, "45"}, {10, "TRUE"}, {11, "50"}, {32, "Springfield"}}, 32),
       DoorSysOf("COM2:", "2400", "7", "JOHN SMITH", "Springfield", "50", "45", "GR")},
      {"lower case on disk, LF, exact TRUE", "sfdoors.dat", "sfdoors.dat",
       FileOf({{2, "JOHN SMITH"}, {5, "0"}, {6, "0"}, {10, "true"}}, 39, "\n"),
       DoorSysOf("COM0:", "0", "7", "JOHN SMITH", "", "", "", "NG")},
      {"CURRUSER.BBS", "CURRUSER.BBS", "CURRUSER.BBS",
       FileOf({{1, "JANE DOE"}, {2, "20"}, {5, "Shelbyville"}, {6, "1"}, {7, "9600"}, {13, "30"}, {14, "ANSI"}}, 14),
       DoorSysOf("COM1:", "9600", "7", "JANE DOE", "Shelbyville", "20", "30", "GR")},
      {"CURRUSER.BBS without ANSI", "CurrUser.bbs", "curruser.bbs",
       FileOf({{1, "JANE DOE"}, {14, "IBM"}}, 14, "\n"),
       DoorSysOf("COM:", "", "7", "JANE DOE", "", "", "", "NG")},
      {"CALLINFO.BBS", "CALLINFO.BBS", "CALLINFO.BBS",
       FileOf({{1, "BOB"}, {3, "Capital City"}, {4, "10"}, {5, "60"}, {29, "COM3"}, {31, "38400"}, {32, "TRUE"}}, 36),
       DoorSysOf("COM3:", "38400", "7", "BOB", "Capital City", "10", "60", "GR")},
      {"CHAIN.TXT", "CHAIN.TXT", "CHAIN.TXT",
       FileOf({{2, "ALIAS"}, {11, "90"}, {14, "1"}, {16, "    3600.00"}, {20, "14400"}, {21, "2"}}, 30),
       DoorSysOf("COM2:", "14400", "7", "ALIAS", "", "90", "60", "GR")},
      {"CHAIN.TXT, local logon", "chain.txt", "chain.txt",
       FileOf({{2, "ALIAS"}, {14, "0"}, {16, "59"}, {20, "KB"}, {21, "0"}}, 23, "\n"),
       DoorSysOf("COM0:", "0", "7", "ALIAS", "", "", "0", "NG")},
      {"a foreign file shorter than its table", "CALLINFO.BBS", "CALLINFO.BBS", "BOB\r\n",
       DoorSysOf(":", "", "7", "BOB", "", "", "", "NG")},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Label);
    Fresh();
    Dir->Write(std::string("bbs/") + C.OnDisk, C.Foreign);
    ASSERT_EQ(Configure("7\r\nbbs\r\n" + std::string(C.Name) + "\r\n"), 0);
    EXPECT_TRUE(DropConverted);
    EXPECT_TRUE(DoorSession.UseDoorSys);
    EXPECT_EQ(CrLfLines(Dir->Read("bbs/DOOR.SYS")), C.Want);
  }
}

TEST_F(DoorConfigTest, TodaysBoardsFilesConvertAndReadBack) {
  // Files as boards of today write them: DOOR32.SYS (the lower-case name
  // boards on Linux use), a CALLINFO.BBS with a bare port number, a
  // CHAIN.TXT of a caller at the board's keyboard. The DOOR.SYS written,
  // line by line, then what the reader takes from it.
  struct Case {
    const char* Label;
    const char* Name;  // as configuration line 3 names it
    const char* OnDisk;
    std::string Foreign;
    V Want;
    SharedLineKind Kind;  // the line handed to the program's entry
    int Handle;
    const char* User;
    bool Local;
    int Minutes, Security, Graphics;
  };
  const auto Door32 = [](const Lines& L, const char* End) { return FileOf(L, 11, End); };
  const Lines Telnet = {{1, "2"}, {2, "5"}, {3, "38400"}, {4, "Board 1.0"}, {5, "12"}, {6, "John Smith"},
                        {7, "Sysop"}, {8, "30"}, {9, "61"}, {10, "1"}, {11, "4"}};
  auto With = [](Lines L, const Lines& Over) {
    for (const auto& [N, T] : Over) L[N] = T;
    return L;
  };
  const Case Cases[] = {
      {"DOOR32.SYS, telnet socket 5", "DOOR32.SYS", "DOOR32.SYS", Door32(Telnet, "\r\n"),
       DoorSysOf("COM1:", "38400", "7", "John Smith", "", "30", "61", "GR"), SharedLineKind::Telnet, 5,
       "John Smith", false, 61, 30, 1},
      {"door32.sys, LF, serial line, no real name", "door32.sys", "door32.sys",
       Door32(With(Telnet, {{1, "1"}, {2, "7"}, {6, ""}, {10, "0"}}), "\n"),
       DoorSysOf("COM1:", "38400", "7", "Sysop", "", "30", "61", "NG"), SharedLineKind::Serial, 7, "Sysop", false,
       61, 30, 0},
      {"handle -1: the caller on stdio", "Door32.Sys", "door32.sys", Door32(With(Telnet, {{2, "-1"}}), "\n"),
       DoorSysOf("COM1:", "38400", "7", "John Smith", "", "30", "61", "GR"), SharedLineKind::Stdio, -1,
       "John Smith", false, 61, 30, 1},
      {"handle 0: the caller on stdio", "DOOR32.SYS", "DOOR32.SYS", Door32(With(Telnet, {{1, "1"}, {2, "0"}}), "\r\n"),
       DoorSysOf("COM1:", "38400", "7", "John Smith", "", "30", "61", "GR"), SharedLineKind::Stdio, -1,
       "John Smith", false, 61, 30, 1},
      // Comm type 0 is no local session: Synchronet writes it with -1 for a
      // caller on a pty, WWIV with the caller's socket.
      {"comm type 0, handle -1: the caller on stdio", "DOOR32.SYS", "DOOR32.SYS",
       Door32(With(Telnet, {{1, "0"}, {2, "-1"}, {3, "0"}, {10, "4"}}), "\r\n"),
       DoorSysOf("COM1:", "0", "7", "John Smith", "", "30", "61", "GR"), SharedLineKind::Stdio, -1, "John Smith",
       false, 61, 30, 1},
      {"comm type 0, handle 2: a standard stream, not a socket: the caller on stdio", "DOOR32.SYS", "DOOR32.SYS",
       Door32(With(Telnet, {{1, "0"}, {2, "2"}}), "\r\n"),
       DoorSysOf("COM1:", "38400", "7", "John Smith", "", "30", "61", "GR"), SharedLineKind::Stdio, 2, "John Smith",
       false, 61, 30, 1},
      {"comm type 0 with a socket: that socket, if the door was given it", "DOOR32.SYS", "DOOR32.SYS",
       Door32(With(Telnet, {{1, "0"}}), "\r\n"), DoorSysOf("COM1:", "38400", "7", "John Smith", "", "30", "61", "GR"),
       SharedLineKind::Telnet, 5, "John Smith", false, 61, 30, 1},
      {"RIP and AVATAR are ANSI too", "DOOR32.SYS", "DOOR32.SYS", Door32(With(Telnet, {{10, "3"}}), "\r\n"),
       DoorSysOf("COM1:", "38400", "7", "John Smith", "", "30", "61", "GR"), SharedLineKind::Telnet, 5,
       "John Smith", false, 61, 30, 1},
      {"a comm type it does not know: the line the environment names", "DOOR32.SYS", "DOOR32.SYS",
       Door32(With(Telnet, {{1, "5"}}), "\r\n"), DoorSysOf("COM1:", "38400", "7", "John Smith", "", "30", "61", "GR"),
       SharedLineKind::None, -1, "John Smith", false, 61, 30, 1},
      {"CALLINFO.BBS with a bare port number", "callinfo.bbs", "callinfo.bbs",
       FileOf({{1, "BOB JONES"}, {3, "Capital City"}, {4, "10"}, {5, "60"}, {28, "REMOTE"}, {29, "1"}, {31, "38400"},
               {32, "TRUE"}}, 36, "\n"),
       DoorSysOf("COM1:", "38400", "7", "BOB JONES", "Capital City", "10", "60", "GR"), SharedLineKind::None, -1,
       "Bob Jones", false, 60, 10, 1},
      {"CHAIN.TXT of a local logon", "CHAIN.TXT", "CHAIN.TXT",
       FileOf({{2, "ALIAS"}, {11, "90"}, {14, "1"}, {15, "0"}, {16, "    3600.00"}, {20, "38400"}, {21, "1"}}, 30),
       DoorSysOf("COM0:", "38400", "7", "ALIAS", "", "90", "60", "GR"), SharedLineKind::None, -1, "Alias", true, 60,
       90, 1},
      {"CHAIN.TXT of a remote caller", "chain.txt", "chain.txt",
       FileOf({{2, "ALIAS"}, {11, "90"}, {14, "0"}, {15, "1"}, {16, "600"}, {20, "38400"}, {21, "1"}}, 30, "\n"),
       DoorSysOf("COM1:", "38400", "7", "ALIAS", "", "90", "10", "NG"), SharedLineKind::None, -1, "Alias", false, 10,
       90, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Label);
    Fresh();
    Dir->Write(std::string("bbs/") + C.OnDisk, C.Foreign);
    ASSERT_EQ(Configure("7\r\nbbs\r\n" + std::string(C.Name) + "\r\n"), 0);
    EXPECT_TRUE(DropConverted);
    // DOOR32.SYS is read in memory; the others leave a DOOR.SYS for the board.
    if (UpperCase(C.Name) == "DOOR32.SYS") {
      EXPECT_FALSE(Dir->Has("bbs/DOOR.SYS"));
      EXPECT_EQ(DoorSession.DoorSysLines, C.Want);
    } else {
      EXPECT_EQ(CrLfLines(Dir->Read("bbs/DOOR.SYS")), C.Want);
    }
    EXPECT_EQ(SharedLine.Kind, C.Kind);
    EXPECT_EQ(SharedLine.Handle, C.Handle);
    ASSERT_EQ(testing::RunAsProgram([] { GetDorinfo(DoorSession.NodeText.View(), DropPath.View()); }), 0);
    EXPECT_EQ(DoorSession.UserName, C.User);
    EXPECT_EQ(DoorSession.LocalMode, C.Local);
    if (!C.Local) {
      EXPECT_EQ(DoorSession.ComPort, 0);
    }
    EXPECT_EQ(DoorSession.TimeLeft, C.Minutes);
    EXPECT_EQ(DoorSession.SecurityLevel, C.Security);
    EXPECT_EQ(DoorSession.GraphicsMode, C.Graphics);
    EXPECT_EQ(DoorSession.UserLocation, C.Want[10]);
  }
}

TEST_F(DoorConfigTest, ADorinfoNameIsKeptForTheReader) {
  for (const char* Name : {"DORINFO3.DEF", "dorinfo3.def", "DorInfoX.def"}) {
    SCOPED_TRACE(Name);
    Fresh();
    ASSERT_EQ(Configure("3\nbbs\n" + std::string(Name) + "\n"), 0);
    std::string Want = Name;
    for (char& Ch : Want) Ch = static_cast<char>(std::tolower(static_cast<unsigned char>(Ch)));
    EXPECT_EQ(DoorSession.DorinfoName, Want.c_str());
  }
  Fresh();
  ASSERT_EQ(Configure("3\nbbs\nDOOR.SYS\n"), 0);
  EXPECT_EQ(DoorSession.DorinfoName, "");
}

TEST_F(DoorConfigTest, ConvertedDoorSysReadsBackAsGapStyle) {
  Dir->Write("bbs/SFDOORS.DAT",
             FileOf({{2, "JOHN SMITH"}, {5, "2400"}, {6, "2"}, {7, "45"}, {10, "TRUE"}, {11, "50"}, {32, "Springfield"}},
                    32, "\n"));
  ASSERT_EQ(Configure("2\nbbs\nSFDOORS.DAT\n"), 0);
  DebugOn = true;
  ASSERT_EQ(testing::RunAsProgram([] { GetDorinfo(DoorSession.NodeText.View(), DropPath.View()); }), 0);
  EXPECT_EQ(DoorSession.UserName, "John Smith");
  EXPECT_EQ(DoorSession.ComPort, 1);
  EXPECT_FALSE(DoorSession.LocalMode);
  EXPECT_EQ(DoorSession.BaudText, "2400 BAUD,N,8,1");
  EXPECT_EQ(DoorSession.UserLocation, "Springfield");
  EXPECT_EQ(DoorSession.SecurityLevel, 50);
  EXPECT_EQ(DoorSession.TimeLeft, 45);
  EXPECT_EQ(DoorSession.GraphicsMode, 1);
  EXPECT_NE(Dir->Read("QZ_Debug.Log").find("Door.Sys is a GAP/PCBoard Style"), std::string::npos);
}

TEST_F(DoorConfigTest, RealChainTxt) {
  // WWIV 4.x, LF line ends, seconds as "   2259.58", ANSI on, 2400 baud on COM1.
  const std::string Chain = testdata::Read("dropfiles/wwiv-dominion-1991/CHAIN.TXT");
  Dir->Write("wwiv/CHAIN.TXT", Chain);
  ASSERT_EQ(Configure("1\nwwiv\nCHAIN.TXT\n"), 0);
  EXPECT_EQ(CrLfLines(Dir->Read("wwiv/DOOR.SYS")),
            DoorSysOf("COM1:", "2400", "1", "ANTONIN ARTAUD", "", "90", "37", "GR"));
  // The board's own file is left as it was.
  EXPECT_EQ(Dir->Read("wwiv/CHAIN.TXT"), Chain);
}

TEST_F(DoorConfigTest, ConversionReplacesTheBoardsDoorSys) {
  // A stale door.sys in lower case is replaced, not joined by a second file.
  Dir->Write("bbs/door.sys", std::string(5000, 'x'));
  Dir->Write("bbs/CURRUSER.BBS", FileOf({{1, "JANE DOE"}, {6, "1"}}, 14));
  ASSERT_EQ(Configure("1\r\nbbs\r\nCURRUSER.BBS\r\n"), 0);
  EXPECT_FALSE(Dir->Has("bbs/DOOR.SYS"));
  EXPECT_EQ(CrLfLines(Dir->Read("bbs/door.sys")).size(), 31u);
}

TEST_F(DoorConfigTest, AMissingForeignFileIsARunTimeError) {
  Dir->Write("bbs/other.txt", "x");
  bool Pending = false;
  ExitHook = [&] { Pending = ExitState.ErrorPending; };
  EXPECT_EQ(Configure("1\r\nbbs\r\nSFDOORS.DAT\r\n"), 2);
  EXPECT_TRUE(Pending);
  // Nothing was written in its place.
  EXPECT_FALSE(Dir->Has("bbs/DOOR.SYS"));
  EXPECT_FALSE(DropConverted);
}

}  // namespace
}  // namespace torvex
