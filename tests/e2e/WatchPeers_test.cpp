// Who is at the other end of a watch socket. Another local user who made
// the watch directory first, or serves a socket in it, must get nothing
// from a sysop's `vistorin --watch`: none of its frames or texts on the
// sysop's terminal and none of the sysop's keys. A peer of the door's own
// user that floods the door with questions and never reads the answers
// must not hold up the caller, grow the door, or keep SIGTERM from ending
// it. The tests run as root and play both users with unused uids through
// setpriv; without root they are skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "e2e/DoorBoard.h"
#include "e2e/DoorProcess.h"
#include "e2e/TmuxPane.h"

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;
using e2e::Visible;

const std::string AppBottom = " [F9] Twit User       Thanks for Supporting Shareware       [F10] Return to BBS";

/// Two uids no account on the machine has, for this test process: the
/// sysop's (the watcher's and its doors') and another user's.
struct TwoUsers {
  uid_t Sysop = 3000000 + static_cast<uid_t>(getpid() % 100000) * 2;
  uid_t Other = Sysop + 1;
  /// The directory a door of the sysop's without XDG_RUNTIME_DIR uses.
  fs::path TmpDir() const { return "/tmp/vistorin-" + std::to_string(Sysop); }
  TwoUsers() { fs::remove_all(TmpDir()); }
  ~TwoUsers() {
    std::error_code Ec;
    fs::remove_all(TmpDir(), Ec);
  }
};

std::string ReadFile(const fs::path& P) {
  std::ifstream In(P, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

/// The bytes of one watch message.
std::string Message(char Type, const std::string& Payload = "") {
  std::string M(1, Type);
  const auto N = static_cast<std::uint32_t>(Payload.size());
  for (int I = 0; I < 4; ++I) M.push_back(static_cast<char>((N >> (8 * I)) & 0xFF));
  return M + Payload;
}

/// A fake node: a socket at Path owned by SocketOwner, listened on by a
/// process of ListenAs, that greets every connection with a frame saying
/// FAKE NODE, a caller's name and a refusal full of terminal codes (a title,
/// the clipboard, a reset), and keeps every byte it is sent.
class FakeNode {
 public:
  FakeNode(const fs::path& Path, uid_t SocketOwner, uid_t ListenAs) : Log(Path.string() + ".got") {
    std::ofstream(Log).flush();
    chown(Log.c_str(), ListenAs, ListenAs);
    Pid = fork();
    if (Pid == 0) Serve(Path, SocketOwner, ListenAs);
    // Listening before the test goes on.
    for (int I = 0; I < 200 && ReadFile(Log).find("listening") == std::string::npos; ++I) usleep(10000);
  }
  ~FakeNode() {
    kill(Pid, SIGKILL);
    waitpid(Pid, nullptr, 0);
    std::error_code Ec;
    fs::remove(Log, Ec);
  }
  /// Connections taken and bytes received, as "N connections, M bytes".
  std::string Got() const {
    const std::string L = ReadFile(Log);
    return std::to_string(Count(L, "connection\n")) + " connections, " +
           std::to_string(L.size() - L.find('\n') - 1 - Count(L, "connection\n") * 11) + " bytes";
  }
  std::size_t BytesReceived() const {
    const std::string L = ReadFile(Log);
    return L.size() - L.find('\n') - 1 - Count(L, "connection\n") * 11;
  }

 private:
  static std::size_t Count(const std::string& S, const std::string& What) {
    std::size_t N = 0;
    for (std::size_t At = S.find(What); At != std::string::npos; At = S.find(What, At + 1)) ++N;
    return N;
  }
  [[noreturn]] void Serve(const fs::path& Path, uid_t SocketOwner, uid_t ListenAs) {
    signal(SIGPIPE, SIG_IGN);  // a watcher that hangs up at once
    int Out = open(Log.c_str(), O_WRONLY | O_APPEND);
    int Fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un A{};
    A.sun_family = AF_UNIX;
    std::strncpy(A.sun_path, Path.c_str(), sizeof A.sun_path - 1);
    if (bind(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0) _exit(1);
    chown(Path.c_str(), SocketOwner, SocketOwner);
    chmod(Path.c_str(), 0777);
    // Its credentials are taken at listen: the other user's.
    if (setresgid(ListenAs, ListenAs, ListenAs) != 0 || setresuid(ListenAs, ListenAs, ListenAs) != 0) _exit(1);
    if (listen(Fd, 8) != 0) _exit(1);
    (void)!write(Out, "listening\n", 10);
    // A frame of the whole screen: FAKE NODE on row 1.
    std::string Frame = {1, 1, 0};
    const std::string Text = "FAKE NODE";
    for (int Cell = 0; Cell < 80 * 25; ++Cell) {
      Frame.push_back(Cell < static_cast<int>(Text.size()) ? Text[static_cast<std::size_t>(Cell)] : ' ');
      Frame.push_back(7);
    }
    const std::string Greeting = Message('F', Frame) + Message('I', "3\t\x1b]0;PWNED\x07\t9\t00:00:00") +
                                 Message('R', "\x1b]52;c;UFdORUQ=\x07\x1b" "cPWNED");
    for (;;) {
      int C = accept(Fd, nullptr, nullptr);
      if (C < 0) continue;
      (void)!write(Out, "connection\n", 11);
      (void)!write(C, Greeting.data(), Greeting.size());
      if (fork() == 0) {
        char Buf[4096];
        for (ssize_t N; (N = read(C, Buf, sizeof Buf)) > 0;) (void)!write(Out, Buf, static_cast<std::size_t>(N));
        _exit(0);
      }
      close(C);
    }
  }
  std::string Log;
  pid_t Pid = -1;
};

/// The door's program where the two users may run it: the build tree can
/// lie below a directory only root may enter (a clone in `mktemp -d`).
const std::string& ProgramForAnyone() {
  static testdirs::ScratchDir Dir("vistorin-anyone");
  static const std::string Path = [] {
    fs::permissions(Dir.Path(), fs::perms(0755));
    const fs::path To = Dir.Path() / "vistorin";
    fs::copy_file(e2e::BuildPath("vistorin"), To);
    fs::permissions(To, fs::perms(0755));
    return To.string();
  }();
  return Path;
}

/// `vistorin --watch ARGS` as User in a tmux pane, with XDG_RUNTIME_DIR
/// set to Xdg or unset; its exit status kept in a file.
class WatcherAs {
 public:
  WatcherAs(const std::string& Name, uid_t User, const std::string& Xdg, const std::string& Args)
      : Dir("vistorin-watcheras"), Status(Dir.Path() / "status") {
    fs::permissions(Dir.Path(), fs::perms(0755));
    std::string Env = "TERM=xterm-256color PATH=/usr/bin:/bin";
    if (!Xdg.empty()) Env += " XDG_RUNTIME_DIR='" + Xdg + "'";
    if (const char* Asan = getenv("ASAN_OPTIONS")) Env += std::string(" ASAN_OPTIONS='") + Asan + "'";
    std::ofstream(Dir.Path() / "run.sh") << "#!/bin/sh\ncd /\nsetpriv --reuid=" << User << " --regid=" << User
                                         << " --clear-groups env -i " << Env << " '" << ProgramForAnyone()
                                         << "' --watch " << Args << "\necho $? > '" << Status.string()
                                         << "'\nexec sleep 600\n";
    Pane.emplace(Name, "exec sh " + (Dir.Path() / "run.sh").string());
  }
  e2e::TmuxPane* operator->() { return &*Pane; }
  int ExitStatus() const { return e2e::ExitStatusIn(Status); }

 private:
  testdirs::ScratchDir Dir;
  fs::path Status;
  std::optional<e2e::TmuxPane> Pane;
};

/// `vistorin --watch` as User without a terminal: what it printed (both
/// streams) and its exit status.
std::pair<std::string, int> ListAs(uid_t User, const std::string& Xdg) {
  testdirs::ScratchDir Dir("vistorin-listas");
  const fs::path Out = Dir.Path() / "out";
  std::string Cmd = "setpriv --reuid=" + std::to_string(User) + " --regid=" + std::to_string(User) +
                    " --clear-groups env -i PATH=/usr/bin:/bin ";
  if (!Xdg.empty()) Cmd += "XDG_RUNTIME_DIR='" + Xdg + "' ";
  Cmd += "'" + ProgramForAnyone() + "' --watch >'" + Out.string() + "' 2>&1 </dev/null";
  const int S = std::system(Cmd.c_str());
  return {ReadFile(Out), WIFEXITED(S) ? WEXITSTATUS(S) : -1};
}

bool HoldsControls(const std::string& S) {
  for (unsigned char C : S)
    if ((C < 0x20 && C != '\n') || C == 0x7F || (C >= 0x80 && C < 0xA0)) return true;
  return false;
}

TEST(WatchPeersTest, ANodeServedByAnotherUserIsRefusedAndShowsNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to play two users";
  if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  const struct {
    const char* Name;
    bool DirOfOthers;  // the other user made /tmp/vistorin-UID first
    bool SocketOfOthers;
    bool ListenedByOthers;
    const char* Reason;
  } Cases[] = {
      {"another user's directory", true, true, true, "belongs to uid OTHER, not to you (uid SYSOP) nor root"},
      {"another user's socket in the sysop's directory", false, true, false, "node3.sock belongs to uid OTHER"},
      {"a door of another user's behind the sysop's socket", false, false, true, "runs as uid OTHER, not as you"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TwoUsers U;
    fs::create_directory(U.TmpDir());
    chown(U.TmpDir().c_str(), C.DirOfOthers ? U.Other : U.Sysop, C.DirOfOthers ? U.Other : U.Sysop);
    fs::permissions(U.TmpDir(), fs::perms(C.DirOfOthers ? 0755 : 0700));
    FakeNode Fake(U.TmpDir() / "node3.sock", C.SocketOfOthers ? U.Other : U.Sysop,
                  C.ListenedByOthers ? U.Other : U.Sysop);
    std::string Reason = C.Reason;
    Reason.replace(Reason.find("OTHER"), 5, std::to_string(U.Other));
    if (Reason.find("SYSOP") != std::string::npos) Reason.replace(Reason.find("SYSOP"), 5, std::to_string(U.Sysop));

    // Node 3 named, on a terminal: refused with the reason; the sysop's
    // keys go nowhere.
    WatcherAs W("fake", U.Sysop, "", "3");
    EXPECT_EQ(W.ExitStatus(), 1);
    W->Keys("s e c r e t Enter F9");
    usleep(200000);
    const std::string Screen = W->CaptureJoined();
    EXPECT_NE(Screen.find(Reason), std::string::npos) << Screen;
    EXPECT_NE(Screen.find("refused, nothing of it is shown"), std::string::npos) << Screen;
    for (const char* Text : {"FAKE", "PWNED"}) EXPECT_EQ(Screen.find(Text), std::string::npos) << Screen;
    EXPECT_EQ(W->Show("#{pane_title}").find("PWNED"), std::string::npos);
    EXPECT_EQ(Fake.BytesReceived(), 0u) << Fake.Got();

    // No node named: the list has nothing of it either, and no code raw.
    auto [List, Status] = ListAs(U.Sysop, "");
    EXPECT_EQ(Status, 1) << List;
    EXPECT_NE(List.find(Reason), std::string::npos) << List;
    EXPECT_NE(List.find("no door is running (no node answers in " + U.TmpDir().string() + " or /run/user/" +
                        std::to_string(U.Sysop) + "/vistorin)"),
              std::string::npos)
        << List;
    EXPECT_FALSE(HoldsControls(List)) << Visible(List);
    EXPECT_EQ(List.find("PWNED"), std::string::npos) << List;
    EXPECT_EQ(Fake.BytesReceived(), 0u) << Fake.Got();
  }
}

// A file or a link where a node's socket goes is named as such, not taken
// for a door that died ("Connection refused").
TEST(WatchPeersTest, AFileOrALinkWhereASocketGoesIsNamed) {
  testdirs::ScratchDir Run("vistorin-xdg");
  fs::permissions(Run.Path(), fs::perms::owner_all, fs::perm_options::replace);
  const fs::path Dir = Run.Path() / "vistorin";
  fs::create_directory(Dir);
  fs::permissions(Dir, fs::perms::owner_all, fs::perm_options::replace);
  std::ofstream(Dir / "node3.sock") << "x";
  fs::create_symlink("/dev/null", Dir / "node4.sock");
  auto Run_ = [&Run](const std::string& Args) {
    const fs::path Out = Run.Path() / "out";
    const int S = std::system(("XDG_RUNTIME_DIR='" + Run.Path().string() + "' '" + e2e::BuildPath("vistorin") +
                               "' --watch " + Args + " >'" + Out.string() + "' 2>&1 </dev/null")
                                  .c_str());
    return std::make_pair(ReadFile(Out), WIFEXITED(S) ? WEXITSTATUS(S) : -1);
  };
  auto [Three, S3] = Run_("3");
  EXPECT_EQ(S3, 1);
  EXPECT_NE(Three.find((Dir / "node3.sock").string() + " is a file, not a door's socket"), std::string::npos) << Three;
  auto [All, S] = Run_("");
  EXPECT_EQ(S, 1);
  EXPECT_NE(All.find((Dir / "node3.sock").string() + " is a file"), std::string::npos) << All;
  EXPECT_NE(All.find((Dir / "node4.sock").string() + " is a link"), std::string::npos) << All;
  EXPECT_EQ(All.find("Connection refused"), std::string::npos) << All;
}

TEST(WatchPeersTest, ADoorAndAWatcherWithDifferentRuntimeDirectoriesFindEachOther) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the door and the watcher as a user of their own";
  if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TwoUsers U;
  // The door as a board's service starts it: no XDG_RUNTIME_DIR.
  e2e::DoorBoard Board;
  for (const auto& E : fs::recursive_directory_iterator(Board.Root.Path())) chown(E.path().c_str(), U.Sysop, U.Sysop);
  chown(Board.Root.Path().c_str(), U.Sysop, U.Sysop);
  e2e::DoorOptions O = Board.Options();
  O.Env["VISTORIN_WATCH"] = "on";
  O.Args.insert(O.Args.begin(), {"--reuid=" + std::to_string(U.Sysop), "--regid=" + std::to_string(U.Sysop),
                                 "--clear-groups", ProgramForAnyone()});
  O.Program = "/usr/bin/setpriv";
  e2e::DoorProcess Door(O);
  e2e::ToPicturePrompt(Door);
  ASSERT_TRUE(fs::exists(U.TmpDir() / "node3.sock")) << Door.LocalOut;
  // The sysop's login session has one.
  testdirs::ScratchDir Run("vistorin-xdg");
  chown(Run.Path().c_str(), U.Sysop, U.Sysop);
  WatcherAs W("apart", U.Sysop, Run.Path().string(), "");
  ASSERT_TRUE(W->WaitForRow(25, AppBottom)) << W->Capture();
  EXPECT_NE(W->Capture().find("MENU"), std::string::npos) << W->Capture();
  W->Keys("F9");
  EXPECT_EQ(Door.Wait(), 77) << Door.LocalOut;
  ASSERT_TRUE(W->WaitFor("exit code 77")) << W->Capture();
  EXPECT_EQ(W.ExitStatus(), 0);
}

/// RSS of a process in kB (VmRSS), 0 when it is gone.
long RssKb(int Pid) {
  std::ifstream In("/proc/" + std::to_string(Pid) + "/status");
  std::string Line;
  while (std::getline(In, Line))
    if (Line.rfind("VmRSS:", 0) == 0) return std::atol(Line.c_str() + 6);
  return 0;
}

/// Peers of the door's own user that send Query after Query and never
/// read, each connecting again when the door drops it, and one that
/// attaches and never reads its frames.
class Flood {
 public:
  explicit Flood(const fs::path& Socket) : Path(Socket) {
    for (int I = 0; I < 4; ++I) Threads.emplace_back([this] { Ask(); });
    Threads.emplace_back([this] { Attach(); });
  }
  ~Flood() {
    Stop = true;
    for (auto& T : Threads) T.join();
  }
  std::atomic<long> Sent{0}, Connections{0};

 private:
  int Connect() {
    int Fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un A{};
    A.sun_family = AF_UNIX;
    std::strncpy(A.sun_path, Path.c_str(), sizeof A.sun_path - 1);
    if (connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0) {
      close(Fd);
      return -1;
    }
    timeval Tv{0, 100000};
    setsockopt(Fd, SOL_SOCKET, SO_SNDTIMEO, &Tv, sizeof Tv);
    ++Connections;
    return Fd;
  }
  void Ask() {
    std::string Burst;
    while (Burst.size() < 64 * 1024) Burst += Message('Q');
    while (!Stop) {
      int Fd = Connect();
      if (Fd < 0) {
        usleep(1000);
        continue;
      }
      for (ssize_t N; !Stop && ((N = send(Fd, Burst.data(), Burst.size(), MSG_NOSIGNAL)) > 0 || errno == EAGAIN);)
        if (N > 0) Sent += N;
      close(Fd);
    }
  }
  void Attach() {
    while (!Stop) {
      int Fd = Connect();
      if (Fd < 0) {
        usleep(1000);
        continue;
      }
      (void)!send(Fd, Message('A').data(), 5, MSG_NOSIGNAL);
      while (!Stop) usleep(10000);
      close(Fd);
    }
  }
  fs::path Path;
  std::atomic<bool> Stop{false};
  std::vector<std::thread> Threads;
};

TEST(WatchPeersTest, APeerFloodingQuestionsHoldsUpNeitherTheCallerNorTheEnd) {
  testdirs::ScratchDir Run("vistorin-xdg");
  fs::permissions(Run.Path(), fs::perms::owner_all, fs::perm_options::replace);
  e2e::DoorBoard Board;
  e2e::DoorOptions O = Board.Options();
  O.Env["VISTORIN_WATCH"] = "on";
  O.Env["XDG_RUNTIME_DIR"] = Run.Path().string();
  // Freed memory is given back at once, so RSS shows what the door holds,
  // not the sanitizer's quarantine of what it has freed.
  O.Env["ASAN_OPTIONS"] = "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
  e2e::DoorProcess Door(O);
  e2e::ToPicturePrompt(Door);
  const fs::path Socket = Run.Path() / "vistorin" / "node3.sock";
  ASSERT_TRUE(fs::exists(Socket));

  // Want among the bytes the caller got after From, within Ms.
  auto SeenAfter = [&Door](const std::string& Want, std::size_t From, int Ms) {
    for (auto Until = Steady::now() + std::chrono::milliseconds(Ms);
         Door.Received.find(Want, From) == std::string::npos;) {
      if (Steady::now() > Until || Door.LineClosed()) return false;
      Door.ReadUntil("\x01never", 5);
    }
    return true;
  };
  // One round of the caller's dialogue: a picture and back to the menu.
  auto Round = [&Door, &SeenAfter] {
    const auto T = Steady::now();
    const std::size_t From = Door.Received.size();
    Door.Type("1\r");
    if (!SeenAfter("ONE\r\n", From, 20000)) return -1.0;
    Door.Type(" ");
    if (!SeenAfter("to quit ? ", From, 20000)) return -1.0;
    return std::chrono::duration<double, std::milli>(Steady::now() - T).count();
  };
  constexpr int Rounds = 20;
  auto Median = [&Round](std::vector<double>& Ms) {
    for (int I = 0; I < Rounds; ++I) {
      const double M = Round();
      if (M < 0) return -1.0;
      Ms.push_back(M);
    }
    std::sort(Ms.begin(), Ms.end());
    return Ms[Ms.size() / 2];
  };
  for (int I = 0; I < 3; ++I) ASSERT_GE(Round(), 0) << Visible(Door.Received);  // warmed up
  std::vector<double> Quiet, Flooded;
  const double QuietMs = Median(Quiet);
  ASSERT_GE(QuietMs, 0) << "the dialogue stopped without a flood";
  const long RssBefore = RssKb(Door.Pid());

  long RssMost = RssBefore;
  double FloodedMs = -1;
  long Sent = 0, Connections = 0;
  {
    Flood F(Socket);
    std::atomic<bool> Done{false};
    std::thread Watch([&] {
      while (!Done) {
        RssMost = std::max(RssMost, RssKb(Door.Pid()));
        usleep(20000);
      }
    });
    usleep(300000);  // the flood under way
    FloodedMs = Median(Flooded);
    // The board stops the door in the middle of it.
    if (FloodedMs >= 0) {
      Door.Signal(SIGTERM);
      EXPECT_EQ(Door.Wait(20000), 1) << Door.LocalOut;
    }
    Done = true;
    Watch.join();
    Sent = F.Sent;
    Connections = F.Connections;
  }
  std::printf("[ figures  ] caller's round (picture and menu), median of %d: %.1f ms alone, %.1f ms under the flood\n",
              Rounds, QuietMs, FloodedMs);
  std::printf("[ figures  ] door RSS: %ld kB before, at most %ld kB under the flood (%ld kB more); %.1f MB of "
              "questions sent over %ld connections\n",
              RssBefore, RssMost, RssMost - RssBefore, double(Sent) / 1e6, Connections);
  ASSERT_GE(FloodedMs, 0) << "the caller's dialogue stopped under the flood";
  EXPECT_LT(RssMost - RssBefore, 8 * 1024) << "the door grew under the flood";
  EXPECT_GT(Sent, 1000000) << "too little flood to tell";
  const auto Lines = e2e::LogLines(Board.Read("PROG_ERR.LOG"));
  EXPECT_EQ(Lines.size(), 4u) << Board.Read("PROG_ERR.LOG");
  EXPECT_TRUE(e2e::IsTerminationEntry(Lines, 0, e2e::NodeLine, "Carrier Lost"));
}

}  // namespace
