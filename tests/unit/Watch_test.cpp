// The watch socket's messages, the watch directory's checks, and the keys
// of the local keyboard and of watchers meeting in one keyboard.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <filesystem>

#include "common/ScratchDir.h"
#include "host/WatchProtocol.h"
#include "host/WatchServer.h"
#include "host/WatchedConsole.h"

namespace torvex::host {
namespace {

namespace fs = std::filesystem;
using watch::Msg;

TEST(WatchProtocolTest, MessagesComeOutWholeHoweverTheBytesAreSplit) {
  ScreenBuffer S;
  S.At(80, 25) = Cell{0xDB, 0x1E};
  S.CursorX = 80;
  S.CursorY = 25;
  const std::string Stream = watch::Pack(Msg::Keys, std::string("\0\x43", 2)) +
                             watch::Pack(Msg::Frame, watch::FramePayload(S, true)) + watch::Pack(Msg::Query, "");
  for (std::size_t Cut = 0; Cut <= Stream.size(); Cut += (Cut < 20 ? 1 : 997)) {
    SCOPED_TRACE(Cut);
    watch::Reader R;
    std::vector<std::pair<Msg, std::string>> Got;
    Msg T;
    std::string P;
    R.Feed(std::string_view(Stream).substr(0, Cut));
    while (R.Next(T, P)) Got.emplace_back(T, P);
    R.Feed(std::string_view(Stream).substr(Cut));
    while (R.Next(T, P)) Got.emplace_back(T, P);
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
    EXPECT_FALSE(R.Next(T, P));
    EXPECT_TRUE(R.Broken());
  }
  ScreenBuffer S;
  std::string Frame = watch::FramePayload(S, false);
  bool Rows;
  EXPECT_FALSE(watch::ParseFrame(Frame.substr(1), S, Rows)) << "short frame";
  Frame[1] = 26;
  EXPECT_FALSE(watch::ParseFrame(Frame, S, Rows)) << "cursor off the screen";
}

TEST(WatchProtocolTest, TheNodesInfoAndTheEnd) {
  watch::NodeInfo In{12, "Tab\tIn Name", -3, "10:11:12"}, Out;
  ASSERT_TRUE(watch::ParseInfo(watch::InfoPayload(In), Out));
  EXPECT_EQ(Out.Node, 12);
  EXPECT_EQ(Out.Caller, "Tab In Name");
  EXPECT_EQ(Out.MinutesLeft, -3);
  EXPECT_EQ(Out.Started, "10:11:12");
  EXPECT_FALSE(watch::ParseInfo("12\tname", Out));
  int Code = 0;
  std::string Meaning;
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
  chmod(Fresh.c_str(), 0700);
  EXPECT_FALSE(PrepareWatchDirectory(Fresh, geteuid() + 1, Reason));
  EXPECT_NE(Reason.find("belongs to uid"), std::string::npos) << Reason;

  Tmp.Write("file", "");
  EXPECT_FALSE(PrepareWatchDirectory((Tmp.Path() / "file").string(), geteuid(), Reason));
  EXPECT_FALSE(PrepareWatchDirectory((Tmp.Path() / "no" / "parent").string(), geteuid(), Reason));
  EXPECT_NE(Reason.find("cannot make"), std::string::npos) << Reason;
}

/// A keyboard with keys typed in advance.
class Typed : public KeyboardService {
 public:
  explicit Typed(std::string K) : Keys(K.begin(), K.end()) {}
  bool KeyPressed() override { return !Keys.empty(); }
  std::uint8_t ReadKey() override {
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
  EXPECT_EQ(Got, std::string("\0\x43" "b", 3));
}

}  // namespace
}  // namespace torvex::host
