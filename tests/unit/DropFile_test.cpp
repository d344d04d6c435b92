// The drop-file reader: both DOOR.SYS layouts, DORINFO1.DEF with and
// without EXITINFO.BBS, its endings, and real files written by boards.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "common/TestData.h"
#include "fakes/FakeDevices.h"
#include "fakes/Fakes.h"
#include "kit/DosFile.h"
#include "kit/Ending.h"
#include "kit/KitState.h"
#include "kit/KitWiring.h"
#include "kit/TextHelpers.h"
#include "session/DropFile.h"
#include "session/ExitInfoRecords.h"

namespace torvex {
namespace {

using Lines = std::map<int, std::string>;  // line number to text; the rest empty

std::string Join(const std::vector<std::string>& L, const char* End) {
  std::string S;
  for (const auto& Line : L) S += Line + End;
  return S;
}

/// A file of Count lines: Base with the lines of Over replaced.
std::string DropText(std::vector<std::string> Base, const Lines& Over, const char* End) {
  for (const auto& [N, Text] : Over) {
    if (Base.size() < static_cast<std::size_t>(N)) Base.resize(static_cast<std::size_t>(N));
    Base[static_cast<std::size_t>(N - 1)] = Text;
  }
  return Join(Base, End);
}

// A GAP/PCBoard DOOR.SYS as a conversion writes it, with a few lines filled.
const std::vector<std::string> GapBase = {
    "COM2:", "2400", "8", "1", "2400", " ", " ", " ", " ", "JOHN SMITH", "Springfield, IL",
    " ", " ", " ", "50", " ", " ", " ", "45", "GR", " ", " ", " ", " ", " ", " ", " ", " ", " ", " ", " "};
const std::vector<std::string> RaBase = {"JANE DOE", "1", "9600", "30", "G", "x"};
const std::vector<std::string> DorinfoBase = {
    "My Board", "joe", "sysop", "COM1", "2400 BAUD,N,8,1", "0",
    "JOHN", "SMITH", "Springfield, IL", "1", "50", "45"};

const char* const Ends[] = {"\r\n", "\n"};

std::string Corpus(const std::string& Name) {
  return testdata::Read("dropfiles/" + Name);
}

class DropFileTest : public testing::KitTest {
 protected:
  // A drop file puts the door in remote mode, where even the sysop's
  // notices send the caller their colour codes: a caller must be there.
  void SetUp() override {
    KitTest::SetUp();
    Os.Fossil = &Caller;
  }
  testing::FakeFossil Caller;
  /// A clean kit and a new empty directory, for each case of a table.
  void Fresh() {
    TearDown();
    SetUp();
  }
  /// GetDorinfo as the program runs it; the exit code of the run.
  int Read(const std::string& Node, const std::string& Path) {
    return testing::RunAsProgram([&] { GetDorinfo(Node, Path); });
  }
  int ReadDoorSys(const std::string& Bytes) {
    Dir->Write("DOOR.SYS", Bytes);
    DoorSession.UseDoorSys = true;
    return Read("1", "");
  }
  int ReadDorinfo(const std::string& Bytes) {
    Dir->Write("DORINFO1.DEF", Bytes);
    DoorSession.ReadExitinfo = false;
    return Read("1", "");
  }
  /// The messages of QZ_Debug.Log, without their date and time.
  std::vector<std::string> DebugLines() {
    std::vector<std::string> Out;
    std::istringstream In(Dir->Read("QZ_Debug.Log"));
    std::string Line;
    while (std::getline(In, Line)) {
      if (!Line.empty() && Line.back() == '\r') Line.pop_back();
      Out.push_back(Line.size() > 21 ? Line.substr(21) : Line);
    }
    return Out;
  }
};

TEST(DropFileNumberTest, TheNumberRule) {
  struct Case { const char* Text; std::int32_t Want; };
  const Case Cases[] = {
      // Blanks (spaces and tabs) around the number are no part of it.
      {"30", 30}, {"  30", 30}, {"30  ", 30}, {"126 ", 126}, {"\t5", 5}, {"5\t", 5}, {" \t30 \t", 30},
      {"+7", 7}, {"-7", -7}, {" -7 ", -7},
      {"$1F", 31}, {"$1f", 31}, {"-$10", -16}, {"", 0}, {"   ", 0}, {" \t ", 0}, {"-", 0}, {"$", 0},
      {"abc", 0}, {"12a", 0}, {"$1G", 0}, {"1 2", 0}, {"- 7", 0}, {"0", 0}, {"3\r", 0},
      {"99999999999999999999999", 2147483647}, {"-99999999999999999999999", -2147483647 - 1},
  };
  for (const auto& C : Cases) EXPECT_EQ(DropFileNumber(C.Text), C.Want) << "'" << C.Text << "'";
}

TEST(DropFileNumberTest, TrimmingTouchesOnlySpaces) {
  EXPECT_EQ(TrimLeading("  a b  "), "a b  ");
  EXPECT_EQ(TrimTrailing("  a b  "), "  a b");
  EXPECT_EQ(TrimLeading("    "), "");
  EXPECT_EQ(TrimTrailing("    "), "");
  EXPECT_EQ(TrimLeading(TrimTrailing("\ta\t")), "\ta\t");
}

// ---------------------------------------------------------------- DOOR.SYS

TEST_F(DropFileTest, GapDoorSysFields) {
  for (const char* End : Ends) {
    SCOPED_TRACE(End[0] == '\r' ? "CR LF" : "LF");
    Fresh();
    ASSERT_EQ(ReadDoorSys(DropText(GapBase, {}, End)), 0);
    const auto& S = DoorSession;
    EXPECT_EQ(S.BbsName, "BBS");
    EXPECT_EQ(S.SysopName, "Sysop");
    EXPECT_EQ(S.SysopFirstName, "Sysop");
    EXPECT_EQ(S.SysopLastName, "");
    EXPECT_EQ(S.ComPort, 1);
    EXPECT_FALSE(S.LocalMode);
    EXPECT_EQ(S.BaudText, "2400 BAUD,N,8,1");
    EXPECT_EQ(S.UserName, "John Smith");
    EXPECT_EQ(S.UserFirstName, "John");
    EXPECT_EQ(S.UserLastName, " Smith");  // from the first space on, the space included
    EXPECT_EQ(S.UserLocation, "Springfield, IL");
    EXPECT_EQ(S.SecurityLevel, 50);
    EXPECT_EQ(S.TimeLeft, 45);
    EXPECT_EQ(S.GraphicsMode, 1);
    // A DOOR.SYS is no RemoteAccess board: no EXITINFO.BBS, no message name.
    EXPECT_FALSE(S.BbsRa1xx);
    EXPECT_TRUE(S.ExitPath.empty());
    EXPECT_TRUE(S.OnlineMessageName.empty());
  }
}

TEST_F(DropFileTest, GapDoorSysLineVariants) {
  struct Case {
    const char* Name;
    Lines Over;
    int ComPort;
    bool LocalMode;
    int Graphics;
    int Security;
    int Minutes;
  };
  const Case Cases[] = {
      {"COM1:", {{1, "COM1:"}}, 0, false, 1, 50, 45},
      {"COM4:", {{1, "COM4:"}}, 3, false, 1, 50, 45},
      {"COM0: is local", {{1, "COM0:"}}, 0, true, 1, 50, 45},
      {"COM0: wins over a later COM3:", {{1, "COM0:COM3:"}}, 0, true, 1, 50, 45},
      {"the first port in the line decides", {{1, "COM3:COM1:"}}, 2, false, 1, 50, 45},
      // A board with more lines: COM5 to COM99 are ports as the first four.
      {"COM5:", {{1, "COM5:"}}, 4, false, 1, 50, 45},
      {"COM12:", {{1, "COM12:"}}, 11, false, 1, 50, 45},
      {"COM99:", {{1, "COM99:"}}, 98, false, 1, 50, 45},
      {"COM00: is local", {{1, "COM00:"}}, 0, true, 1, 50, 45},
      {"no port keeps the start values", {{1, "ABCD:"}}, 0, true, 1, 50, 45},
      {"line 20 NG", {{20, "NG"}}, 1, false, 0, 50, 45},
      {"line 20 G", {{20, "G"}}, 1, false, 1, 50, 45},
      {"line 20 empty", {{20, ""}}, 1, false, 1, 50, 45},
      {"line 20 GR with a space", {{20, "GR "}}, 1, false, 0, 50, 45},
      {"line 20 gr", {{20, "gr"}}, 1, false, 0, 50, 45},
      {"line 20 7E", {{20, "7E"}}, 1, false, 0, 50, 45},
      {"leading spaces are read", {{15, "  30"}, {19, "  30"}}, 1, false, 1, 30, 30},
      {"trailing blanks are read", {{15, "30  "}, {19, "30\t"}}, 1, false, 1, 30, 30},
      {"minutes too large for 16 bits keep the largest", {{19, "1965406"}}, 1, false, 1, 50, 32767},
      {"security too large keeps the largest", {{15, "70000"}}, 1, false, 1, 65535, 45},
      {"negative security is 0", {{15, "-5"}}, 1, false, 1, 0, 45},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Fresh();
    ASSERT_EQ(ReadDoorSys(DropText(GapBase, C.Over, "\r\n")), 0);
    EXPECT_EQ(DoorSession.ComPort, C.ComPort);
    EXPECT_EQ(DoorSession.LocalMode, C.LocalMode);
    EXPECT_EQ(DoorSession.GraphicsMode, C.Graphics);
    EXPECT_EQ(DoorSession.SecurityLevel, C.Security);
    EXPECT_EQ(DoorSession.TimeLeft, C.Minutes);
  }
}

TEST_F(DropFileTest, PortWithoutItsColonIsTheGapLayout) {
  // Some boards write line 1 as "COM1" (LF ends), a 1995 door's test file
  // as "COM4": the port, not a caller called "Com1" with the speed for minutes.
  struct Case {
    const char* Line1;
    bool Gap;
    int ComPort;
    bool LocalMode;
  };
  const Case Cases[] = {
      {"COM1", true, 0, false},  {"COM4", true, 3, false},   {"COM0", true, 0, true},
      {"COM2   ", true, 1, false},  // trailing spaces do not count
      {"COM3:  ", true, 2, false},  // nor after the colon
      {"COM7", true, 6, false},     // ports beyond COM4 as the first four
      {"COM10", true, 9, false},    {"COM10:", true, 9, false}, {"COM99", true, 98, false},
      {"COM100", false, 0, false},  {" COM1", false, 0, false}, {"com1", false, 0, false},
      {"COMX", false, 0, false},    {"COM", false, 0, false},   {"COM1 X", false, 0, false},
  };
  for (const char* End : Ends) {
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string("'") + C.Line1 + "'" + (End[0] == '\r' ? " (CR LF)" : " (LF)"));
      Fresh();
      DebugOn = true;
      // A board's file of 31 lines: RemoteAccess would read line 2 as the
      // port and line 4 as the minutes.
      ASSERT_EQ(ReadDoorSys(DropText(GapBase, {{1, C.Line1}, {2, "38400"}, {4, "3"}}, End)), 0);
      auto Log = DebugLines();
      ASSERT_GE(Log.size(), 2u);
      EXPECT_EQ(Log[0], C.Gap ? "Door.Sys is a GAP/PCBoard Style" : "Door.Sys is RemoteAccess Style");
      if (!C.Gap) continue;
      EXPECT_EQ(DoorSession.UserName, "John Smith");
      EXPECT_EQ(DoorSession.UserLocation, "Springfield, IL");
      EXPECT_EQ(DoorSession.ComPort, C.ComPort);
      EXPECT_EQ(DoorSession.LocalMode, C.LocalMode);
      EXPECT_EQ(DoorSession.TimeLeft, 45);
      EXPECT_EQ(DoorSession.SecurityLevel, 50);
      EXPECT_EQ(DoorSession.GraphicsMode, 1);
    }
  }
}

TEST_F(DropFileTest, GapDoorSysShortFileReadsEmptyLines) {
  // Ends after the name: location empty, numbers 0, line 20 empty means ANSI.
  ASSERT_EQ(ReadDoorSys("COM1:\r\n2400\r\n8\r\n1\r\n2400\r\n\r\n\r\n\r\n\r\nBOB"), 0);
  EXPECT_EQ(DoorSession.UserName, "Bob");
  EXPECT_EQ(DoorSession.UserFirstName, "Bob");
  EXPECT_EQ(DoorSession.UserLastName, "Bob");  // no space: the whole name
  EXPECT_EQ(DoorSession.UserLocation, "");
  EXPECT_EQ(DoorSession.TimeLeft, 0);
  EXPECT_EQ(DoorSession.GraphicsMode, 1);
}

TEST_F(DropFileTest, RemoteAccessDoorSys) {
  struct Case {
    const char* Name;
    Lines Over;
    const char* User;
    int ComPort;
    bool LocalMode;
    int Graphics;
    int Minutes;
  };
  const Case Cases[] = {
      {"port 1, G", {}, "Jane Doe", 1, false, 1, 30},
      {"port 0 is local", {{2, "0"}}, "Jane Doe", 0, true, 1, 30},
      {"the port number is used unchanged", {{2, "3"}}, "Jane Doe", 3, false, 1, 30},
      {"only its low 8 bits", {{2, "257"}}, "Jane Doe", 1, false, 1, 30},
      {"GR is not ANSI here", {{5, "GR"}}, "Jane Doe", 1, false, 0, 30},
      {"empty graphics line", {{5, ""}}, "Jane Doe", 1, false, 1, 30},
      {"a name with a colon in sixth place", {{1, "BOB10:"}}, "Bob10:", 1, false, 1, 30},
      {"short line 1", {{1, "AL"}}, "Al", 1, false, 1, 30},
      {"minutes with blanks after them", {{4, "30  "}}, "Jane Doe", 1, false, 1, 30},
  };
  for (const char* End : Ends) {
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (End[0] == '\r' ? " (CR LF)" : " (LF)"));
      Fresh();
      ASSERT_EQ(ReadDoorSys(DropText(RaBase, C.Over, End)), 0);
      EXPECT_EQ(DoorSession.UserName, C.User);
      EXPECT_EQ(DoorSession.ComPort, C.ComPort);
      EXPECT_EQ(DoorSession.LocalMode, C.LocalMode);
      EXPECT_EQ(DoorSession.GraphicsMode, C.Graphics);
      EXPECT_EQ(DoorSession.TimeLeft, C.Minutes);
      EXPECT_EQ(DoorSession.BaudText, "9600 BAUD,N,8,1");
      EXPECT_EQ(DoorSession.UserLocation, "Unknown");
      EXPECT_EQ(DoorSession.SecurityLevel, 0);
      EXPECT_EQ(DoorSession.BbsName, "BBS");
    }
  }
}

TEST_F(DropFileTest, DoorSysDebugLog) {
  // Found whatever case the board wrote it in, with or without a trailing
  // separator; "Looking for" only when a directory was given.
  struct Case {
    const char* Path;
    const char* File;
    const std::vector<std::string>& Base;
    const char* User;
    std::vector<std::string> Log;
  };
  const Case Cases[] = {
      {"bbs/node1", "bbs/node1/DOOR.SYS", GapBase, "John Smith",
       {"Looking for bbs/node1/door.sys", "Door.Sys is a GAP/PCBoard Style", "Succesfully read Door.Sys",
        "GetDorinfo completed successfully!"}},
      {"bbs/node1/", "bbs/node1/DOOR.SYS", GapBase, "John Smith",
       {"Looking for bbs/node1/door.sys", "Door.Sys is a GAP/PCBoard Style", "Succesfully read Door.Sys",
        "GetDorinfo completed successfully!"}},
      {"", "DOOR.SYS", RaBase, "Jane Doe",
       {"Door.Sys is RemoteAccess Style", "Succesfully read Door.Sys", "GetDorinfo completed successfully!"}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.File);
    Fresh();
    Dir->Write(C.File, DropText(C.Base, {}, "\r\n"));
    DoorSession.UseDoorSys = true;
    DebugOn = true;
    ASSERT_EQ(Read("1", C.Path), 0);
    EXPECT_EQ(DoorSession.UserName, C.User);
    EXPECT_EQ(DebugLines(), C.Log);
  }
}

TEST_F(DropFileTest, RealDoorSysFiles) {
  struct Case {
    const char* File;
    const char* User;
    bool LocalMode;
    int ComPort;
    const char* Baud;
    const char* Location;
    int Security;
    int Minutes;
    int Graphics;
  };
  const Case Cases[] = {
      {"ra-olms-1995/DOOR.SYS", "Pete Rocca", true, 0, "0 BAUD,N,8,1", "London             ON CAN", 65535, 599, 1},
      {"cycon-1994/DOOR.SYS", "Corporal Clegg", true, 0, "0 BAUD,N,8,1", "Media, PA", 255, 32756, 1},
      {"mystic-2026/DOOR.SYS", "Dexter Cellfish", false, 0, "38400 BAUD,N,8,1", "Hokksund", 255, 999, 1},
      {"space-ace-2021/DOOR.SYS", "Bean Zilla", true, 0, "1 BAUD,N,8,1", "BBS Archives", 99, 452, 1},
      // "COM4" without its colon is the GAP layout all the same: the caller
      // on COM4, not a caller named "Com4" with the speed read as minutes.
      {"qbdoor-roo-1995/DOOR.SYS", "Frank Boyd", false, 3, "19200 BAUD,N,8,1", "Lsiefj", 9, 998, 1},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.File);
    Fresh();
    ASSERT_EQ(ReadDoorSys(Corpus(C.File)), 0);
    EXPECT_EQ(DoorSession.UserName, C.User);
    EXPECT_EQ(DoorSession.LocalMode, C.LocalMode);
    EXPECT_EQ(DoorSession.ComPort, C.ComPort);
    EXPECT_EQ(DoorSession.BaudText, C.Baud);
    EXPECT_EQ(DoorSession.UserLocation, C.Location);
    EXPECT_EQ(DoorSession.SecurityLevel, C.Security);
    EXPECT_EQ(DoorSession.TimeLeft, C.Minutes);
    EXPECT_EQ(DoorSession.GraphicsMode, C.Graphics);
  }
}

// ---------------------------------------------------------------- DORINFO1.DEF

TEST_F(DropFileTest, DorinfoFields) {
  for (const char* End : Ends) {
    SCOPED_TRACE(End[0] == '\r' ? "CR LF" : "LF");
    Fresh();
    ASSERT_EQ(ReadDorinfo(DropText(DorinfoBase, {}, End)), 0);
    const auto& S = DoorSession;
    EXPECT_TRUE(S.BbsRa1xx);
    EXPECT_EQ(S.BbsName, "MY BOARD");
    EXPECT_EQ(S.SysopFirstName, "joe");
    EXPECT_EQ(S.SysopLastName, "sysop");
    EXPECT_EQ(S.SysopName, "Joe Sysop");
    EXPECT_EQ(S.ComPort, 0);
    EXPECT_FALSE(S.LocalMode);
    EXPECT_EQ(S.BaudText, "2400 BAUD,N,8,1");
    EXPECT_EQ(S.UserFirstName, "JOHN");
    EXPECT_EQ(S.UserLastName, "SMITH");
    EXPECT_EQ(S.UserName, "John Smith");
    EXPECT_EQ(S.UserLocation, "Springfield, IL");
    EXPECT_EQ(S.GraphicsMode, 1);
    EXPECT_EQ(S.SecurityLevel, 50);
    EXPECT_EQ(S.TimeLeft, 45);
    EXPECT_EQ(S.ExitPath, "");
    EXPECT_EQ(S.ExitinfoFile, "exitinfo.bbs");
    // EXITINFO.BBS was not asked for: the flags stay empty.
    EXPECT_EQ(S.UserFlags[0], "");
  }
}

TEST_F(DropFileTest, DorinfoLineVariants) {
  struct Case {
    const char* Name;
    Lines Over;
    const char* User;
    const char* Sysop;
    int ComPort;
    bool LocalMode;
    int Graphics;
    int Minutes;
  };
  const Case Cases[] = {
      {"empty last name", {{8, ""}}, "John", "Joe Sysop", 0, false, 1, 45},
      {"empty sysop last name", {{3, ""}}, "John Smith", "Joe", 0, false, 1, 45},
      {"graphics 0", {{10, "0"}}, "John Smith", "Joe Sysop", 0, false, 0, 45},
      {"graphics 2", {{10, "2"}}, "John Smith", "Joe Sysop", 0, false, 1, 45},
      {"graphics empty", {{10, ""}}, "John Smith", "Joe Sysop", 0, false, 1, 45},
      {"graphics ' 0 ' is trimmed to 0", {{10, " 0 "}}, "John Smith", "Joe Sysop", 0, false, 0, 45},
      {"lines are trimmed",
       {{7, "  JOHN "}, {8, " SMITH  "}, {12, "  30  "}}, "John Smith", "Joe Sysop", 0, false, 1, 30},
      {"an empty line 8 leaves no trailing space", {{7, "JOHN  "}, {8, "   "}}, "John", "Joe Sysop", 0, false, 1, 45},
      {"COM0 is local", {{4, "COM0"}}, "John Smith", "Joe Sysop", 0, true, 1, 45},
      {"COM3 with a colon", {{4, "COM3:"}}, "John Smith", "Joe Sysop", 2, false, 1, 45},
      {"no port keeps the start values", {{4, "LOCAL"}}, "John Smith", "Joe Sysop", 0, true, 1, 45},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Fresh();
    ASSERT_EQ(ReadDorinfo(DropText(DorinfoBase, C.Over, "\r\n")), 0);
    EXPECT_EQ(DoorSession.UserName, C.User);
    EXPECT_EQ(DoorSession.SysopName, C.Sysop);
    EXPECT_EQ(DoorSession.ComPort, C.ComPort);
    EXPECT_EQ(DoorSession.LocalMode, C.LocalMode);
    EXPECT_EQ(DoorSession.GraphicsMode, C.Graphics);
    EXPECT_EQ(DoorSession.TimeLeft, C.Minutes);
  }
}

TEST_F(DropFileTest, DorinfoNameAndPath) {
  struct Case {
    const char* Name;
    bool UseDorinfo1;
    const char* Node;
    const char* Path;
    const char* File;  // where the board wrote it
    const char* ExitPath;
  };
  const Case Cases[] = {
      {"directory without a separator", true, "1", "bbs", "bbs/DORINFO1.DEF", "bbs/"},
      {"directory with a separator", true, "1", "bbs/", "bbs/dorinfo1.def", "bbs/"},
      {"always dorinfo1.def", true, "2", "", "DORINFO1.DEF", ""},
      {"the node names the file when asked", false, "2", "", "DORINFO2.DEF", ""},
      {"node text cut to two", false, "123", "bbs", "bbs/DORINFO12.DEF", "bbs/"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Fresh();
    Dir->Write(C.File, DropText(DorinfoBase, {}, "\r\n"));
    DoorSession.UseDorinfo1 = C.UseDorinfo1;
    DoorSession.ReadExitinfo = false;
    ASSERT_EQ(Read(C.Node, C.Path), 0);
    EXPECT_EQ(DoorSession.UserName, "John Smith");
    EXPECT_EQ(DoorSession.ExitPath, C.ExitPath);
    EXPECT_EQ(DoorSession.ExitinfoFile, (std::string(C.ExitPath) + "exitinfo.bbs").c_str());
  }
}

TEST_F(DropFileTest, RealDorinfoFiles) {
  // RemoteAccess, LF, all capitals, graphics 3.
  ASSERT_EQ(ReadDorinfo(Corpus("ra-olms-1995/DORINFO1.DEF")), 0);
  EXPECT_EQ(DoorSession.BbsName, "MULTIBOARD COMMUNICATIONS");
  EXPECT_EQ(DoorSession.SysopName, "Pete Rocca");
  EXPECT_TRUE(DoorSession.LocalMode);
  EXPECT_EQ(DoorSession.BaudText, "0 BAUD-R,N,8,1");
  EXPECT_EQ(DoorSession.UserName, "Pete Rocca");
  EXPECT_EQ(DoorSession.UserLocation, "LONDON             ON CAN");
  EXPECT_EQ(DoorSession.GraphicsMode, 1);
  EXPECT_EQ(DoorSession.SecurityLevel, 65535);
  EXPECT_EQ(DoorSession.TimeLeft, 599);

  // A lower-case file name, "COM2:" and a one-word caller name.
  Fresh();
  Dir->Write("dorinfo1.def", Corpus("sonicbbs-1993/dorinfo1.def"));
  DoorSession.ReadExitinfo = false;
  ASSERT_EQ(Read("1", ""), 0);
  EXPECT_EQ(DoorSession.BbsName, "SONIC BBS");
  EXPECT_EQ(DoorSession.SysopName, "Igor Loncarevic");
  EXPECT_FALSE(DoorSession.LocalMode);
  EXPECT_EQ(DoorSession.ComPort, 1);
  EXPECT_EQ(DoorSession.UserName, "Anubis");
  EXPECT_EQ(DoorSession.UserLocation, "");
  EXPECT_EQ(DoorSession.SecurityLevel, 0);
  EXPECT_EQ(DoorSession.TimeLeft, 19);
}

// ---------------------------------------------------------------- EXITINFO.BBS

std::string ExitinfoRecord(std::size_t Size, std::array<std::uint8_t, 4> Flags, std::uint16_t ScreenLength) {
  std::string R(Size, '\0');
  for (std::size_t I = 0; I < R.size(); ++I) R[I] = static_cast<char>(I * 7 + 3);
  for (std::size_t K = 0; K < 4; ++K) R[ExitInfoFlagsOffset + K] = static_cast<char>(Flags[K]);
  R[ExitInfoScreenLengthOffset] = static_cast<char>(ScreenLength & 0xFF);
  R[ExitInfoScreenLengthOffset + 1] = static_cast<char>(ScreenLength >> 8);
  return R;
}

TEST_F(DropFileTest, ExitinfoFlagsAndScreenLength) {
  struct Case { const char* Name; std::size_t Size; std::uint16_t Lines; int Want; };
  const Case Cases[] = {
      {"1493 bytes", 1493, 25, 25},
      {"longer files are read without conversion", 2000, 43, 43},
      {"a zero screen length keeps 24", 1493, 0, 24},
      {"only the low byte", 1493, 0x0132, 0x32},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Fresh();
    Dir->Write("bbs/DORINFO1.DEF", DropText(DorinfoBase, {}, "\r\n"));
    std::string Record = ExitinfoRecord(C.Size, {0x01, 0x80, 0xFF, 0x00}, C.Lines);
    Dir->Write("bbs/EXITINFO.BBS", Record);
    ASSERT_EQ(Read("1", "bbs"), 0);
    EXPECT_EQ(DoorSession.UserFlags[0], "X-------");
    EXPECT_EQ(DoorSession.UserFlags[1], "-------X");
    EXPECT_EQ(DoorSession.UserFlags[2], "XXXXXXXX");
    EXPECT_EQ(DoorSession.UserFlags[3], "--------");
    EXPECT_EQ(DoorSession.ScreenLength, C.Want);
    EXPECT_EQ(std::string(DoorSession.ExitInfo.begin(), DoorSession.ExitInfo.end()), Record.substr(0, 1493));
    EXPECT_EQ(DoorSession.ExitinfoFile, "bbs/exitinfo.bbs");
    EXPECT_TRUE(DoorSession.BbsRa1xx);
  }
}

TEST_F(DropFileTest, ShortExitinfoIsARunTimeError) {
  Dir->Write("DORINFO1.DEF", DropText(DorinfoBase, {}, "\r\n"));
  Dir->Write("EXITINFO.BBS", std::string(1000, 'x'));
  bool Pending = false;
  ExitHook = [&] { Pending = ExitState.ErrorPending; };
  EXPECT_EQ(Read("1", ""), 100);
  EXPECT_TRUE(Pending);
  EXPECT_EQ(DoorSession.UserFlags[0], "");
}

TEST_F(DropFileTest, OlderExitinfoFormsAreConvertedFirst) {
  // Each conversion leaves one 1.xx record and marks the board's kind while
  // the door runs; the exit procedure then gives the board its own form back.
  for (std::size_t Size : {std::size_t{476}, std::size_t{644}}) {
    SCOPED_TRACE(Size);
    Fresh();
    Dir->Write("DORINFO1.DEF", DropText(DorinfoBase, {}, "\r\n"));
    Dir->Write("EXITINFO.BBS", std::string(Size, '\0'));
    std::int32_t SizeWhileRunning = 0;
    int Code = testing::RunAsProgram([&] {
      GetDorinfo("1", "");
      SizeWhileRunning = FileSizeOf("EXITINFO.BBS");
    });
    EXPECT_EQ(Code, 0);
    EXPECT_EQ(SizeWhileRunning, 1493);
    EXPECT_EQ(Size == 476 ? DoorSession.BbsRa004 : DoorSession.BbsQbbs275, true);
    EXPECT_FALSE(DoorSession.BbsRa1xx);
    EXPECT_EQ(FileSizeOf("EXITINFO.BBS"), static_cast<std::int32_t>(Size));
  }
}

// ---------------------------------------------------------------- endings

TEST_F(DropFileTest, TheDorinfoTheConfigurationNamesComesFirst) {
  // Node 3's board writes DORINFO3.DEF; the directory may also hold
  // another node's dorinfo1.def, which is only read when node 3's is missing.
  const std::string Other = DropText(DorinfoBase, {{7, "OTHER"}, {8, "NODE"}}, "\r\n");
  const std::string Own = DropText(DorinfoBase, {{7, "NODE"}, {8, "THREE"}}, "\n");
  struct Case {
    const char* Name;
    const char* Named;               // DorinfoName, as the configuration gives it
    std::vector<std::string> Files;  // written in bbs/: "DORINFO3.DEF" holds Own, the rest Other
    int Code;
    const char* User;
    std::vector<std::string> Log;
  };
  const Case Cases[] = {
      {"its own file", "dorinfo3.def", {"DORINFO3.DEF", "DORINFO1.DEF"}, 0, "Node Three",
       {"Searching For bbs/dorinfo3.def", "Reading Dorinfo"}},
      {"lower case on disk", "dorinfo3.def", {"dorinfo3.def", "dorinfo1.def"}, 0, "Node Three",
       {"Searching For bbs/dorinfo3.def", "Reading Dorinfo"}},
      {"missing: dorinfo1.def", "dorinfo3.def", {"DORINFO1.DEF"}, 0, "Other Node",
       {"Searching For bbs/dorinfo3.def", "Could not find bbs/dorinfo3.def", "Searching For bbs/dorinfo1.def",
        "Reading Dorinfo"}},
      {"neither", "dorinfo3.def", {}, 4, "",
       {"Searching For bbs/dorinfo3.def", "Could not find bbs/dorinfo3.def", "Searching For bbs/dorinfo1.def",
        "Could not find bbs/dorinfo1.def"}},
      {"dorinfo1.def is looked for once", "dorinfo1.def", {}, 4, "",
       {"Searching For bbs/dorinfo1.def", "Could not find bbs/dorinfo1.def"}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Fresh();
    Dir->Write("bbs/other.txt", "x");
    for (const auto& F : C.Files) Dir->Write("bbs/" + F, F.find('3') != std::string::npos ? Own : Other);
    DoorSession.DorinfoName = C.Named;
    DoorSession.ReadExitinfo = false;
    DebugOn = true;
    ASSERT_EQ(Read("3", "bbs"), C.Code);
    auto Log = DebugLines();
    Log.resize(std::min(Log.size(), C.Log.size()));
    EXPECT_EQ(Log, C.Log);
    if (C.Code == 0) {
      EXPECT_EQ(DoorSession.UserName, C.User);
    }
  }
}

TEST_F(DropFileTest, MissingFilesAndDirectories) {
  struct Case {
    const char* Name;
    bool UseDoorSys;
    bool ReadExitinfo;
    const char* Path;
    int Code;
    const char* Logged;  // last debug line, empty for none
  };
  const Case Cases[] = {
      {"no DOOR.SYS", true, false, "bbs", 9, "Could not find bbs/door.sys"},
      {"no DOOR.SYS here", true, false, "", 9, "Could not find door.sys"},
      {"no DORINFO1.DEF", false, false, "bbs", 4, "Could not find bbs/dorinfo1.def"},
      {"no EXITINFO.BBS", false, true, "node", 5, "Could not find node/exitinfo.bbs"},
      {"path is a file", true, false, "plain.txt", 6, ""},
      {"path does not exist", false, false, "nowhere", 6, ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Fresh();
    Dir->Write("bbs/other.txt", "x");
    Dir->Write("node/DORINFO1.DEF", DropText(DorinfoBase, {}, "\r\n"));
    Dir->Write("plain.txt", "x");
    DoorSession.UseDoorSys = C.UseDoorSys;
    DoorSession.ReadExitinfo = C.ReadExitinfo;
    DebugOn = true;
    EXPECT_EQ(Read("1", C.Path), C.Code);
    if (*C.Logged) {
      auto Log = DebugLines();
      ASSERT_FALSE(Log.empty());
      EXPECT_EQ(Log.back(), C.Logged);
    }
  }
}

TEST_F(DropFileTest, DebugLogOfADorinfoWithExitinfo) {
  Dir->Write("bbs/DORINFO1.DEF", DropText(DorinfoBase, {}, "\n"));
  Dir->Write("bbs/EXITINFO.BBS", ExitinfoRecord(1493, {0, 0, 0, 0}, 24));
  DebugOn = true;
  ASSERT_EQ(Read("1", "bbs/"), 0);
  EXPECT_EQ(DebugLines(), (std::vector<std::string>{
                              "Searching For bbs/dorinfo1.def",
                              "Reading Dorinfo",
                              "Searching for bbs/exitinfo.bbs",
                              "Reading EXITINFO.BBS",
                              "Assigning Online Message Name for RA 1.xx",
                              "Message name = ",
                              "GetDorinfo completed successfully!",
                          }));
}

// ---------------------------------------------------------------- on-line message name

std::string UseronRecords(std::size_t RecordSize, std::size_t Count, const std::string& Name) {
  std::string F(RecordSize * Count, '\0');
  F[0] = static_cast<char>(Name.size());
  F.replace(1, Name.size(), Name);
  return F;
}

TEST_F(DropFileTest, OnlineMessageNameOnARemoteAccessBoard) {
  struct Case { const char* Name; std::size_t RecordSize; const char* Semaphores; const char* Want; bool Ra110; };
  const Case Cases[] = {
      {"1.0x keeps 67-byte records", 67, "", "./node01.ra", false},
      {"1.10 has other records", 104, "", "./node1.ra", true},
      {"1.10 names it in the semaphore directory", 104, "sem/", "sem/node1.ra", true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Fresh();
    Env.Vars["RA"] = ".";
    Dir->Write("DORINFO1.DEF", DropText(DorinfoBase, {}, "\r\n"));
    Dir->Write("USERON.BBS", UseronRecords(C.RecordSize, 1, "John Smith"));
    DoorSession.ReadExitinfo = false;
    DoorSession.MultiNode = true;
    DoorSession.SemaphorePath = C.Semaphores;
    ASSERT_EQ(Read("1", ""), 0);
    EXPECT_EQ(DoorSession.OnlineMessageName, C.Want);
    EXPECT_EQ(DoorSession.BbsRa110, C.Ra110);
  }
}

}  // namespace
}  // namespace torvex
