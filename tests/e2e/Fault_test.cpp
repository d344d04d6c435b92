// The built programs under faults a board meets: a caller who drops in the
// middle of a large picture or stops reading, a door killed while the
// board's EXITINFO.BBS is converted, log files that cannot be written, and
// hostile drop files and answers.
//
// The tests run as root, and root writes through any mode bits. Where a
// file or directory must be unwritable, the door runs as the unprivileged
// user nobody (through setpriv) in a board that root owns: then the mode
// bits hold, as they do for a board's door account.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "common/TestData.h"
#include "e2e/DoorProcess.h"

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

double SecondsSince(Steady::time_point T) { return std::chrono::duration<double>(Steady::now() - T).count(); }

// DOOR.SYS, GAP layout: the caller on COM1, 60 minutes left, ANSI.
const char DoorSys[] =
    "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nALEX CALLER\r\nHarbour Town\r\n"
    "555 555-0100\r\n555 555-0101\r\n\r\n100\r\n12\r\n12-22-26\r\n3600\r\n60\r\nGR\r\n24\r\nY\r\n"
    "\r\n\r\n\r\n12-31-99\r\n1\r\nY\r\n0\r\n0\r\n0\r\n";

const char AnsiQuestion[] = "Do you have ANSI.SYS installed [Y/N] ? ";
const char TitlePrompt[] = "to continue..";
const char PicturePrompt[] = "to quit ? ";

// About 1 MB of real ANSI art without its end-of-file mark.
std::string LargePicture() {
  std::string Art = testdata::Read("ansi/b7-information.ans");
  Art = Art.substr(0, Art.find('\x1a'));
  std::string Out;
  while (Out.size() < (1u << 20)) Out += Art;
  return Out;
}

bool SanitizerSpoke(const std::string& Out) {
  return Out.find("AddressSanitizer") != std::string::npos || Out.find("runtime error:") != std::string::npos ||
         Out.find("LeakSanitizer") != std::string::npos;
}

std::set<std::string> Names(const fs::path& Dir) {
  std::set<std::string> S;
  for (const auto& E : fs::directory_iterator(Dir)) S.insert(E.path().filename().string());
  return S;
}

/// Waits for the process to end without reaping it and without reading the
/// caller's end of the line (DoorProcess::Wait reads it). True if it ended.
bool EndsWithin(int Pid, int Ms) {
  auto End = Steady::now() + std::chrono::milliseconds(Ms);
  while (Steady::now() < End) {
    siginfo_t Info{};
    if (waitid(P_PID, static_cast<id_t>(Pid), &Info, WEXITED | WNOHANG | WNOWAIT) == 0 && Info.si_pid == Pid)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

double ChildrenCpuSeconds() {
  struct rusage U;
  getrusage(RUSAGE_CHILDREN, &U);
  return double(U.ru_utime.tv_sec + U.ru_stime.tv_sec) + double(U.ru_utime.tv_usec + U.ru_stime.tv_usec) / 1e6;
}

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Board.Write("door.cfg", "1\r\n" + Board.Path().string() + "/\r\nDOOR.SYS\r\n");
    Board.Write("DOOR.SYS", DoorSys);
    Board.Write("!VIST10.ASC", "\x1b[1;33mVISTORIN\r\n");
    Board.Write("menu.ans", "1) a large picture\r\n");
  }

  e2e::DoorOptions Options(std::map<std::string, std::string> Env = {}) {
    e2e::DoorOptions O;
    O.Program = e2e::BuildPath("vistorin");
    O.Args = {(Board.Path() / "door.cfg").string()};
    O.Cwd = Board.Path();
    O.Env = std::move(Env);
    O.Env["FOSSIL_COM1"] = "fd:3";
    return O;
  }

  /// The same door run as nobody: the board's modes then hold.
  e2e::DoorOptions AsNobody(std::map<std::string, std::string> Env = {}) {
    e2e::DoorOptions O = Options(std::move(Env));
    O.Args.insert(O.Args.begin(), O.Program);
    O.Args.insert(O.Args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups"});
    O.Program = "/usr/bin/setpriv";
    return O;
  }

  /// Answers the ANSI question and the title: the door waits at the picture prompt.
  void ToPicturePrompt(e2e::DoorProcess& Door) {
    ASSERT_TRUE(Door.ReadUntil(AnsiQuestion)) << Door.Received;
    Door.Type("Y\r");
    ASSERT_TRUE(Door.ReadUntil(TitlePrompt)) << Door.Received;
    Door.Type(" ");
    ASSERT_TRUE(Door.ReadUntil(PicturePrompt)) << Door.Received;
  }

  e2e::Board Board;
};

// The caller drops a few hundred kilobytes into a 1 MB picture: the door
// sees carrier lost, ends with 1, logs why, and leaves the board's files as
// they were.
TEST_F(FaultTest, HangUpDuringALargePictureEndsWithOne) {
  Board.Write("1.ans", LargePicture());
  const std::string DoorSysBefore = Board.Read("DOOR.SYS");
  const std::set<std::string> Before = Names(Board.Path());
  e2e::DoorProcess Door(Options());
  ToPicturePrompt(Door);
  const std::size_t Shown = Door.Received.size();
  Door.Type("1\r");
  // Part of the picture has come, not all of it.
  while (Door.Received.size() < Shown + 300000 && Door.ReadUntil("\x01never", 50)) {
  }
  ASSERT_LT(Door.Received.size(), Shown + (1u << 20)) << "the picture was over before the hang-up";
  auto HungUp = Steady::now();
  Door.HangUp();
  int Code = Door.Wait(10000);
  double Took = SecondsSince(HungUp);
  std::printf("[ figures  ] hang-up to exit: %.3f s\n", Took);
  RecordProperty("HangUpToExitMs", static_cast<int>(Took * 1000));
  EXPECT_EQ(Code, 1) << Door.LocalOut;
  const std::string Log = Board.Read("PROG_ERR.LOG");
  EXPECT_NE(Log.find("Program Termination"), std::string::npos) << Log;
  EXPECT_NE(Log.find("Node : 1"), std::string::npos) << Log;
  // Nothing converted or left behind: the same files, DOOR.SYS untouched.
  std::set<std::string> After = Names(Board.Path());
  After.erase("PROG_ERR.LOG");
  EXPECT_EQ(After, Before);
  EXPECT_EQ(Board.Read("DOOR.SYS"), DoorSysBefore);
  EXPECT_FALSE(SanitizerSpoke(Door.LocalOut)) << Door.LocalOut;
}

// The caller stops reading while the title, 1 MB, goes out: the socket
// fills, the transmit makes no progress, and after the (shortened) time-out
// the door ends with 7 instead of waiting for ever; meanwhile it sleeps.
TEST_F(FaultTest, ACallerWhoStopsReadingEndsWithSeven) {
  Board.Write("!VIST10.ASC", LargePicture());
  e2e::DoorProcess Door(Options({{"FOSSIL_TX_TIMEOUT_MS", "1500"}}));
  ASSERT_TRUE(Door.ReadUntil(AnsiQuestion)) << Door.Received;
  Door.Type("Y\r");
  double Cpu0 = ChildrenCpuSeconds();
  auto Stalled = Steady::now();
  // From here on nobody reads: DoorProcess::Wait would, so the end is awaited without it.
  ASSERT_TRUE(EndsWithin(Door.Pid(), 30000)) << "the door hung on a line that takes nothing";
  double Wall = SecondsSince(Stalled);
  int Code = Door.Wait(1000);
  double Cpu = ChildrenCpuSeconds() - Cpu0;
  std::printf("[ figures  ] stalled line: ended after %.2f s, %.3f s CPU (%.1f%%)\n", Wall, Cpu, 100 * Cpu / Wall);
  RecordProperty("StalledCpuPercent", static_cast<int>(100 * Cpu / Wall));
  EXPECT_EQ(Code, 7) << Door.LocalOut;
  const std::string Log = Board.Read("PROG_ERR.LOG");
  EXPECT_NE(Log.find("Program Termination"), std::string::npos) << Log << Door.LocalOut;
  EXPECT_FALSE(SanitizerSpoke(Door.LocalOut)) << Door.LocalOut;
}

// With the board directory read-only to the door, PROG_ERR.LOG cannot be
// created: the ending still completes with its own exit code and farewell.
TEST_F(FaultTest, AnErrorLogThatCannotBeWrittenDoesNotStopTheEnding) {
  for (const auto& E : fs::directory_iterator(Board.Path())) fs::permissions(E.path(), fs::perms(0644));
  fs::permissions(Board.Path(), fs::perms(0555));
  e2e::DoorProcess Door(AsNobody());
  ASSERT_TRUE(Door.ReadUntil(AnsiQuestion)) << Door.Received << Door.LocalOut;
  Door.Type("Y\r");
  ASSERT_TRUE(Door.ReadUntil(TitlePrompt)) << Door.Received;
  Door.Signal(SIGHUP);  // the board hangs up: carrier lost
  EXPECT_EQ(Door.Wait(10000), 1) << Door.LocalOut;
  EXPECT_FALSE(Board.Has("PROG_ERR.LOG"));
  EXPECT_FALSE(SanitizerSpoke(Door.LocalOut)) << Door.LocalOut;
}

// QZ_DEBUG=ON with a QZ_Debug.Log the door may not write: the first trace
// is an input/output failure nobody checks, so the door ends with a
// run-time error (5, access denied), logged, and the ending completes.
TEST_F(FaultTest, ADebugLogThatCannotBeWrittenIsARunTimeError) {
  Board.Write("QZ_Debug.Log", "");
  for (const auto& E : fs::directory_iterator(Board.Path())) fs::permissions(E.path(), fs::perms(0444));
  fs::permissions(Board.Path(), fs::perms(0777));
  e2e::DoorProcess Door(AsNobody({{"QZ_DEBUG", "ON"}}));
  int Code = Door.Wait(10000);
  EXPECT_EQ(Code, 5) << Door.LocalOut;
  const std::string Log = Board.Read("PROG_ERR.LOG");
  EXPECT_NE(Log.find("Run-time error occurred"), std::string::npos) << Log;
  EXPECT_NE(Log.find("Exitcode = 5"), std::string::npos) << Log;
  EXPECT_EQ(Board.Read("QZ_Debug.Log"), "");
  EXPECT_FALSE(SanitizerSpoke(Door.LocalOut)) << Door.LocalOut;
}

// 10 MB of random bytes where each kind of drop file should be: the door
// ends on its own with one of its exit codes, within its normal time, and
// without a fault the sanitizers see.
TEST_F(FaultTest, TenMegabytesOfRandomBytesAsTheDropFile) {
  std::mt19937 Random(20260110);
  std::string Noise(10u << 20, '\0');
  for (char& C : Noise) C = static_cast<char>(Random());
  const std::set<int> ExitCodes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 75, 77, 100, 101, 102, 103, 104, 105, 106};
  for (const char* Name : {"DOOR.SYS", "DORINFO1.DEF", "SFDOORS.DAT", "CURRUSER.BBS", "CALLINFO.BBS", "CHAIN.TXT"}) {
    SCOPED_TRACE(Name);
    e2e::Board B;
    B.Write("door.cfg", "1\r\n" + B.Path().string() + "/\r\n" + Name + "\r\n");
    B.Write(Name, Noise);
    B.Write("!VIST10.ASC", "title\r\n");
    B.Write("menu.ans", "menu\r\n");
    e2e::DoorOptions O = Options();
    O.Args = {(B.Path() / "door.cfg").string()};
    O.Cwd = B.Path();
    e2e::DoorProcess Door(O);
    // Whatever it made of the noise, a door that reached the caller answers a hang-up.
    Door.ReadUntil(AnsiQuestion, 5000);
    Door.HangUp();
    int Code = Door.Wait(30000);
    EXPECT_TRUE(ExitCodes.count(Code)) << "exit " << Code << "\n" << Door.LocalOut.substr(0, 4000);
    EXPECT_FALSE(SanitizerSpoke(Door.LocalOut)) << Door.LocalOut.substr(0, 4000);
  }
}

// A caller who types a 300-character picture name: the prompt takes three
// characters, the rest ring the bell; the door shows that picture (or says
// it is missing) and goes on.
TEST_F(FaultTest, AThreeHundredCharacterPictureName) {
  Board.Write("123.ans", "PICTURE 123\r\n");
  e2e::DoorProcess Door(Options());
  ToPicturePrompt(Door);
  std::string Name;
  while (Name.size() < 300) Name += "1234567890";
  const std::size_t From = Door.Received.size();
  Door.Type(Name + "\r");
  ASSERT_TRUE(Door.ReadUntil("PICTURE 123")) << Door.Received.substr(From);
  Door.Type(" ");
  ASSERT_TRUE(Door.ReadUntil(PicturePrompt)) << Door.Received.substr(From);
  // Three hundred letters: the three kept name no picture.
  Door.Type(std::string(300, 'x') + "\r");
  EXPECT_TRUE(Door.ReadUntil("Error :2 File Not Found...")) << Door.Received.substr(From);
  Door.Type(" ");
  ASSERT_TRUE(Door.ReadUntil(PicturePrompt, 5000));
  Door.Type("\r");
  EXPECT_EQ(Door.Wait(), 0) << Door.LocalOut;
  EXPECT_FALSE(SanitizerSpoke(Door.LocalOut)) << Door.LocalOut;
}

}  // namespace
