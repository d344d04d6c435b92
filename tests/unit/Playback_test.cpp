// Screen files at a modem's speed, on the manual clock: how long a picture
// takes, the steps it goes in, and what the caller's keys do meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "fakes/TermFixture.h"
#include "kit/Ending.h"
#include "link/Playback.h"
#include "link/ShowFile.h"

namespace torvex::testing {
namespace {

/// The manual clock's wait, noting at each wait how many bytes the caller
/// has had, and running At (the caller typing at a moment) after it.
class StepWait : public WaitService {
 public:
  StepWait(ManualClock& C, FakeFossil& P) : Clock(C), Port(P) {}
  void Pause(unsigned Ms) override { Clock.Pause(Ms); }
  void IdleWait(unsigned MaxMs) override {
    SentAt.push_back(Port.Sent.size());
    Asked.push_back(MaxMs);
    Clock.IdleWait(MaxMs);
    if (At) At();
  }
  ManualClock& Clock;
  FakeFossil& Port;
  std::vector<std::size_t> SentAt;
  std::vector<unsigned> Asked;
  std::function<void()> At;
};

class PlaybackTest : public TermTest {
 protected:
  void SetUp() override {
    TermTest::SetUp();
    Os.Wait = &Steps;
    // 100 lines of 98 characters and CR LF: 10,000 bytes.
    for (int I = 0; I < 100; ++I) Picture += std::string(98, static_cast<char>('a' + I % 26)) + "\r\n";
    Dir->Write("pic.ans", Picture);
  }
  /// Shows the picture; the milliseconds it took on the manual clock.
  std::uint64_t Show() {
    Port.Sent.clear();
    const std::uint64_t Start = Clock.Ms;
    ShowFile("pic.ans");
    return Clock.Ms - Start;
  }
  /// Types Bytes as the caller once the clock has passed Ms.
  void TypeAt(std::uint64_t Ms, const std::string& Bytes) {
    Steps.At = [this, Ms, Bytes, Done = false]() mutable {
      if (Done || Clock.Ms < Ms) return;
      Done = true;
      Port.Type(Bytes);
    };
  }

  StepWait Steps{Clock, Port};
  std::string Picture;
  const std::string Clear = "\x1b[2J\x1b[H";
};

TEST_F(PlaybackTest, APictureTakesItsTimeInSmallEvenSteps) {
  PaceBps = 9600;
  const std::uint64_t Took = Show();
  // 10,000 bytes at 960 a second: 10.4 s.
  EXPECT_NEAR(static_cast<double>(Took), 10417.0, 1041.7);
  EXPECT_EQ(Clear + Picture, Port.Sent) << "the same bytes as at full speed";
  // A step every 20 ms of 19 bytes (a fiftieth of a second at 960 bytes a
  // second), none longer than 100 ms.
  ASSERT_GT(Steps.SentAt.size(), 400u);
  EXPECT_LE(*std::max_element(Steps.Asked.begin(), Steps.Asked.end()), Playback::MaxWaitMs);
  std::size_t Largest = 0;
  for (std::size_t I = 1; I < Steps.SentAt.size(); ++I)
    Largest = std::max(Largest, Steps.SentAt[I] - Steps.SentAt[I - 1]);
  EXPECT_LE(Largest, 19u);
  EXPECT_FALSE(IdleCounting) << "no inactivity is counted during a picture";
}

TEST_F(PlaybackTest, EverySpeedTakesTheTimeItsBitsNeed) {
  // Ten bits a byte; the slowest speed a byte a step, never a step over 100 ms.
  for (const std::uint32_t Bps : {300u, 2400u, 115200u}) {
    SCOPED_TRACE(Bps);
    PaceBps = Bps;
    std::string Small(Bps / 10 - 2, 'x');  // a second's worth with the CR LF
    Dir->Write("pic.ans", Small + "\r\n");
    Steps.Asked.clear();
    EXPECT_NEAR(static_cast<double>(Show()), 1000.0, 100.0);
    EXPECT_LE(*std::max_element(Steps.Asked.begin(), Steps.Asked.end()), Playback::MaxWaitMs);
  }
}

TEST_F(PlaybackTest, AtFullSpeedNothingWaitsAndKeysWaitForThePrompt) {
  Port.Type("x");
  EXPECT_EQ(Show(), 0u);
  EXPECT_EQ(Steps.Asked.size(), 0u);
  EXPECT_EQ(Clear + Picture, Port.Sent);
  EXPECT_EQ(Port.Input.size(), 1u) << "the key is still there for the prompt";
}

TEST_F(PlaybackTest, AKeyShowsTheRestAtOnceAndIsUsedUp) {
  PaceBps = 9600;
  TypeAt(3000, "x");
  const std::uint64_t Took = Show();
  EXPECT_GE(Took, 3000u);
  EXPECT_LE(Took, 3100u);
  EXPECT_EQ(Clear + Picture, Port.Sent);
  EXPECT_TRUE(Port.Input.empty());
  // So does a cursor or function key of the caller's terminal, all of its
  // bytes and no more: a key typed after it is the prompt's.
  for (const std::string Key : {"\x1b[A", "\x1b[15~", "\x1bOP"}) {
    SCOPED_TRACE(::testing::PrintToString(Key));
    TypeAt(Clock.Ms + 2000, Key + "y");
    EXPECT_LE(Show(), 2100u);
    EXPECT_EQ(Clear + Picture, Port.Sent);
    EXPECT_EQ(std::string(Port.Input.begin(), Port.Input.end()), "y");
    Port.Input.clear();
  }
  // And a key of the sysop's keyboard.
  Steps.At = [this, Ms = Clock.Ms + 1000] {
    if (Clock.Ms >= Ms && Keys.Keys.empty()) Keys.Press("k");
  };
  EXPECT_LE(Show(), 1100u);
  EXPECT_EQ(Clear + Picture, Port.Sent);
}

TEST_F(PlaybackTest, EscapeEndsThePictureWhereItIs) {
  PaceBps = 9600;
  TypeAt(3000, "\x1b");
  const std::uint64_t Took = Show();
  EXPECT_LE(Took, 3100u);
  // What had gone by then, then the door's own colour again; nothing more.
  const std::string Reset = Code(0, 15, 0);
  ASSERT_GT(Port.Sent.size(), Clear.size() + Reset.size());
  const std::string Shown = Port.Sent.substr(0, Port.Sent.size() - Reset.size());
  EXPECT_EQ(Port.Sent.substr(Shown.size()), Reset);
  EXPECT_EQ(Shown, (Clear + Picture).substr(0, Shown.size()));
  EXPECT_NEAR(static_cast<double>(Shown.size()), 2880.0 + Clear.size(), 40.0);
  EXPECT_TRUE(Port.Input.empty());
  // The sysop's Escape ends it too, and leaves a key the caller typed
  // meanwhile for the prompt (no part of a key of the sysop's).
  Steps.At = [this, Ms = Clock.Ms + 1000, Done = false]() mutable {
    if (Done || Clock.Ms < Ms) return;
    Done = true;
    Port.Type("y");
    Keys.Press("\x1b");
  };
  EXPECT_LE(Show(), 1100u);
  EXPECT_LT(Port.Sent.size(), 1200u);
  EXPECT_EQ(std::string(Port.Input.begin(), Port.Input.end()), "y");
}

TEST_F(PlaybackTest, AHoldUpIsNotMadeUpForInABurst) {
  // The line or the sysop holds the door up for two seconds in the middle:
  // the picture goes on in the same small steps, two seconds later.
  PaceBps = 9600;
  Steps.At = [this, Done = false]() mutable {
    if (Done || Clock.Ms < 3000) return;
    Done = true;
    Clock.Ms += 2000;
  };
  EXPECT_NEAR(static_cast<double>(Show()), 12417.0, 1041.7);
  EXPECT_EQ(Clear + Picture, Port.Sent);
  std::size_t Largest = 0;
  for (std::size_t I = 1; I < Steps.SentAt.size(); ++I)
    Largest = std::max(Largest, Steps.SentAt[I] - Steps.SentAt[I - 1]);
  EXPECT_LE(Largest, 19u);
}

TEST_F(PlaybackTest, HotKeysAndTheSysopsKeysKeepTheirMeaning) {
  PaceBps = 9600;
  // F1 (a sysop key: the status page) leaves the picture paced.
  Steps.At = [this, Done = false]() mutable {
    if (Done || Clock.Ms < 2000) return;
    Done = true;
    Keys.PressScan(0x3B);
  };
  EXPECT_NEAR(static_cast<double>(Show()), 10417.0, 1041.7);
  EXPECT_TRUE(Keys.Keys.empty());
  // Ctrl-C ends the door in the middle of the picture.
  UserKeysOn = true;
  UserKeys[0] = std::string(1, '\x03');
  UserKeyActions[0] = [] { EndProgram(0); };
  TypeAt(Clock.Ms + 1000, "\x03");
  const std::uint64_t Start = Clock.Ms;
  Port.Sent.clear();
  EXPECT_EQ(0, RunAsProgram([] { ShowFile("pic.ans"); }));
  EXPECT_LE(Clock.Ms - Start, 1100u);
  EXPECT_LT(Port.Sent.size(), 1200u);
}

}  // namespace
}  // namespace torvex::testing
