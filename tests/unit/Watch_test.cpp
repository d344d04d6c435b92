// The watch socket's messages, the watch directory's checks, and the keys
// of the local keyboard and of watchers meeting in one keyboard.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>

#include "common/ScratchDir.h"
#include "fakes/ManualClock.h"
#include "host/watch/WatchProtocol.h"
#include "host/watch/WatchServer.h"
#include "host/watch/WatchedConsole.h"

namespace torvex::host {
namespace {

namespace fs = std::filesystem;
using watch::Msg;

TEST(WatchProtocolTest, MessagesComeOutWholeHoweverTheBytesAreSplit) {
  ScreenBuffer S;
  // The last cell of the screen carries the mark, so a payload that dropped or shifted even its
  // final cell would fail the comparison with Back.
  S.At(80, 25) = Cell{0xDB, 0x1E};
  S.CursorX = 80;
  S.CursorY = 25;
  // The length 2 is given because a string built from the bare literal would end at its leading
  // zero byte.
  const std::string Stream = watch::Pack(Msg::Keys, std::string("\0\x43", 2)) +
                             watch::Pack(Msg::Frame, watch::FramePayload(S, true)) + watch::Pack(Msg::Query, "");
  // The first 20 cuts move one byte at a time, through the short Keys message and into the start
  // of Frame; after that, steps of 997 (20, 1017, 2014 and so on) sample the long payload without
  // trying every byte.
  for (std::size_t Cut = 0; Cut <= Stream.size(); Cut += (Cut < 20 ? 1 : 997)) {
    SCOPED_TRACE(Cut);
    watch::Reader R;
    std::vector<std::pair<Msg, std::string>> Got;
    Msg T;
    std::string P;
    // Whatever is complete gets drained before the rest is fed, so the reader has to keep a
    // partial message between two Feed calls. With Cut at 0 this feeds nothing.
    R.Feed(std::string_view(Stream).substr(0, Cut));
    while (R.Next(T, P)) Got.emplace_back(T, P);
    R.Feed(std::string_view(Stream).substr(Cut));
    while (R.Next(T, P)) Got.emplace_back(T, P);
    // Must stop the test on failure, since the lines below index Got up to 2.
    ASSERT_EQ(Got.size(), 3u);
    EXPECT_EQ(Got[0], std::make_pair(Msg::Keys, std::string("\0\x43", 2)));
    ScreenBuffer Back;
    bool StatusRows = false;
    ASSERT_EQ(Got[1].first, Msg::Frame);
    ASSERT_TRUE(watch::ParseFrame(Got[1].second, Back, StatusRows));
    EXPECT_EQ(Back, S);
    EXPECT_TRUE(StatusRows);
    EXPECT_EQ(Got[2].first, Msg::Query);
    EXPECT_FALSE(R.Broken());
  }
}

TEST(WatchProtocolTest, AFrameCarriesTheIceColorsMode) {
  // A watcher shows the blink bit as the door's screen does.
  for (const bool Ice : {false, true})
    for (const bool Rows : {false, true}) {
      ScreenBuffer S, Back;
      S.At(1, 1) = Cell{'x', 0x9F};
      S.IceColors = Ice;
      Back.IceColors = !Ice;
      bool StatusRows = !Rows;
      ASSERT_TRUE(watch::ParseFrame(watch::FramePayload(S, Rows), Back, StatusRows));
      EXPECT_EQ(Back, S);
      EXPECT_EQ(StatusRows, Rows);
    }
}

TEST(WatchProtocolTest, ABrokenPeerIsToldApart) {
  const struct {
    const char* Name;
    std::string Bytes;
  } Cases[] = {
      {"unknown type", std::string("Z\0\0\0\0", 5)},
      {"longer than any message", std::string("K\xff\xff\0\0", 5)},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    watch::Reader R;
    R.Feed(C.Bytes);
    Msg T;
    std::string P;
    // Next also returns false when bytes are merely missing, so only Broken tells a bad stream
    // from an unfinished one.
    EXPECT_FALSE(R.Next(T, P));
    EXPECT_TRUE(R.Broken());
  }
  ScreenBuffer S;
  std::string Frame = watch::FramePayload(S, false);
  bool Rows;
  EXPECT_FALSE(watch::ParseFrame(Frame.substr(1), S, Rows)) << "short frame";
  // 26 would be a legal column, but it is one past the last of the 25 rows, so ParseFrame must
  // refuse it.
  Frame[1] = 26;
  EXPECT_FALSE(watch::ParseFrame(Frame, S, Rows)) << "cursor off the screen";
}

TEST(WatchProtocolTest, TheNodesInfoAndTheEnd) {
  // Tabs separate the fields of the payload, so a tab inside the name has to come back as a space
  // or it would shift the fields after it.
  watch::NodeInfo In{12, "Tab\tIn Name", -3, "10:11:12"}, Out;
  ASSERT_TRUE(watch::ParseInfo(watch::InfoPayload(In), Out));
  EXPECT_EQ(Out.Node, 12);
  EXPECT_EQ(Out.Caller, "Tab In Name");
  EXPECT_EQ(Out.MinutesLeft, -3);
  EXPECT_EQ(Out.Started, "10:11:12");
  EXPECT_FALSE(watch::ParseInfo("12\tname", Out));
  int Code = 0;
  std::string Meaning;
  // 300 does not fit in one byte, which shows that the code is not cut to eight bits.
  ASSERT_TRUE(watch::ParseEnd(watch::EndPayload(300, "run-time error"), Code, Meaning));
  EXPECT_EQ(Code, 300);
  EXPECT_EQ(Meaning, "run-time error");
}

TEST(WatchProtocolTest, WhereTheSocketsAre) {
  EXPECT_EQ(watch::WatchDirectory("/run/user/1000", 1000), "/run/user/1000/vistorin");
  EXPECT_EQ(watch::WatchDirectory("/run/user/1000/", 1000), "/run/user/1000/vistorin");
  EXPECT_EQ(watch::WatchDirectory("", 1000), "/tmp/vistorin-1000");
  EXPECT_EQ(watch::WatchDirectory("relative", 7), "/tmp/vistorin-7");
  EXPECT_EQ(watch::SocketPath("/d", 3), "/d/node3.sock");
  // A watcher looks where a door of any of these settings would offer its node.
  using V = std::vector<std::string>;
  EXPECT_EQ(watch::WatchDirectories("/x", 7), (V{"/x/vistorin", "/run/user/7/vistorin", "/tmp/vistorin-7"}));
  EXPECT_EQ(watch::WatchDirectories("", 7), (V{"/tmp/vistorin-7", "/run/user/7/vistorin"}));
  EXPECT_EQ(watch::WatchDirectories("/run/user/7/", 7), (V{"/run/user/7/vistorin", "/tmp/vistorin-7"}));
  const struct {
    const char* Name;
    int Node;
  } Names[] = {{"node3.sock", 3}, {"node12.sock", 12}, {"node0.sock", 0}, {"node.sock", 0},
               {"nodex.sock", 0}, {"node3.sock~", 0}, {"xnode3.sock", 0}, {"node-1.sock", 0}};
  for (const auto& N : Names) EXPECT_EQ(watch::NodeOfSocketName(N.Name), N.Node) << N.Name;
}

TEST(WatchDirectoryTest, OnlyADirectoryOfTheUsersOwnThatNobodyElseMayEnter) {
  testdirs::ScratchDir Tmp("vistorin-watchdir");
  const std::string Fresh = (Tmp.Path() / "fresh").string();
  std::string Reason;
  ASSERT_TRUE(PrepareWatchDirectory(Fresh, geteuid(), Reason)) << Reason;
  struct stat St {};
  ASSERT_EQ(stat(Fresh.c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0700u);
  EXPECT_TRUE(PrepareWatchDirectory(Fresh, geteuid(), Reason)) << "made before: " << Reason;

  chmod(Fresh.c_str(), 0750);
  EXPECT_FALSE(PrepareWatchDirectory(Fresh, geteuid(), Reason));
  EXPECT_NE(Reason.find("mode 0750"), std::string::npos) << Reason;
  // Restoring the mode leaves the owner as the sole reason for the next refusal. Asking for uid +
  // 1 provokes it without needing a second user.
  chmod(Fresh.c_str(), 0700);
  EXPECT_FALSE(PrepareWatchDirectory(Fresh, geteuid() + 1, Reason));
  EXPECT_NE(Reason.find("belongs to uid"), std::string::npos) << Reason;

  Tmp.Write("file", "");
  EXPECT_FALSE(PrepareWatchDirectory((Tmp.Path() / "file").string(), geteuid(), Reason));
  // Only the last level is created: "no" does not exist, so making "parent" inside it fails.
  EXPECT_FALSE(PrepareWatchDirectory((Tmp.Path() / "no" / "parent").string(), geteuid(), Reason));
  EXPECT_NE(Reason.find("cannot make"), std::string::npos) << Reason;
}

/// A door's watch server offering node 3 in a scratch directory, on the
/// manual clock, and peers of the test's own that connect to it.
class WatchServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string Reason;
    ASSERT_TRUE(PrepareWatchDirectory(Dir(), geteuid(), Reason)) << Reason;
    ASSERT_TRUE(Server.Offer(Dir(), 3, Reason)) << Reason;
    Server.SetScreen(&Screen);
    Server.SetInfo([] { return watch::NodeInfo{3, "John Doe", 42, "10:11:12"}; });
  }
  void TearDown() override {
    for (int Fd : Peers) close(Fd);
  }
  std::string Dir() const { return (Tmp.Path() / "w").string(); }
  std::string Socket() const { return watch::SocketPath(Dir(), 3); }

  /// A connected peer, not blocking.
  int Connect() {
    int Fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un A{};
    A.sun_family = AF_UNIX;
    std::strncpy(A.sun_path, Socket().c_str(), sizeof A.sun_path - 1);
    EXPECT_EQ(connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A), 0) << std::strerror(errno);
    Peers.push_back(Fd);
    return Fd;
  }
  /// Sends what the socket takes of Bytes now; how much that was.
  static std::size_t Send(int Fd, const std::string& Bytes) {
    ssize_t N = send(Fd, Bytes.data(), Bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    return N > 0 ? static_cast<std::size_t>(N) : 0;
  }
  /// Everything the door has sent Fd so far; Closed says whether the door
  /// has closed the connection.
  static std::string Drain(int Fd, bool& Closed) {
    std::string Got;
    char Buf[65536];
    Closed = false;
    for (;;) {
      ssize_t N = recv(Fd, Buf, sizeof Buf, MSG_DONTWAIT);
      if (N > 0) Got.append(Buf, static_cast<std::size_t>(N));
      else {
        Closed = N == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        return Got;
      }
    }
  }

  testdirs::ScratchDir Tmp{"vistorin-watchserver"};
  torvex::testing::ManualClock Clock;
  ScreenBuffer Screen;
  WatchServer Server{Clock, nullptr};
  std::vector<int> Peers;
};

// A peer of the door's own user that asks and asks and never reads: the
// door holds at most a look's reading and a few answers for it, however
// long it goes on, and drops it.
TEST_F(WatchServerTest, APeerThatAsksWithoutReadingIsDroppedAndHoldsLittle) {
  const int Peer = Connect();
  std::string Burst;
  while (Burst.size() < 256 * 1024) Burst += watch::Pack(watch::Msg::Query, "");
  const std::size_t Bound = WatchServer::ReadPerLook + 5 + watch::MaxPayload + 4096;
  std::size_t Sent = 0, Looks = 0, MostHeld = 0;
  bool Dropped = false;
  while (!Dropped && Looks < 10000) {
    Sent += Send(Peer, Burst);
    Server.Service(true);
    ++Looks;
    MostHeld = std::max(MostHeld, Server.Held());
    // Dropped: the door has closed its end, and sending fails.
    Dropped = send(Peer, "Q\0\0\0\0", 5, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno == EPIPE;
  }
  EXPECT_TRUE(Dropped) << Sent << " bytes sent in " << Looks << " looks";
  EXPECT_LE(MostHeld, Bound);
  EXPECT_EQ(Server.Held(), 0u);
  // The answers it got before that were whole.
  bool Closed;
  const std::string Got = Drain(Peer, Closed);
  EXPECT_TRUE(Closed);
  watch::Reader R;
  R.Feed(Got);
  watch::Msg T;
  std::string P;
  std::size_t Answers = 0;
  while (R.Next(T, P)) Answers += T == watch::Msg::Info;
  EXPECT_GT(Answers, 0u);
  EXPECT_FALSE(R.Broken());
}

// A list of nodes kept up to date on one connection: a peer that reads
// each answer may ask on and on.
TEST_F(WatchServerTest, APeerThatReadsEachAnswerMayAskOnAndOn) {
  const int Peer = Connect();
  for (std::size_t I = 0; I < 3 * WatchServer::MaxQueuedReplies; ++I) {
    SCOPED_TRACE(I);
    ASSERT_EQ(Send(Peer, watch::Pack(watch::Msg::Query, "")), 5u);
    Server.Service(true);
    bool Closed;
    const std::string Got = Drain(Peer, Closed);
    ASSERT_FALSE(Closed);
    EXPECT_EQ(Got, watch::Pack(watch::Msg::Info, watch::InfoPayload({3, "John Doe", 42, "10:11:12"})));
  }
}

// A watcher that stops reading (its terminal stopped with Ctrl-Z) while
// the screen changes on: the door holds at most the frame it could not
// finish sending, and the watcher gets whole, current frames once it reads.
TEST_F(WatchServerTest, AWatcherThatStopsReadingHoldsAtMostOneFrame) {
  const int Peer = Connect();
  Send(Peer, watch::Pack(watch::Msg::Attach, ""));
  const std::size_t Frame = watch::Pack(watch::Msg::Frame, watch::FramePayload(Screen, false)).size();
  std::size_t MostHeld = 0;
  for (int I = 0; I < 2000; ++I) {
    Screen.Cells()[static_cast<std::size_t>(I) % Screen.Cells().size()].Ch = static_cast<std::uint8_t>('a' + I % 26);
    Clock.Ms += WatchServer::FrameMs;
    Server.Service(true);
    MostHeld = std::max(MostHeld, Server.Held());
  }
  EXPECT_EQ(Server.Watchers(), 1);
  EXPECT_GT(MostHeld, 0u) << "the socket never filled: nothing told";
  EXPECT_LE(MostHeld, Frame);
  // Read at last: whole frames, and then the screen as it is now.
  watch::Reader R;
  bool Closed = false;
  watch::Msg T;
  std::string P, Last;
  for (int Look = 0; Look < 1000 && Server.Held() > 0; ++Look) {
    R.Feed(Drain(Peer, Closed));
    while (R.Next(T, P)) Last = P;
    Server.Service(true);
  }
  R.Feed(Drain(Peer, Closed));
  while (R.Next(T, P)) Last = P;
  EXPECT_FALSE(Closed);
  EXPECT_FALSE(R.Broken());
  EXPECT_EQ(R.Held(), 0u);
  EXPECT_EQ(Last, watch::FramePayload(Screen, false));
}

// One look reads a bounded amount of a peer that has sent a lot: the rest
// waits for the next look, and the caller is served in between.
TEST_F(WatchServerTest, ALookReadsABoundedAmountOfAPeer) {
  const int Peer = Connect();
  int Big = 1 << 20;
  setsockopt(Peer, SOL_SOCKET, SO_SNDBUF, &Big, sizeof Big);
  std::string Attaches;
  while (Attaches.size() < 3 * WatchServer::ReadPerLook) Attaches += watch::Pack(watch::Msg::Attach, "");
  const std::size_t Sent = Send(Peer, Attaches);
  ASSERT_GT(Sent, WatchServer::ReadPerLook + 8192) << "the socket took too little to tell";
  auto Unread = [Peer] {
    int N = 0;
    ioctl(Peer, SIOCOUTQ, &N);
    return N;
  };
  Server.Service(true);
  EXPECT_GT(Unread(), 0) << "one look read all of it";
  for (int Look = 0; Look < 10 && Unread() > 0; ++Look) Server.Service(true);
  EXPECT_EQ(Unread(), 0);
  EXPECT_EQ(Server.Watchers(), 1);
}

// An attached watcher that sends keys faster than the kit reads them: the
// keys waiting are at most MaxKeys, each message whole or not at all.
TEST_F(WatchServerTest, KeysBeyondTheRoomAreDroppedWhole) {
  const int Peer = Connect();
  Send(Peer, watch::Pack(watch::Msg::Attach, ""));
  Server.Service(true);
  std::string Keys;
  for (int I = 0; I < 3000; ++I) Keys += watch::Pack(watch::Msg::Keys, std::string("\0\x43", 2));
  for (std::size_t Done = 0; Done < Keys.size();) {
    Done += Send(Peer, Keys.substr(Done));
    Server.Service(true);
  }
  Server.Service(true);
  EXPECT_LE(Server.Held(), WatchServer::MaxKeys + 5 + 3 + 2 * ScreenCells);
  std::string Read;
  while (Server.KeyPressed()) Read.push_back(static_cast<char>(Server.ReadKey()));
  EXPECT_EQ(Read.size(), WatchServer::MaxKeys);
  for (std::size_t I = 0; I < Read.size(); I += 2) ASSERT_EQ(Read.substr(I, 2), std::string("\0\x43", 2)) << I;
}

// Eight connections that never attach take every slot, but only for
// AttachWithinMs: then they are closed, and a watcher gets in.
TEST_F(WatchServerTest, IdleConnectionsThatNeverAttachAreClosedInTime) {
  std::vector<int> Idle;
  for (std::size_t I = 0; I < WatchServer::MaxWatchers; ++I) Idle.push_back(Connect());
  Server.Service(true);
  EXPECT_LE(Server.WaitLimitMs(), WatchServer::AttachWithinMs + 1);
  bool Closed;
  const int Late = Connect();
  Server.Service(true);
  EXPECT_EQ(Drain(Late, Closed).substr(0, 1), "R");
  Clock.Advance(WatchServer::AttachWithinMs - 1);
  Server.Service(true);
  Drain(Idle[0], Closed);
  EXPECT_FALSE(Closed) << "closed before its time";
  Clock.Advance(1);
  Server.Service(true);
  for (int Fd : Idle) {
    Drain(Fd, Closed);
    EXPECT_TRUE(Closed);
  }
  const int Watcher = Connect();
  Send(Watcher, watch::Pack(watch::Msg::Attach, ""));
  Server.Service(true);
  EXPECT_EQ(Server.Watchers(), 1);
  EXPECT_EQ(Drain(Watcher, Closed).substr(0, 1), "F");
  // Attached, it stays however long it watches.
  Clock.Advance(10 * WatchServer::AttachWithinMs);
  Server.Service(true);
  EXPECT_EQ(Server.Watchers(), 1);
}

// The door takes away only the socket it bound: when it was taken for dead
// and another door bound the node since, that door's socket stays.
TEST_F(WatchServerTest, OnlyItsOwnSocketIsTakenAway) {
  ASSERT_EQ(unlink(Socket().c_str()), 0);
  int Other = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un A{};
  A.sun_family = AF_UNIX;
  std::strncpy(A.sun_path, Socket().c_str(), sizeof A.sun_path - 1);
  ASSERT_EQ(bind(Other, reinterpret_cast<sockaddr*>(&A), sizeof A), 0);
  Server.Ended(0, "done");
  struct stat St {};
  EXPECT_EQ(lstat(Socket().c_str(), &St), 0) << "the other door's socket was removed";
  close(Other);
}

// Something else where the socket goes is named, not replaced or followed.
TEST(WatchOfferTest, AFileOrALinkAtTheSocketPathIsReportedAsSuch) {
  const struct {
    const char* Name;
    const char* Reason;
  } Cases[] = {{"file", "a file stands at "}, {"link", "a link stands at "}, {"directory", "a directory stands at "}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    testdirs::ScratchDir Tmp("vistorin-watchoffer");
    const std::string Dir = (Tmp.Path() / "w").string();
    std::string Reason;
    ASSERT_TRUE(PrepareWatchDirectory(Dir, geteuid(), Reason)) << Reason;
    const std::string Path = watch::SocketPath(Dir, 3);
    // A live door's socket elsewhere, for the link to lead to.
    torvex::testing::ManualClock Clock;
    WatchServer Live(Clock, nullptr);
    const std::string Elsewhere = (Tmp.Path() / "x").string();
    ASSERT_TRUE(PrepareWatchDirectory(Elsewhere, geteuid(), Reason)) << Reason;
    ASSERT_TRUE(Live.Offer(Elsewhere, 3, Reason)) << Reason;
    if (std::string_view(C.Name) == "file") Tmp.Write("w/node3.sock", "x");
    if (std::string_view(C.Name) == "link") fs::create_symlink(watch::SocketPath(Elsewhere, 3), Path);
    if (std::string_view(C.Name) == "directory") fs::create_directory(Path);
    WatchServer S(Clock, nullptr);
    EXPECT_FALSE(S.Offer(Dir, 3, Reason));
    EXPECT_EQ(Reason.rfind(C.Reason + Path, 0), 0u) << Reason;
    EXPECT_TRUE(fs::exists(fs::symlink_status(Path))) << "removed";
  }
}

/// A keyboard with keys typed in advance.
class Typed : public KeyboardService {
 public:
  explicit Typed(std::string K) : Keys(K.begin(), K.end()) {}
  bool KeyPressed() override { return !Keys.empty(); }
  std::uint8_t ReadKey() override {
    // 0 is also the first byte of a key with a scan code, so a caller needs KeyPressed to tell the
    // two apart.
    if (Keys.empty()) return 0;
    auto K = static_cast<std::uint8_t>(Keys.front());
    Keys.pop_front();
    return K;
  }
  std::deque<char> Keys;
};

TEST(WatchedConsoleTest, AKeyWithAScanCodeStaysWholeWhenSomeoneElseTypes) {
  // A watcher sends F9 (0 and 43h); the sysop at the console types "b"
  // right after its first byte was read. The scan code comes from where
  // the 0 came from, and the console's key follows.
  Typed Console(""), Watcher(std::string("\0\x43", 2));
  WatchedConsole W;
  W.Use(nullptr, &Console);
  W.WatcherKeys(&Watcher);
  std::string Got;
  ASSERT_TRUE(W.KeyPressed());
  Got.push_back(static_cast<char>(W.ReadKey()));
  Console.Keys.push_back('b');
  while (W.KeyPressed()) Got.push_back(static_cast<char>(W.ReadKey()));
  // The literal is split because \x43b would be read as a single hex escape.
  EXPECT_EQ(Got, std::string("\0\x43" "b", 3));
}

}  // namespace
}  // namespace torvex::host
