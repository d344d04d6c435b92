// Watching a headless node: the door runs for a caller on a socket with no
// terminal of the sysop's, and `vistorin --watch` in a tmux pane shows its
// screen and sends the sysop's keys; the caller's bytes are the same with
// and without watchers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>

#include "e2e/DoorBoard.h"
#include "e2e/DoorProcess.h"
#include "e2e/TmuxPane.h"

namespace {

namespace fs = std::filesystem;
using e2e::Visible;

const std::string AppBottom = " [F9] Twit User       Thanks for Supporting Shareware       [F10] Return to BBS";

/// A run directory of the sysop's own, as XDG_RUNTIME_DIR names one.
class RunDir : public testdirs::ScratchDir {
 public:
  RunDir() : ScratchDir("vistorin-xdg") { fs::permissions(Path(), fs::perms::owner_all, fs::perm_options::replace); }
  fs::path Watch() const { return Path() / "vistorin"; }
  fs::path Socket(int Node) const { return Watch() / ("node" + std::to_string(Node) + ".sock"); }
};

e2e::DoorOptions Watched(const e2e::DoorBoard& Board, const RunDir& Run) {
  e2e::DoorOptions O = Board.Options();
  O.Env["VISTORIN_WATCH"] = "on";
  O.Env["XDG_RUNTIME_DIR"] = Run.Path().string();
  return O;
}

/// A watcher in a pane: a script, so that its exit status is written by
/// the shell that ran it and not expanded by the one that made the pane.
class WatcherPane {
 public:
  WatcherPane(const RunDir& Run, const std::string& Name, const std::string& Args = "")
      : Script(Run.Path() / (Name + ".sh")), Status(Run.Path() / (Name + ".status")) {
    std::ofstream(Script) << "#!/bin/sh\nXDG_RUNTIME_DIR='" << Run.Path().string() << "' TERM=xterm-256color '"
                          << e2e::BuildPath("vistorin") << "' --watch " << Args << "\necho $? > '"
                          << Status.string() << "'\nexec sleep 600\n";
    fs::permissions(Script, fs::perms::owner_all);
    Pane.emplace(Name, "exec " + Script.string());
  }
  e2e::TmuxPane& operator*() { return *Pane; }
  e2e::TmuxPane* operator->() { return &*Pane; }
  /// The watcher's exit status once it has ended; -1 after about ten seconds.
  int ExitStatus() const { return e2e::ExitStatusIn(Status); }
  void Kill() { Pane.reset(); }

 private:
  fs::path Script, Status;
  std::optional<e2e::TmuxPane> Pane;
};

TEST(WatchTest, TheWatcherShowsTheNodeAndItsKeysActOnTheDoor) {
  if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  RunDir Run;
  e2e::DoorBoard Board;
  e2e::DoorProcess Door(Watched(Board, Run));
  e2e::ToPicturePrompt(Door);

  // No node named: the one door running is watched.
  WatcherPane W(Run, "watch");
  ASSERT_TRUE(W->WaitForRow(25, AppBottom)) << W->Capture();
  EXPECT_NE(W->Capture().find("MENU"), std::string::npos) << W->Capture();
  EXPECT_NE(W->Row(24).find("Time Left: "), std::string::npos) << W->Capture();

  W->Keys("F2");
  ASSERT_TRUE(W->WaitForRow(24, " BBS Name:   ")) << W->Capture();
  W->Keys("F1");
  ASSERT_TRUE(W->WaitForRow(25, AppBottom)) << W->Capture();

  // The sysop types for the caller: picture 1.
  W->Keys("1 Enter");
  ASSERT_TRUE(Door.ReadUntil("ONE\r\n")) << Visible(Door.Received);
  ASSERT_TRUE(W->WaitFor("ONE")) << W->Capture();

  // F9: the sysop hangs up on the caller; the watcher says why it ended.
  W->Keys("F9");
  EXPECT_EQ(Door.Wait(), 77) << Door.LocalOut;
  ASSERT_TRUE(W->WaitFor("exit code 77")) << W->Capture();
  EXPECT_EQ(W.ExitStatus(), 0);
  for (const char* Text : {"Twit User", "BBS Name:"}) EXPECT_EQ(Door.Received.find(Text), std::string::npos) << Text;
  // The door takes its socket with it.
  EXPECT_FALSE(fs::exists(Run.Socket(3)));
}

TEST(WatchTest, CtrlRightBracketDetachesAndTheDoorGoesOn) {
  if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  RunDir Run;
  e2e::DoorBoard Board;
  e2e::DoorProcess Door(Watched(Board, Run));
  e2e::ToPicturePrompt(Door);
  WatcherPane W(Run, "detach", "3");
  ASSERT_TRUE(W->WaitForRow(25, AppBottom)) << W->Capture();
  // On a terminal of 24 rows the node's status lines stay in view, as on
  // its own console: the top row is given up, and the watcher says so
  // (over the upper status line, for a while).
  W->Resize(80, 24);
  ASSERT_EQ(W->Show("#{pane_height}"), "24");
  ASSERT_TRUE(W->WaitForRow(24, AppBottom)) << W->Capture();
  EXPECT_EQ(W->Row(23), "Terminal 80 x 24 is smaller than 80 x 25: top row not shown") << W->Capture();
  W->Keys("C-]");
  ASSERT_TRUE(W->WaitFor("detached from node 3")) << W->Capture();
  EXPECT_EQ(W.ExitStatus(), 0);

  Door.Type("1\r");
  ASSERT_TRUE(Door.ReadUntil("ONE\r\n")) << Visible(Door.Received);
  // A second watcher after the first has gone.
  WatcherPane Again(Run, "again", "3");
  ASSERT_TRUE(Again->WaitFor("ONE")) << Again->Capture();
  Door.Type(" ");
  ASSERT_TRUE(Door.ReadUntil("to quit ? ", 10000)) << Visible(Door.Received);
  Door.Type("\r");
  EXPECT_EQ(Door.Wait(), 0) << Door.LocalOut;
  ASSERT_TRUE(Again->WaitFor("exit code 0")) << Again->Capture();
}

TEST(WatchTest, SeveralWatchersAllSeeTheNodeAndAllMayType) {
  if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  RunDir Run;
  e2e::DoorBoard Board;
  e2e::DoorProcess Door(Watched(Board, Run));
  e2e::ToPicturePrompt(Door);
  WatcherPane First(Run, "first", "3"), Second(Run, "second", "3");
  ASSERT_TRUE(First->WaitForRow(25, AppBottom)) << First->Capture();
  ASSERT_TRUE(Second->WaitForRow(25, AppBottom)) << Second->Capture();
  // The second one's F2 switches the page on both screens.
  Second->Keys("F2");
  ASSERT_TRUE(First->WaitForRow(24, " BBS Name:   ")) << First->Capture();
  ASSERT_TRUE(Second->WaitForRow(24, " BBS Name:   ")) << Second->Capture();
  // The first one types for the caller.
  First->Keys("1 Enter");
  ASSERT_TRUE(Door.ReadUntil("ONE\r\n")) << Visible(Door.Received);
  ASSERT_TRUE(Second->WaitFor("ONE")) << Second->Capture();
  Door.Type(" ");
  ASSERT_TRUE(Door.ReadUntil("to quit ? ", 10000));
  Door.Type("\r");
  EXPECT_EQ(Door.Wait(), 0) << Door.LocalOut;
  ASSERT_TRUE(First->WaitFor("exit code 0")) << First->Capture();
  ASSERT_TRUE(Second->WaitFor("exit code 0")) << Second->Capture();
}

/// A 1 MB picture of numbered lines, its last line a mark.
std::string BigPicture() {
  std::string S;
  for (int I = 0; S.size() < (1u << 20); ++I) S += "LINE " + std::to_string(I) + std::string(60, '.') + "\r\n";
  return S + "END OF PICTURE\r\n";
}

/// The caller's bytes of one session: picture 1 and back to the menu.
std::string CallerSees(bool WithWatcherKilledMidway) {
  RunDir Run;
  e2e::DoorBoard Board;
  Board.Write("1.ans", BigPicture());
  e2e::DoorProcess Door(Watched(Board, Run));
  e2e::ToPicturePrompt(Door);
  std::optional<WatcherPane> W;
  if (WithWatcherKilledMidway) {
    W.emplace(Run, "killed", "3");
    EXPECT_TRUE((*W)->WaitFor("MENU")) << (*W)->Capture();
  }
  const std::size_t Before = Door.Received.size();
  Door.Type("1\r");
  EXPECT_TRUE(Door.ReadAtLeast(Before + 200000)) << Door.Received.size();
  if (W) W->Kill();  // the pane's end hangs up on the watcher mid-picture
  EXPECT_TRUE(Door.ReadUntil("END OF PICTURE\r\n", 30000)) << Door.Received.size();
  Door.Type(" ");
  EXPECT_TRUE(Door.ReadUntil("to quit ? ", 10000));
  Door.Type("\r");
  EXPECT_EQ(Door.Wait(), 0) << Door.LocalOut;
  return Door.Received;
}

TEST(WatchTest, AWatcherKilledDuringAPictureLeavesTheCallersStreamWhole) {
  if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  const std::string Alone = CallerSees(false);
  const std::string Watched = CallerSees(true);
  ASSERT_GT(Alone.size(), 1u << 20);
  EXPECT_EQ(Alone.size(), Watched.size());
  EXPECT_TRUE(Alone == Watched) << "the streams differ from byte "
                                << std::mismatch(Alone.begin(), Alone.end(), Watched.begin(), Watched.end()).first -
                                       Alone.begin();
}

/// A message of the watch protocol: the type, four bytes of length, the bytes.
std::string Message(char Type, const std::string& Payload = "") {
  std::string M(1, Type);
  const auto N = static_cast<std::uint32_t>(Payload.size());
  for (int I = 0; I < 4; ++I) M.push_back(static_cast<char>((N >> (8 * I)) & 0xFF));
  return M + Payload;
}

/// Connects to Path, sends Request, and returns the first message that
/// comes back (what came, when the door closes first or a second passes).
std::string Ask(const fs::path& Path, const std::string& Request) {
  int Fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un A{};
  A.sun_family = AF_UNIX;
  std::strncpy(A.sun_path, Path.c_str(), sizeof A.sun_path - 1);
  if (connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0) {
    close(Fd);
    return std::string("connect: ") + std::strerror(errno);
  }
  (void)!write(Fd, Request.data(), Request.size());
  timeval Tv{1, 0};
  setsockopt(Fd, SOL_SOCKET, SO_RCVTIMEO, &Tv, sizeof Tv);
  std::string Got;
  char Buf[4096];
  auto Whole = [&] {
    if (Got.size() < 5) return false;
    std::uint32_t N = 0;
    for (int I = 0; I < 4; ++I) N |= std::uint32_t(static_cast<unsigned char>(Got[1 + I])) << (8 * I);
    return Got.size() >= 5 + N;
  };
  for (ssize_t N; !Whole() && (N = read(Fd, Buf, sizeof Buf)) > 0;) Got.append(Buf, static_cast<std::size_t>(N));
  close(Fd);
  return Got;
}

/// Ask, from a child whose user is Uid. Its file-system uid stays root, so
/// it gets through any directory's mode: only the door's look at the
/// peer's credentials can keep it out. Root only.
std::string AskAs(unsigned Uid, const fs::path& Path, const std::string& Request) {
  int Pipe[2];
  if (pipe(Pipe) != 0) return "pipe failed";
  pid_t Pid = fork();
  if (Pid == 0) {
    close(Pipe[0]);
    if (seteuid(Uid) != 0) _exit(1);
    setfsuid(0);
    const std::string Got = Ask(Path, Request);
    (void)!write(Pipe[1], Got.data(), Got.size());
    _exit(0);
  }
  close(Pipe[1]);
  std::string Got;
  char Buf[4096];
  for (ssize_t N; (N = read(Pipe[0], Buf, sizeof Buf)) > 0;) Got.append(Buf, static_cast<std::size_t>(N));
  close(Pipe[0]);
  waitpid(Pid, nullptr, 0);
  return Got;
}

// A door of a board's door account, not root (here nobody): its own user
// and root may watch, a third user may not. With the door run as root the
// two who may are one and the same.
TEST(WatchTest, ADoorNotRunAsRootLetsItsOwnUserAndRootWatch) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the door as another user and to connect as a third";
  constexpr unsigned DoorUser = 65534, Third = 65533;
  RunDir Run;
  e2e::DoorBoard Board;
  // The door's account owns its board and its run directory.
  for (const fs::path& Top : {Run.Path(), Board.Root.Path()}) {
    ASSERT_EQ(chown(Top.c_str(), DoorUser, DoorUser), 0);
    for (const auto& E : fs::recursive_directory_iterator(Top))
      ASSERT_EQ(lchown(E.path().c_str(), DoorUser, DoorUser), 0);
  }
  e2e::DoorOptions O = Watched(Board, Run);
  O.Args.insert(O.Args.begin(), O.Program);
  O.Args.insert(O.Args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups"});
  O.Program = "/usr/bin/setpriv";
  e2e::DoorProcess Door(O);
  e2e::ToPicturePrompt(Door);
  ASSERT_TRUE(fs::exists(Run.Socket(3))) << Door.LocalOut;

  EXPECT_NE(Ask(Run.Socket(3), Message('Q')).find("John Doe"), std::string::npos) << "root";
  EXPECT_NE(AskAs(DoorUser, Run.Socket(3), Message('Q')).find("John Doe"), std::string::npos) << "the door's user";
  const std::string Got = AskAs(Third, Run.Socket(3), Message('Q'));
  EXPECT_EQ(Got, Message('R', "vistorin: uid 65533 may not watch this node; only uid 65534 (the door's user) and root may"))
      << Visible(Got);
  Door.Type("\r");
  EXPECT_EQ(Door.Wait(), 0) << Door.LocalOut;
}

TEST(WatchTest, APeerOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  RunDir Run;
  e2e::DoorBoard Board;
  e2e::DoorProcess Door(Watched(Board, Run));
  e2e::ToPicturePrompt(Door);
  ASSERT_TRUE(fs::exists(Run.Socket(3)));

  // As uid 65534, with the file system's uid root: only the door's look at
  // the peer's credentials can keep it out.
  const std::string Got = AskAs(65534, Run.Socket(3), Message('A'));
  EXPECT_EQ(Got, Message('R', "vistorin: uid 65534 may not watch this node; only uid 0 (the door's user) and root may"))
      << Visible(Got);

  // The door goes on, and its own user may still watch.
  EXPECT_NE(Ask(Run.Socket(3), Message('Q')).find("John Doe"), std::string::npos);
  Door.Type("\r");
  EXPECT_EQ(Door.Wait(), 0) << Door.LocalOut;
}

TEST(WatchTest, AWatchDirectoryOthersCouldUseIsRefusedAndTheDoorGoesOn) {
  struct Case {
    const char* Name;
    std::function<void(const RunDir&)> Make;
    std::string Reason;  // on standard error; empty: the socket is offered
    bool NeedsRoot = false;
  };
  const std::vector<Case> Cases = {
      {"open to all", [](const RunDir& R) { fs::create_directory(R.Watch()); fs::permissions(R.Watch(), fs::perms(0755)); },
       "has mode 0755: others may enter it; it must be 0700"},
      {"a link", [](const RunDir& R) { fs::create_directory(R.Path() / "real", R.Path()); fs::permissions(R.Path() / "real", fs::perms(0700)); fs::create_directory_symlink(R.Path() / "real", R.Watch()); },
       "is not a directory (a link or a file stands there)"},
      {"another's", [](const RunDir& R) { fs::create_directory(R.Watch()); fs::permissions(R.Watch(), fs::perms(0700)); (void)!chown(R.Watch().c_str(), 65534, 65534); },
       "belongs to uid 65534, not to uid 0 that runs the door", true},
      {"missing", [](const RunDir&) {}, ""},
  };
  std::string NotRun;  // the cases that need root, when not root
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    if (C.NeedsRoot && geteuid() != 0) {
      NotRun += std::string(NotRun.empty() ? "" : ", ") + C.Name;
      continue;
    }
    RunDir Run;
    C.Make(Run);
    e2e::DoorBoard Board;
    e2e::DoorProcess Door(Watched(Board, Run));
    ASSERT_TRUE(Door.ReadUntil("[Y/N] ? ")) << Visible(Door.Received);
    Door.Type("\x03");
    EXPECT_EQ(Door.Wait(), 0);
    if (C.Reason.empty()) {
      EXPECT_EQ(Door.LocalOut, "");
      EXPECT_EQ(fs::status(Run.Watch()).permissions(), fs::perms::owner_all);
    } else {
      EXPECT_NE(Door.LocalOut.find(C.Reason), std::string::npos) << Door.LocalOut;
      EXPECT_NE(Door.LocalOut.find("this node cannot be watched"), std::string::npos) << Door.LocalOut;
      EXPECT_FALSE(fs::exists(Run.Socket(3)));
    }
  }
  // Switched off, the door makes nothing at all.
  RunDir Run;
  e2e::DoorBoard Board;
  e2e::DoorOptions O = Watched(Board, Run);
  O.Env["VISTORIN_WATCH"] = "off";
  e2e::DoorProcess Door(O);
  ASSERT_TRUE(Door.ReadUntil("[Y/N] ? "));
  EXPECT_FALSE(fs::exists(Run.Watch()));
  Door.Type("\x03");
  EXPECT_EQ(Door.Wait(), 0);
  if (!NotRun.empty()) GTEST_SKIP() << "needs root to make a directory another's: " << NotRun << " not run";
}

TEST(WatchTest, WhyANodeCannotBeWatchedNeverReachesACallerOnStandardError) {
  // A board that runs its doors on a pty gives them that pty as standard
  // error too.
  RunDir Run;
  fs::create_directory(Run.Watch());
  fs::permissions(Run.Watch(), fs::perms(0755));
  e2e::DoorBoard Board;
  e2e::DoorOptions O = Watched(Board, Run);
  O.Line = e2e::CallerLine::StdioPty;
  O.StderrOnLine = true;
  e2e::DoorProcess Door(O);
  e2e::ToPicturePrompt(Door);
  Door.Type("\r");
  EXPECT_EQ(Door.Wait(), 0);
  EXPECT_EQ(Door.Received.find("watch"), std::string::npos) << Visible(Door.Received);
  EXPECT_FALSE(fs::exists(Run.Socket(3)));
}

TEST(WatchTest, AStaleSocketIsReplacedAndALiveOneIsNot) {
  RunDir Run;
  fs::create_directory(Run.Watch());
  fs::permissions(Run.Watch(), fs::perms::owner_all, fs::perm_options::replace);
  {
    // A door that died: its socket is still there, nobody listens.
    int Fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un A{};
    A.sun_family = AF_UNIX;
    std::strncpy(A.sun_path, Run.Socket(3).c_str(), sizeof A.sun_path - 1);
    ASSERT_EQ(bind(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A), 0);
    close(Fd);
  }
  e2e::DoorBoard Board;
  e2e::DoorProcess First(Watched(Board, Run));
  e2e::ToPicturePrompt(First);
  EXPECT_EQ(First.LocalOut, "");
  const std::string Info = Ask(Run.Socket(3), Message('Q'));
  EXPECT_NE(Info.find("John Doe"), std::string::npos) << Visible(Info);

  // A second door on the same node leaves the first one's socket alone.
  e2e::DoorBoard Other("other");
  e2e::DoorProcess Second(Watched(Other, Run));
  ASSERT_TRUE(Second.ReadUntil("[Y/N] ? "));
  Second.Type("\x03");
  EXPECT_EQ(Second.Wait(), 0);
  EXPECT_NE(Second.LocalOut.find("another running door already offers node 3"), std::string::npos)
      << Second.LocalOut;
  EXPECT_NE(Ask(Run.Socket(3), Message('Q')).find("John Doe"), std::string::npos);
  First.Type("\r");
  EXPECT_EQ(First.Wait(), 0);
}

TEST(WatchTest, ASecondDoorOnTheNodeSaysSoOnlyOnceItHasGivenItsTerminalBack) {
  if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  // A caller on node 3; the sysop starts a local session of node 3 in a
  // terminal (make demo beside the trial board). Its screen holds what it
  // paints and nothing else; why the node cannot be watched comes after.
  RunDir Run;
  e2e::DoorBoard Board;
  e2e::DoorProcess First(Watched(Board, Run));
  e2e::ToPicturePrompt(First);
  e2e::DoorBoard Local("local");
  Local.Write("DOOR.SYS", e2e::DoorSys("COM0:"));
  Local.Write("!VIST10.ASC", std::string(79, 'T') + "\r\n");  // up to the column next to the last
  const fs::path Script = Run.Path() / "local.sh";
  std::ofstream(Script) << "cd '" << Local.Dir().string() << "' || exit 1\nXDG_RUNTIME_DIR='" << Run.Path().string()
                        << "' VISTORIN_WATCH=on TERM=xterm-256color '" << e2e::BuildPath("vistorin") << "' door.cfg\necho \"rc=$?\"\n"
                        << "exec sleep 600\n";
  e2e::TmuxPane Pane("second", "sh " + Script.string());
  const std::string Question = "Do you have ANSI.SYS installed [Y/N] ?";
  ASSERT_TRUE(Pane.WaitForRow(2, Question)) << Pane.Capture();
  ASSERT_TRUE(Pane.WaitForRow(25, AppBottom)) << Pane.Capture();
  EXPECT_EQ(Pane.Row(1), "[Must have ANSI color for this game]") << Pane.Capture();
  Pane.Keys("y Enter");
  ASSERT_TRUE(Pane.WaitFor("to continue..")) << Pane.Capture();
  // The title row as drawn: no stray character beside it in column 80.
  EXPECT_EQ(Pane.Row(1), std::string(79, 'T')) << Pane.Capture();
  Pane.Keys("x");
  ASSERT_TRUE(Pane.WaitFor("to quit ?")) << Pane.Capture();
  const std::string Shown = Pane.Capture();
  EXPECT_EQ(Shown.find("watch"), std::string::npos) << Shown;
  EXPECT_EQ(Pane.Row(1), "MENU") << Shown;
  Pane.Keys("Enter");
  ASSERT_TRUE(Pane.WaitFor("rc=0")) << Pane.Capture();
  EXPECT_NE(Pane.Capture().find("another running door already offers node 3"), std::string::npos)
      << Pane.Capture();
  EXPECT_NE(Ask(Run.Socket(3), Message('Q')).find("John Doe"), std::string::npos);
  First.Type("\r");
  EXPECT_EQ(First.Wait(), 0);
}

/// Runs `vistorin --watch` with no terminal; its output and exit status.
/// `vistorin --watch` without a terminal: what it wrote, and its exit
/// status. FullDisk: standard output on /dev/full, standard error alone kept.
std::pair<std::string, int> WatchWithoutTerminal(const RunDir& Run, bool FullDisk = false) {
  const fs::path Out = Run.Path() / "list.out";
  // Bounded: a watcher that hangs ends with 124.
  const std::string Cmd = "XDG_RUNTIME_DIR='" + Run.Path().string() + "' timeout 20 '" + e2e::BuildPath("vistorin") +
                          "' --watch " + (FullDisk ? ">/dev/full 2>'" + Out.string() + "'" : ">'" + Out.string() + "' 2>&1") +
                          " </dev/null";
  const int Status = std::system(Cmd.c_str());
  std::ifstream In(Out);
  std::stringstream S;
  S << In.rdbuf();
  return {S.str(), WIFEXITED(Status) ? WEXITSTATUS(Status) : -1};
}

TEST(WatchTest, WithoutANodeSeveralRunningDoorsAreListed) {
  RunDir Run;
  auto [None, NoneStatus] = WatchWithoutTerminal(Run);
  EXPECT_EQ(NoneStatus, 1);
  EXPECT_NE(None.find("no door is running"), std::string::npos) << None;

  e2e::DoorBoard Three;
  e2e::DoorBoard Four("four");
  Four.Write("door.cfg", "4\r\n" + Four.Dir().string() + "\r\nDOOR.SYS\r\n");
  Four.Write("DOOR.SYS", e2e::DoorSys("COM1:", 42));
  e2e::DoorProcess A(Watched(Three, Run));
  e2e::DoorProcess B(Watched(Four, Run));
  e2e::ToPicturePrompt(A);
  e2e::ToPicturePrompt(B);
  auto [List, Status] = WatchWithoutTerminal(Run);
  EXPECT_EQ(Status, 0) << List;
  const std::regex Want(
      "node  caller +left  started\n"
      // The first tick charges the minute begun; another may pass meanwhile.
      "3 +John Doe +(59|58)  \\d\\d:\\d\\d:\\d\\d\n"
      "4 +John Doe +(41|40)  \\d\\d:\\d\\d:\\d\\d\n"
      "Watch one with: vistorin --watch NODE\n");
  EXPECT_TRUE(std::regex_match(List, Want)) << List;
  // A list that cannot be written is a failure, said on standard error.
  auto [Full, FullStatus] = WatchWithoutTerminal(Run, true);
  EXPECT_EQ(FullStatus, 1);
  EXPECT_EQ(Full, "vistorin: standard output could not be written: No space left on device\n");
  A.Type("\r");
  B.Type("\r");
  EXPECT_EQ(A.Wait(), 0);
  EXPECT_EQ(B.Wait(), 0);
}

// A door that takes no knock (stopped, or hung) with its socket's queue
// full: a new door on the node and a watcher ask it without waiting for it.
TEST(WatchTest, ADoorThatTakesNoKnockHoldsUpNoNewDoorAndNoWatcher) {
  RunDir Run;
  fs::create_directory(Run.Watch());
  fs::permissions(Run.Watch(), fs::perms::owner_all, fs::perm_options::replace);
  const int Listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un A{};
  A.sun_family = AF_UNIX;
  std::strncpy(A.sun_path, Run.Socket(3).c_str(), sizeof A.sun_path - 1);
  ASSERT_EQ(bind(Listener, reinterpret_cast<sockaddr*>(&A), sizeof A), 0);
  ASSERT_EQ(listen(Listener, 1), 0);
  std::vector<int> Knocks;
  for (int Try = 0; Try < 16; ++Try) {
    const int K = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    const bool In = connect(K, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0;
    Knocks.push_back(K);
    if (!In) break;  // the queue is full
  }
  ASSERT_LT(Knocks.size(), 16u);

  auto [List, Status] = WatchWithoutTerminal(Run);
  EXPECT_EQ(Status, 1) << List;
  EXPECT_NE(List.find("no door is running"), std::string::npos) << List;

  e2e::DoorBoard Board;
  e2e::DoorProcess Door(Watched(Board, Run));
  ASSERT_TRUE(Door.ReadUntil("[Y/N] ? ")) << Visible(Door.Received);
  Door.Type("\x03");
  EXPECT_EQ(Door.Wait(), 0);
  EXPECT_NE(Door.LocalOut.find("another running door already offers node 3"), std::string::npos) << Door.LocalOut;
  EXPECT_TRUE(fs::exists(Run.Socket(3)));
  for (int K : Knocks) close(K);
  close(Listener);
}

}  // namespace
