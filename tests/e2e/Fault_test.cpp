// The built programs under faults a board meets: a caller who drops in the
// middle of a large picture or stops reading, a door killed while the
// board's EXITINFO.BBS is converted, log files that cannot be written, and
// hostile drop files and answers; many nodes ending into one log, a board
// stopping the door wherever it waits, a sysop's terminal that stops
// reading or cannot be used, FIFOs and devices for files, a file-size
// limit, a full disk, and a telnet client's overlong subnegotiation.
//
// The tests run as root, and root writes through any mode bits. Where a
// file or directory must be unwritable, the door runs as the unprivileged
// user nobody (through setpriv) in a board that root owns: then the mode
// bits hold, as they do for a board's door account.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "common/TestData.h"
#include "e2e/DoorBoard.h"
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

/// The process is asleep (in a wait or a blocked call), as /proc tells.
bool Asleep(int Pid) {
  std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
  std::string Line;
  std::getline(Stat, Line);
  const std::size_t Name = Line.rfind(')');  // the name in brackets may hold anything
  return Name != std::string::npos && Line.size() > Name + 2 && Line[Name + 2] == 'S';
}

/// The door's transmit buffer: it writes to the line at most this much at once.
constexpr std::size_t TransmitBuffer = 8192;

/// What a socketpair like the caller's line holds, unread, before a writer
/// of a transmit buffer at a time can add no more.
std::size_t LineCapacity() {
  int Pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Pair) != 0) return 0;
  const std::string Chunk(TransmitBuffer, 'x');
  std::size_t Held = 0;
  for (ssize_t N; (N = send(Pair[1], Chunk.data(), Chunk.size(), MSG_DONTWAIT)) > 0;) Held += static_cast<std::size_t>(N);
  close(Pair[0]);
  close(Pair[1]);
  return Held;
}

/// Waits until the caller's line is full: the door asleep, so much unread
/// in the line that another transmit buffer would not fit, and nothing
/// added for a quarter of a second. False when that does not come within
/// TimeoutMs (a door that has sent all it had and waits for a key).
bool LineFills(e2e::DoorProcess& Door, int TimeoutMs) {
  const std::size_t Capacity = LineCapacity();
  const std::size_t Full = Capacity > TransmitBuffer ? Capacity - TransmitBuffer : Capacity;
  std::size_t Last = 0;
  auto Since = Steady::now();
  for (auto End = Steady::now() + std::chrono::milliseconds(TimeoutMs); Steady::now() < End;) {
    const std::size_t Now = Door.Waiting();
    if (Now < Full || Now != Last || !Asleep(Door.Pid())) {
      Last = Now;
      Since = Steady::now();
    } else if (Steady::now() - Since >= std::chrono::milliseconds(250)) {
      std::printf("[ figures  ] the line full: %zu bytes unread (a line takes %zu)\n", Now, Capacity);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

double ChildrenCpuSeconds() {
  struct rusage U;
  getrusage(RUSAGE_CHILDREN, &U);
  return double(U.ru_utime.tv_sec + U.ru_stime.tv_sec) + double(U.ru_utime.tv_usec + U.ru_stime.tv_usec) / 1e6;
}

/// The entries of a log, split where each "Date :" line begins; false
/// when anything in it is not a whole termination entry of Reason.
::testing::AssertionResult AllWholeEntries(const std::string& Log, std::size_t Want, const std::string& Reason) {
  std::vector<std::string> Lines = e2e::LogLines(Log);
  if (Lines.size() != 4 * Want)
    return ::testing::AssertionFailure() << Lines.size() << " lines, not " << 4 * Want << ":\n" << Log;
  for (std::size_t I = 0; I < Lines.size(); I += 4) {
    auto R = e2e::IsTerminationEntry(Lines, I, "1", Reason);
    if (!R) return R << " (entry " << I / 4 + 1 << ")";
  }
  return ::testing::AssertionSuccess();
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
  // Part of the picture has come, not all of it: the rest waits in the
  // line (a socketpair holds far less than the 700 KB left), however fast
  // the door sends.
  ASSERT_TRUE(Door.ReadAtLeast(Shown + 300000)) << Door.Received.size();
  ASSERT_LT(Door.Received.size() + Door.Waiting(), Shown + LargePicture().size())
      << "the whole picture had come before the hang-up";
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
  // The sysop is told where it happened; the board's log keeps the DOS
  // program's form, the address alone.
  EXPECT_NE(Door.LocalOut.find("Run-time error 5 (File access denied) at DebugLog.cpp:"), std::string::npos)
      << Door.LocalOut;
  EXPECT_EQ(Log.find("DebugLog.cpp"), std::string::npos) << Log;
}

// 10 MB of random bytes where each kind of drop file should be: the door
// ends on its own with one of its exit codes, within its normal time, and
// (as every door the harness runs) without a fault the sanitizers see.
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
}

// The usual board: one door directory, many nodes. A board going down
// hangs up on all of them at once, and each door finds PROG_ERR.LOG
// missing or just created by another: every entry is kept, whole, none
// run into another.
TEST_F(FaultTest, SixtyDoorsEndingAtOnceKeepEveryEntry) {
  constexpr int Doors = 60;
  std::vector<std::unique_ptr<e2e::DoorProcess>> Nodes;
  for (int I = 0; I < Doors; ++I) Nodes.push_back(std::make_unique<e2e::DoorProcess>(Options()));
  for (auto& D : Nodes) ASSERT_TRUE(D->ReadUntil(AnsiQuestion, 60000)) << D->Received;
  ASSERT_FALSE(Board.Has("PROG_ERR.LOG"));
  for (auto& D : Nodes) D->Signal(SIGHUP);
  for (auto& D : Nodes) EXPECT_EQ(D->Wait(60000), 1) << D->LocalOut;
  EXPECT_TRUE(AllWholeEntries(Board.Read("PROG_ERR.LOG"), Doors, "Carrier Lost"));
}

// The caller types but does not read: the title (1 MB) fills the line.
// The board stops the door with SIGTERM and kills it a few seconds later:
// the door must end by itself before that, with 1 and its whole entry,
// not run on to the 60-second transmit time-out.
TEST_F(FaultTest, TerminationWhileTheCallerDoesNotReadEndsWithOne) {
  Board.Write("!VIST10.ASC", LargePicture());
  e2e::DoorProcess Door(Options());
  ASSERT_TRUE(Door.ReadUntil(AnsiQuestion)) << Door.Received;
  Door.Type("Y\r");
  ASSERT_TRUE(LineFills(Door, 20000)) << Door.Waiting() << " bytes in the line";
  auto Stopped = Steady::now();
  Door.Signal(SIGTERM);
  // Loosely: the transmit time-out is 60 s, a board's grace a few.
  ASSERT_TRUE(EndsWithin(Door.Pid(), 20000)) << "SIGTERM did not end a door whose caller does not read";
  std::printf("[ figures  ] SIGTERM to exit with the caller's line full: %.3f s\n", SecondsSince(Stopped));
  EXPECT_EQ(Door.Wait(1000), 1) << Door.LocalOut;
  EXPECT_TRUE(AllWholeEntries(Board.Read("PROG_ERR.LOG"), 1, "Carrier Lost"));
}

// A tcp: line whose board does not answer the connection (its listen
// queue is full, so the connection waits): SIGTERM ends the door there
// too, with 1 and its entry, not after the ten seconds the connection may
// take, nor as a missing FOSSIL.
TEST_F(FaultTest, TerminationWhileTheLineConnectsEndsWithOne) {
  int Listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in At{};
  At.sin_family = AF_INET;
  At.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t Len = sizeof At;
  ASSERT_EQ(bind(Listener, reinterpret_cast<sockaddr*>(&At), Len), 0);
  ASSERT_EQ(listen(Listener, 0), 0);
  getsockname(Listener, reinterpret_cast<sockaddr*>(&At), &Len);
  std::vector<int> Waiting;  // they fill the queue, nobody accepts them
  for (int I = 0; I < 4; ++I) {
    int C = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    (void)connect(C, reinterpret_cast<sockaddr*>(&At), Len);  // non-blocking: in progress, or queued
    Waiting.push_back(C);
  }
  e2e::DoorOptions O = Options();
  O.Env["FOSSIL_COM1"] = "tcp:127.0.0.1:" + std::to_string(ntohs(At.sin_port));
  O.CallerOnSocket = false;
  e2e::DoorProcess Door(O);
  ASSERT_FALSE(EndsWithin(Door.Pid(), 1500)) << "the connection did not wait: " << (Door.Wait(1000), Door.LocalOut);
  auto Stopped = Steady::now();
  Door.Signal(SIGTERM);
  ASSERT_TRUE(EndsWithin(Door.Pid(), 8000)) << "SIGTERM did not end a door waiting for its connection";
  std::printf("[ figures  ] SIGTERM to exit while the line connects: %.3f s\n", SecondsSince(Stopped));
  EXPECT_EQ(Door.Wait(1000), 1) << Door.LocalOut;
  EXPECT_TRUE(AllWholeEntries(Board.Read("PROG_ERR.LOG"), 1, "Carrier Lost"));
  for (int C : Waiting) close(C);
  close(Listener);
}

// The sysop's terminal (LOCAL_TTY, a pty here) stops reading, as a frozen
// ssh session does: the door does not wait for it. The caller's 1 MB
// picture goes out whole, and SIGTERM still ends the door with 1.
TEST_F(FaultTest, ASysopTerminalThatStopsReadingHoldsNothingUp) {
  const std::string Last = "THE LAST LINE OF IT";
  Board.Write("1.ans", LargePicture() + "\r\n" + Last + "\r\n");
  int Master = -1, Slave = -1;
  ASSERT_EQ(openpty(&Master, &Slave, nullptr, nullptr, nullptr), 0);
  fcntl(Master, F_SETFD, FD_CLOEXEC);
  const std::string Tty = ttyname(Slave);
  close(Slave);
  e2e::DoorProcess Door(Options({{"LOCAL_TTY", Tty}, {"TERM", "xterm"}}));
  ToPicturePrompt(Door);
  const std::size_t Shown = Door.Received.size();
  Door.Type("1\r");
  auto Ends = [&] { return Door.Received.find(Last, Shown) != std::string::npos; };
  for (auto Until = Steady::now() + std::chrono::seconds(60); !Ends() && Steady::now() < Until;)
    Door.ReadUntil("\x01never", 50);
  EXPECT_TRUE(Ends()) << "the picture stopped after " << Door.Received.size() - Shown << " bytes";
  Door.Signal(SIGTERM);
  EXPECT_EQ(Door.Wait(30000), 1) << Door.LocalOut;
  EXPECT_TRUE(AllWholeEntries(Board.Read("PROG_ERR.LOG"), 1, "Carrier Lost"));
  close(Master);
}

// A LOCAL_TTY the door cannot use: the door goes on headless and says why
// on standard error (the board's log here), never to the caller.
TEST_F(FaultTest, ALocalTtyThatCannotBeUsedIsNamed) {
  const std::string Missing = (Board.Path() / "no-such-tty").string();
  struct Case {
    std::string Tty, Why;
  } Cases[] = {
      {Missing, "LOCAL_TTY=" + Missing + " cannot be opened: No such file or directory"},
      {"/dev/null", "LOCAL_TTY=/dev/null is not a terminal"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Tty);
    e2e::DoorProcess Door(Options({{"LOCAL_TTY", C.Tty}}));
    ASSERT_TRUE(Door.ReadUntil(AnsiQuestion)) << Door.Received;
    Door.Type("\x03");  // Ctrl-C: the quick exit
    EXPECT_EQ(Door.Wait(), 0) << Door.LocalOut;
    EXPECT_NE(Door.LocalOut.find("vistorin: " + C.Why + "; the sysop's screen is not shown (the door runs headless)\n"),
              std::string::npos)
        << Door.LocalOut;
    EXPECT_EQ(Door.Received.find("LOCAL_TTY"), std::string::npos) << Door.Received;
  }
}

// A FIFO or a device where the board's files should be: the door neither
// blocks in the open nor reads for ever. DOOR.SYS is a run-time error 5
// (access denied); the configuration file cannot be opened (the sharing
// error, exit 0); PROG_ERR.LOG is skipped like an unwritable one.
TEST_F(FaultTest, BoardFilesThatAreNotRegularFiles) {
  struct Case {
    const char* Name;
    bool Fifo;  // else a link to /dev/zero
    int Want;
  } Cases[] = {
      {"DOOR.SYS", true, 5}, {"DOOR.SYS", false, 5}, {"door.cfg", true, 0}, {"door.cfg", false, 0},
      {"PROG_ERR.LOG", true, 1}, {"PROG_ERR.LOG", false, 1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(::testing::Message() << C.Name << (C.Fifo ? " as a FIFO" : " as /dev/zero"));
    e2e::Board B;
    B.Write("door.cfg", "1\r\n" + B.Path().string() + "/\r\nDOOR.SYS\r\n");
    B.Write("DOOR.SYS", DoorSys);
    B.Write("!VIST10.ASC", "title\r\n");
    B.Write("menu.ans", "menu\r\n");
    const fs::path Odd = B.Path() / C.Name;
    fs::remove(Odd);
    if (C.Fifo) ASSERT_EQ(mkfifo(Odd.c_str(), 0666), 0);
    else fs::create_symlink("/dev/zero", Odd);
    e2e::DoorOptions O = Options();
    O.Args = {(B.Path() / "door.cfg").string()};
    O.Cwd = B.Path();
    e2e::DoorProcess Door(O);
    if (C.Want == 1) {
      ASSERT_TRUE(Door.ReadUntil(AnsiQuestion)) << Door.Received;
      Door.Signal(SIGHUP);
    }
    ASSERT_TRUE(EndsWithin(Door.Pid(), 20000)) << "the door hung";
    EXPECT_EQ(Door.Wait(1000), C.Want) << Door.LocalOut;
    const std::string Log = std::string(C.Name) == "PROG_ERR.LOG" ? "" : B.Read("PROG_ERR.LOG");
    if (C.Want == 5) {
      EXPECT_NE(Log.find("Exitcode = 5\r\nDOS ERROR      :File access denied\r\n"), std::string::npos) << Log;
    } else if (C.Want == 0) {
      EXPECT_EQ(Log, "");
      EXPECT_NE(Door.LocalOut.find("File Sharing error occured while accessing file"), std::string::npos)
          << Door.LocalOut;
    }
    EXPECT_EQ(C.Fifo ? fs::is_fifo(Odd) : fs::is_symlink(Odd), true);
  }
}

// A file-size limit (ulimit -f) that the next entry would cross: the write
// fails instead of the signal killing the door mid-entry, the entry is
// left out whole, and the sysop's terminal is given back. With tracing on,
// the trace line that does not fit is a run-time error 101, logged.
TEST_F(FaultTest, AFileSizeLimitLeavesWholeEntriesAndTheTerminalRestored) {
  std::string Old;
  while (Old.size() < 3000)
    Old += "Date : 12-21-26 At 23:59:59\r\nProgram Termination\r\nNode : 1\r\nCarrier Lost\r\n";
  const std::string Limit = std::to_string(Old.size() + 40);  // less than one entry more
  struct Case {
    const char* Name;
    bool Trace;
    int Want;
  } Cases[] = {{"the error log at its limit", false, 1}, {"the debug log at its limit", true, 101}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    e2e::Board B;
    B.Write("door.cfg", "1\r\n" + B.Path().string() + "/\r\nDOOR.SYS\r\n");
    B.Write("DOOR.SYS", DoorSys);
    B.Write("!VIST10.ASC", "title\r\n");
    B.Write("menu.ans", "menu\r\n");
    B.Write(C.Trace ? "QZ_Debug.Log" : "PROG_ERR.LOG", Old);
    int Master = -1, Slave = -1;
    ASSERT_EQ(openpty(&Master, &Slave, nullptr, nullptr, nullptr), 0);
    fcntl(Master, F_SETFD, FD_CLOEXEC);
    fcntl(Master, F_SETFL, O_NONBLOCK);
    struct termios Before {};
    tcgetattr(Slave, &Before);
    const std::string Tty = ttyname(Slave);
    e2e::DoorOptions O = Options({{"LOCAL_TTY", Tty}, {"TERM", "xterm"}});
    if (C.Trace) O.Env["QZ_DEBUG"] = "ON";
    O.Args = {"--fsize=" + Limit, O.Program, (B.Path() / "door.cfg").string()};
    O.Program = "/usr/bin/prlimit";
    O.Cwd = B.Path();
    std::string Screen;
    auto Drain = [&] {
      char Buf[4096];
      for (ssize_t N; (N = read(Master, Buf, sizeof Buf)) > 0;) Screen.append(Buf, static_cast<std::size_t>(N));
    };
    e2e::DoorProcess Door(O);
    if (!C.Trace) {
      for (auto Until = Steady::now() + std::chrono::seconds(20);
           Door.Received.find(AnsiQuestion) == std::string::npos && Steady::now() < Until;) {
        Drain();
        Door.ReadUntil(AnsiQuestion, 20);
      }
      Door.Signal(SIGHUP);
    }
    for (auto Until = Steady::now() + std::chrono::seconds(20); !EndsWithin(Door.Pid(), 20) && Steady::now() < Until;)
      Drain();
    int Code = Door.Wait(1000);
    Drain();
    EXPECT_EQ(Code, C.Want) << Door.LocalOut;
    if (C.Trace) {
      EXPECT_EQ(B.Read("QZ_Debug.Log"), Old);
      EXPECT_NE(B.Read("PROG_ERR.LOG").find("Exitcode = 101\r\nI/O ERROR      :Disk write error\r\n"),
                std::string::npos)
          << B.Read("PROG_ERR.LOG");
    } else {
      EXPECT_EQ(B.Read("PROG_ERR.LOG"), Old);
    }
    // Back from the alternate screen (or on a line of its own below the
    // last screen where there is none; the pty turns the line end into CR
    // LF), and the terminal's modes as they were.
    EXPECT_TRUE(Screen.find("\x1b[?1049l") != std::string::npos || Screen.ends_with("\x1b[0m\x1b[r\x1b[25;1H\r\r\n"))
        << e2e::Visible(Screen.substr(Screen.size() > 300 ? Screen.size() - 300 : 0));
    struct termios After {};
    tcgetattr(Slave, &After);
    EXPECT_EQ(After.c_lflag, Before.c_lflag);
    EXPECT_EQ(After.c_iflag, Before.c_iflag);
    close(Slave);
    close(Master);
  }
}

// A board directory on a small file system that is full: the entry that
// does not fit leaves nothing behind, not a torn piece for the next entry
// to run on from. A tmpfs of its own is mounted for it (root only).
TEST_F(FaultTest, AFullFileSystemLeavesNoTornEntry) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const fs::path Mount = Board.Path() / "small";
  fs::create_directory(Mount);
  if (mount("tmpfs", Mount.c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  struct Unmount {
    fs::path P;
    ~Unmount() { umount2(P.c_str(), MNT_DETACH); }
  } Later{Mount};
  auto Put = [&](const std::string& Name, const std::string& Bytes) {
    std::ofstream(Mount / Name, std::ios::binary) << Bytes;
  };
  Put("door.cfg", "1\r\n" + Mount.string() + "/\r\nDOOR.SYS\r\n");
  Put("DOOR.SYS", DoorSys);
  Put("!VIST10.ASC", "title\r\n");
  Put("menu.ans", "menu\r\n");
  // The log's last page has 40 bytes left, and there is no other page.
  const std::string Old = std::string(4096 - 42, 'x') + "\r\n";
  Put("PROG_ERR.LOG", Old);
  {
    std::ofstream Fill(Mount / "filler", std::ios::binary);
    const std::string Page(4096, 'f');
    while (Fill.write(Page.data(), Page.size())) Fill.flush();
  }
  {
    std::ofstream Fill(Mount / "filler2", std::ios::binary);
    while (Fill.put('f')) Fill.flush();
  }
  e2e::DoorOptions O = Options();
  O.Args = {(Mount / "door.cfg").string()};
  O.Cwd = Mount;
  e2e::DoorProcess Door(O);
  ASSERT_TRUE(Door.ReadUntil(AnsiQuestion)) << Door.Received << Door.LocalOut;
  Door.Signal(SIGHUP);
  EXPECT_EQ(Door.Wait(20000), 1) << Door.LocalOut;
  EXPECT_EQ(Board.Read("small/PROG_ERR.LOG"), Old);
}

// A telnet caller's client sends a subnegotiation of 17,000 bytes, longer
// than the parser's buffer, with a Ctrl-C inside it: none of it is a key.
// The door does not quick-exit; the picture typed after it is shown.
TEST_F(FaultTest, ALongSubnegotiationIsNotReadAsKeys) {
  Board.Write("1.ans", "PICTURE ONE\r\n");
  e2e::DoorOptions O = Options();
  O.Env["FOSSIL_COM1"] = "telnet:3";
  e2e::DoorProcess Door(O);
  ToPicturePrompt(Door);
  const std::size_t From = Door.Received.size();
  std::string Sb = "\xFF\xFA\x18";  // IAC SB TERMINAL-TYPE
  for (int I = 0; I < 17000; ++I) Sb += I == 16900 ? '\x03' : static_cast<char>('a' + I % 26);
  Sb += "\xFF\xF0";
  Door.Type(Sb + "1\r");
  EXPECT_TRUE(Door.ReadUntil("PICTURE ONE")) << e2e::Visible(Door.Received.substr(From, 2000));
  EXPECT_EQ(Door.Received.find("Quick Exit", From), std::string::npos);
  Door.HangUp();
  EXPECT_EQ(Door.Wait(), 1) << Door.LocalOut;
}

}  // namespace
