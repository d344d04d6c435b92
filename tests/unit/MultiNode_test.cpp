// Multi-node files: the system directory, the caller's node in USERON.BBS,
// the on-line message name and file, and the RAXIT semaphore.
#include <gtest/gtest.h>

#include <filesystem>

#include "CaptureScreen.h"
#include "fakes/Fakes.h"
#include "kit/DebugLog.h"
#include "kit/Ending.h"
#include "run/KitReset.h"
#include "kit/KitState.h"
#include "session/MultiNode.h"

namespace torvex {
namespace {

class MultiNodeTest : public testing::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    Os.Screen = &Screen;
  }
  /// A USERON.BBS of Size-byte records, one per name.
  static std::string Useron(std::size_t Size, std::initializer_list<std::string> Names) {
    std::string S;
    for (const std::string& N : Names) {
      std::string Rec(Size, '\x7F');  // the rest of the record is the board's
      Rec[0] = static_cast<char>(N.size());
      Rec.replace(1, N.size(), N);
      S += Rec;
    }
    return S;
  }
  testing::CaptureScreen Screen;
};

TEST_F(MultiNodeTest, SystemPathFromRaThenQuick) {
  std::filesystem::create_directories(Dir->Path() / "RA");
  std::filesystem::create_directories(Dir->Path() / "QBBS");
  struct Case { const char* Ra; const char* Quick; const char* Want; };
  const Case Cases[] = {
      {"RA", "", "RA/"},
      {"RA/", "", "RA/"},
      {"", "QBBS/", "QBBS/"},
      {"RA", "QBBS", "RA/"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.Ra) + "|" + C.Quick);
    Env.Vars = {{"RA", C.Ra}, {"QUICK", C.Quick}};
    DoorSession.BbsRa1xx = true;
    EXPECT_EQ(GetSystemPath(), C.Want);
  }
  EXPECT_EQ(Screen.Out, "");
  EXPECT_TRUE(Clock.Pauses.empty());
}

TEST_F(MultiNodeTest, SystemPathVariableIsKeptTo45Characters) {
  const std::string D45(45, 'd');
  std::filesystem::create_directories(Dir->Path() / D45);
  Env.Vars = {{"RA", D45 + "EXTRA"}};
  // The separator after a full 45 characters is kept: useron.bbs must not
  // run into the directory's name.
  EXPECT_EQ(GetSystemPath(), D45 + "/");
}

TEST_F(MultiNodeTest, SystemPathThatCannotBeEnteredEndsWithSix) {
  Env.Vars = {{"RA", "nowhere"}};
  EXPECT_EQ(testing::RunAsProgram([] { GetSystemPath(); }), 6);
}

TEST_F(MultiNodeTest, NeitherVariableOnABoardWarnsOnceAndTurnsMultiNodeOff) {
  DoorSession.BbsRa1xx = true;
  DoorSession.BbsQbbs275 = true;
  DoorSession.MultiNode = true;
  EXPECT_EQ(GetSystemPath(), "./");
  EXPECT_EQ(Screen.Out,
            "\xFE WARNING!  Environment Variable QUICK RA is not set.\r\n"
            "\xFE Multi-Node FUNCTIONs have been disabled!\r\n");
  EXPECT_EQ(Clock.Pauses, std::vector<unsigned>{2000});
  EXPECT_FALSE(DoorSession.BbsRa1xx);
  EXPECT_FALSE(DoorSession.BbsQbbs275);
  EXPECT_FALSE(DoorSession.MultiNode);
  // The flags are off now: a second call is silent.
  Screen.Out.clear();
  EXPECT_EQ(GetSystemPath(), "./");
  EXPECT_EQ(Screen.Out, "");
  EXPECT_EQ(Clock.Pauses.size(), 1u);
}

TEST_F(MultiNodeTest, NeitherVariableOnAnotherBoardIsSilent) {
  DoorSession.MultiNode = true;
  EXPECT_EQ(GetSystemPath(), "./");
  EXPECT_EQ(Screen.Out, "");
  EXPECT_TRUE(Clock.Pauses.empty());
  EXPECT_TRUE(DoorSession.MultiNode);
}

TEST_F(MultiNodeTest, FindUseronNode) {
  struct Case {
    const char* Name;
    bool Qbbs;
    std::string File;  // empty: no USERON.BBS at all, "-": an empty one
    int Want;
    bool Ra110;
  };
  const Case Cases[] = {
      {"1.10 records, caller third in lower case", false,
       Useron(104, {"Ann Other", "Bob Smith", "john q. doe"}), 3, true},
      {"1.0x records, caller in 1 and 3: the last wins", false,
       Useron(67, {"John Q. Doe", "Bob Smith", "JOHN Q. DOE"}), 3, false},
      {"QuickBBS records", true, Useron(66, {"Bob Smith", "John Q. Doe", "Ann Other"}), 2, false},
      {"caller not there", false, Useron(67, {"Bob Smith", "Ann Other"}), -1, false},
      {"empty file counts as 67-byte records", false, "-", -1, false},
      {"no file", false, "", 0, false},
      {"a name that only starts like the caller's", false, Useron(67, {"John Q. Doe Jr"}), -1, false},
  };
  std::filesystem::create_directories(Dir->Path() / "SYS");
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    ResetKitState();
    Env.Vars = {{"RA", "SYS"}};
    std::filesystem::remove(Dir->Path() / "SYS" / "USERON.BBS");
    if (!C.File.empty()) Dir->Write("SYS/USERON.BBS", C.File == "-" ? "" : C.File);
    DoorSession.MultiNode = true;
    (C.Qbbs ? DoorSession.BbsQbbs275 : DoorSession.BbsRa1xx) = true;
    DoorSession.UserName = "John Q. Doe";
    EXPECT_EQ(FindUseronNode(), C.Want);
    EXPECT_EQ(DoorSession.BbsRa110, C.Ra110);
  }
}

TEST_F(MultiNodeTest, FindUseronNodeWithMultiNodeOffTouchesNoFile) {
  // The system directory does not exist: any look at the disk would end the program.
  Env.Vars = {{"RA", "nowhere"}};
  DoorSession.BbsRa1xx = true;
  DoorSession.MultiNode = false;
  EXPECT_EQ(testing::RunAsProgram([] { EXPECT_EQ(FindUseronNode(), 1); }), 0);
  DoorSession.MultiNode = true;
  DoorSession.BbsRa1xx = false;
  EXPECT_EQ(testing::RunAsProgram([] { EXPECT_EQ(FindUseronNode(), 1); }), 0);
}

TEST_F(MultiNodeTest, ShortLastUseronRecordIsARunTimeError) {
  Env.Vars = {{"RA", "."}};
  Dir->Write("USERON.BBS", Useron(104, {"A", "B"}) + "short");
  DoorSession.MultiNode = true;
  DoorSession.BbsRa1xx = true;
  EXPECT_EQ(testing::RunAsProgram([] { FindUseronNode(); }), 100);
  EXPECT_TRUE(ExitState.ErrorPending);
}

TEST_F(MultiNodeTest, OnlineMessageName) {
  struct Case {
    const char* Name;
    bool Qbbs;
    std::string File;
    const char* Sem;
    const char* Want;
  };
  const Case Cases[] = {
      {"RA 1.0x", false, Useron(67, {"A", "B", "John Doe"}), "", "SYS/node03.ra"},
      {"RA 1.10", false, Useron(104, {"A", "B", "John Doe"}), "", "SYS/node3.ra"},
      {"RA 1.10 with a semaphore directory", false, Useron(104, {"A", "B", "John Doe"}), "SEM/",
       "SEM/node3.ra"},
      {"caller not in USERON.BBS", false, Useron(67, {"A"}), "", "SYS/node0-1.ra"},
      {"QuickBBS", true, Useron(66, {"A", "John Doe"}), "", "SYS/node02.dat"},
  };
  std::filesystem::create_directories(Dir->Path() / "SYS");
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    ResetKitState();
    Env.Vars = {{"RA", "SYS"}};
    Dir->Write("SYS/USERON.BBS", C.File);
    DoorSession.SemaphorePath = C.Sem;
    DoorSession.MultiNode = true;
    (C.Qbbs ? DoorSession.BbsQbbs275 : DoorSession.BbsRa1xx) = true;
    DoorSession.UserName = "John Doe";
    AssignOnlineMessageName();
    EXPECT_EQ(DoorSession.OnlineMessageName, C.Want);
  }
}

TEST_F(MultiNodeTest, OnlineMessageNameWhenMultiNodeIsOffOrCannotRun) {
  DebugOn = true;
  DoorSession.BbsRa1xx = true;
  DoorSession.OnlineMessageName = "stale";
  AssignOnlineMessageName();  // MultiNode off
  EXPECT_EQ(DoorSession.OnlineMessageName, "");

  // No RA or QUICK: the warning, multi-node off, the current directory, node 1.
  DoorSession.MultiNode = true;
  AssignOnlineMessageName();
  EXPECT_EQ(DoorSession.OnlineMessageName, "./node01.ra");
  EXPECT_FALSE(DoorSession.MultiNode);
  EXPECT_NE(Screen.Out.find("RA is not set."), std::string::npos);

  std::string Log = Dir->Read("QZ_Debug.Log");
  EXPECT_NE(Log.find("Assigning Online Message Name for RA 1.xx"), std::string::npos);
  // The first call still had the RA flag; the second cleared it before the end.
  EXPECT_NE(Log.find("Message name = \r\n"), std::string::npos);
  EXPECT_EQ(Log.find("Message name = ./node01.ra"), std::string::npos);
}

TEST_F(MultiNodeTest, CheckOnlineMessageFollowsTheFile) {
  DoorSession.BbsRa1xx = true;
  DoorSession.OnlineMessageName = "node03.ra";
  CheckOnlineMessage();
  EXPECT_FALSE(DoorSession.MessageWaiting);
  Dir->Write("NODE03.RA", "hi");
  CheckOnlineMessage();
  EXPECT_TRUE(DoorSession.MessageWaiting);
  // On another board there is no message file to watch.
  DoorSession.BbsRa1xx = false;
  CheckOnlineMessage();
  EXPECT_FALSE(DoorSession.MessageWaiting);
  DoorSession.BbsQbbs275 = true;
  CheckOnlineMessage();
  EXPECT_TRUE(DoorSession.MessageWaiting);
}

TEST_F(MultiNodeTest, CheckRaxit) {
  struct Case { const char* Name; const char* Digits; const char* File; bool Ra; bool Check; int Want; };
  const Case Cases[] = {
      {"RAXIT1.BAT matches node 01", "01", "SEM/RAXIT1.BAT", true, true, 8},
      {"any extension, any case", "01", "SEM/raxit1.x", true, true, 8},
      {"RAXIT10.BAT is not node 01", "01", "SEM/RAXIT10.BAT", true, true, 0},
      {"two digits stay", "12", "SEM/RAXIT12.BAT", true, true, 8},
      {"only the leading 0 goes", "10", "SEM/RAXIT1.BAT", true, true, 0},
      {"not in the semaphore directory", "01", "RAXIT1.BAT", true, true, 0},
      {"check off", "01", "SEM/RAXIT1.BAT", true, false, 0},
      {"not a RemoteAccess board", "01", "SEM/RAXIT1.BAT", false, true, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    ResetKitState();
    std::filesystem::remove_all(Dir->Path() / "SEM");
    std::filesystem::remove(Dir->Path() / "RAXIT1.BAT");
    std::filesystem::create_directories(Dir->Path() / "SEM");
    Dir->Write(C.File, "");
    DoorSession.SemaphorePath = "SEM/";
    DoorSession.NodeDigits = C.Digits;
    DoorSession.BbsRa1xx = C.Ra;
    DoorSession.RaxitCheck = C.Check;
    EXPECT_EQ(testing::RunAsProgram([] { CheckRaxit(); }), C.Want);
  }
}

}  // namespace
}  // namespace torvex
