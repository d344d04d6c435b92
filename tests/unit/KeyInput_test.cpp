// Keys from both sides, the hot-key tables, the kit's sysop keys and the
// session clock, on the manual clock (a wait with nothing arriving moves it).
#include <gtest/gtest.h>

#include <deque>
#include <utility>

#include "fakes/TermFixture.h"
#include "kit/EndSignal.h"
#include "kit/Ending.h"
#include "link/KeyInput.h"
#include "link/TextOutput.h"

namespace torvex::testing {
namespace {

/// Keys that arrive at given moments of the manual clock.
class TimedKeyboard : public KeyboardService {
 public:
  explicit TimedKeyboard(ManualClock& C) : Clock(C) {}
  // Only the front entry is looked at, so At calls must come in rising order of time. A key queued
  // for an earlier moment than the one before it would wait behind that one.
  bool KeyPressed() override { return !Keys.empty() && Clock.Ms >= Keys.front().first; }
  std::uint8_t ReadKey() override {
    // Reading with nothing due throws instead of blocking, so code that reads without asking
    // KeyPressed first fails its test at once.
    if (!KeyPressed()) throw std::logic_error("read key with nothing pressed");
    char K = Keys.front().second;
    Keys.pop_front();
    return static_cast<std::uint8_t>(K);
  }
  void At(std::uint64_t Ms, char Key) {
    Keys.emplace_back(Ms, Key);
    // The moment is also noted with the clock, so that a manual wait can stop there instead of
    // stepping past the key.
    Clock.Wakes.push_back(Ms);
  }
  ManualClock& Clock;
  std::deque<std::pair<std::uint64_t, char>> Keys;
};

/// A caller whose bytes arrive at given moments.
class TimedFossil : public FakeFossil {
 public:
  explicit TimedFossil(ManualClock& C) : Clock(C) {}
  // The due bytes and the carrier are brought up to the present moment before the base class
  // answers, so each driver call sees the line as it stands then. Between calls nothing moves into
  // Input.
  void Call(FossilRegs& R) override {
    while (!Due.empty() && Clock.Ms >= Due.front().first) {
      Input.push_back(Due.front().second);
      Due.pop_front();
    }
    // The carrier is only ever lowered here, so a line that has dropped stays dropped.
    if (Clock.Ms >= CarrierLostAt) Carrier = false;
    FakeFossil::Call(R);
  }
  void At(std::uint64_t Ms, char Byte) {
    Due.emplace_back(Ms, Byte);
    Clock.Wakes.push_back(Ms);
  }
  void HangUpAt(std::uint64_t Ms) {
    CarrierLostAt = Ms;
    Clock.Wakes.push_back(Ms);
  }
  ManualClock& Clock;
  std::deque<std::pair<std::uint64_t, char>> Due;
  // The largest 64-bit value is a moment the clock does not reach, so the line holds unless
  // HangUpAt is called.
  std::uint64_t CarrierLostAt = ~std::uint64_t{0};
};

// The clock starts at 14:05:09.00; these are offsets to later moments.
constexpr std::uint64_t Second = 1000, Minute = 60 * Second;
// 14:05:09 plus 51 seconds is 14:06:00.
constexpr std::uint64_t To1406 = 51 * Second;  // the first change of the clock minute

class KeyInputTest : public TermTest {
 protected:
  // A two-byte key as the tables hold it: 0, then the scan code. The character list keeps the
  // leading 0, where a plain C string would end at it.
  std::string Fn(std::uint8_t Scan) { return std::string{'\0', static_cast<char>(Scan)}; }
  std::vector<std::string> Ran;
  // Name is captured by value because the action runs long after this call has returned. Ran then
  // holds the names in the order in which the actions ran.
  KitProc Record(const std::string& Name) {
    return [this, Name] { Ran.push_back(Name); };
  }
  void BindApplicationKeys() {
    UserKeysOn = SysopKeysOn = true;
    UserKeys[0] = "\x03";
    UserKeyActions[0] = Record("QuickExit");
    SysopKeys[0] = Fn(0x43);
    SysopKeyActions[0] = Record("ForcedExit");
    SysopKeys[1] = Fn(0x44);
    SysopKeyActions[1] = Record("SysopReturn");
  }
};

TEST_F(KeyInputTest, CtrlCFromEitherSideRunsTheUserKey) {
  for (bool FromKeyboard : {false, true}) {
    SCOPED_TRACE(FromKeyboard ? "keyboard" : "caller");
    Ran.clear();
    BindApplicationKeys();
    // The z after Ctrl-C is what ends the wait. A key that runs a user action is consumed, so
    // without a further key WaitKey would go on until the inactivity limit.
    if (FromKeyboard) Keys.Press("\x03z"); else Port.Type("\x03z");
    EXPECT_EQ('z', WaitKey());
    EXPECT_EQ(std::vector<std::string>{"QuickExit"}, Ran);
  }
}

TEST_F(KeyInputTest, SysopKeysServeOnlyTheLocalKeyboard) {
  BindApplicationKeys();
  Keys.PressScan(0x43);
  Keys.PressScan(0x44);
  Keys.Press("a");
  EXPECT_EQ('a', WaitKey());
  EXPECT_EQ((std::vector<std::string>{"ForcedExit", "SysopReturn"}), Ran);
  EXPECT_FALSE(ExtendedKey);

  // The caller sending 0 and F9's scan code gets two ordinary characters.
  Ran.clear();
  // Type gets a string of two characters, so the 0 arrives as a byte of its own. Each WaitKey then
  // returns one of the two, and no table entry matches.
  Port.Type(Fn(0x43));
  EXPECT_EQ('\0', WaitKey());
  EXPECT_EQ('\x43', WaitKey());
  EXPECT_TRUE(Ran.empty());
}

TEST_F(KeyInputTest, AKeyInBothTablesRunsTheSysopActionFirst) {
  UserKeysOn = SysopKeysOn = true;
  UserKeys[4] = "q";
  UserKeyActions[4] = Record("user");
  SysopKeys[7] = "q";
  SysopKeyActions[7] = Record("sysop");
  // The same key a second time in one table: the search stops at the first match, slot 7, so this
  // action does not run.
  SysopKeys[8] = "q";
  SysopKeyActions[8] = Record("second sysop entry");
  SysopKeys[9] = "w";  // an ordinary key only in the sysop table is returned
  SysopKeyActions[9] = Record("never");
  Keys.Press("qw");
  EXPECT_EQ('w', WaitKey());
  EXPECT_EQ((std::vector<std::string>{"sysop", "user"}), Ran);

  // From the caller only the user table is searched.
  Ran.clear();
  Port.Type("qw");
  EXPECT_EQ('w', WaitKey());
  EXPECT_EQ(std::vector<std::string>{"user"}, Ran);
}

TEST_F(KeyInputTest, TablesAreSearchedOnlyWhenSwitchedOn) {
  UserKeys[0] = "\x03";
  UserKeyActions[0] = Record("QuickExit");
  SysopKeys[0] = Fn(0x43);
  SysopKeyActions[0] = Record("ForcedExit");
  Port.Type("\x03");
  // With the tables off Ctrl-C is an ordinary character and is returned, although slot 0 is bound
  // to it.
  EXPECT_EQ('\x03', WaitKey());
  Keys.PressScan(0x43);
  Keys.Press("x");
  EXPECT_EQ('x', WaitKey()) << "a two-byte key is consumed even when no table is on";
  EXPECT_TRUE(Ran.empty());

  // An entry bound without an action is consumed and runs nothing.
  UserKeysOn = true;
  UserKeys[1] = "y";
  Port.Type("yx");
  EXPECT_EQ('x', WaitKey());
}

TEST_F(KeyInputTest, KitSysopKeysAndUnboundKeysAreSwallowed) {
  Keys.PressScan(0x3F);  // F5, an empty status page
  Keys.PressScan(0x2D);  // Alt-X, bound to nothing
  Keys.Press("k");
  EXPECT_EQ('k', WaitKey());
  // Neither the status page key nor the unbound key sends the caller anything.
  EXPECT_EQ("", Port.Sent);
  EXPECT_FALSE(ExtendedKey);
}

// WaitKey swallows Alt-D, so an ordinary a follows it each time to make the wait return. In remote
// mode two presses take snoop from on to off and back to on.
TEST_F(KeyInputTest, AltDFlipsSnoopInRemoteModeAndSetsItLocally) {
  Keys.PressScan(0x20);
  Keys.Press("a");
  WaitKey();
  EXPECT_FALSE(SnoopOn);
  Keys.PressScan(0x20);
  Keys.Press("a");
  WaitKey();
  EXPECT_TRUE(SnoopOn);

  Local();
  // Both starting values end as on: in local mode the key sets snoop and does not toggle it.
  for (bool Before : {true, false}) {
    SnoopOn = Before;
    Keys.PressScan(0x20);
    Keys.Press("a");
    WaitKey();
    EXPECT_TRUE(SnoopOn);
  }
}

TEST_F(KeyInputTest, GetKeyGivesScanCodesAndTheCallerFirst) {
  Keys.PressScan(0x3B);
  // Unlike WaitKey, GetKey hands a two-byte key back as its scan code alone. ExtendedKey is what
  // tells F1 (3Bh) from a typed semicolon, which has the same value.
  EXPECT_EQ('\x3B', GetKey());
  EXPECT_TRUE(ExtendedKey);

  Port.Type("c");
  Keys.Press("k");
  EXPECT_EQ('c', GetKey());
  EXPECT_EQ('k', GetKey());
}

// Both sides become ready at the same moment, while GetKey is already waiting. The caller's byte
// is returned first, and the keyboard's key must still be there for the next call.
TEST_F(KeyInputTest, GetKeyLosesNoKeyThatArrivesWithACallersByte) {
  TimedFossil Caller(Clock);
  TimedKeyboard Board(Clock);
  Os.Fossil = &Caller;
  Os.Keyboard = &Board;
  Caller.At(2 * Second, 'c');
  Board.At(2 * Second, 'k');
  EXPECT_EQ('c', GetKey());
  EXPECT_EQ('k', GetKey());
}

// ---------------------------------------------------------------- the clock

TEST_F(KeyInputTest, TheFirstTickChargesAMinuteAndGapsAreNotMadeUp) {
  ClockTick();
  EXPECT_EQ(59, DoorSession.TimeLeft);
  EXPECT_EQ(14 * 60 + 5, LastMinuteStamp);
  // The slot is the number of whole five-second steps in the hour: 309 seconds / 5 gives 61. The
  // minute stamp above counts from midnight: 14 * 60 + 5 gives 845.
  EXPECT_EQ((5 * 60 + 9) / 5, LastSlot);
  Clock.Advance(50 * Second);  // 14:05:59
  ClockTick();
  EXPECT_EQ(59, DoorSession.TimeLeft);
  Clock.Advance(Second);
  ClockTick();
  EXPECT_EQ(58, DoorSession.TimeLeft);
  // Ten minutes pass with no tick between them. The next tick sees only that the minute differs
  // from the stamp and charges one, so 58 becomes 57, not 48.
  Clock.Advance(10 * Minute);
  ClockTick();
  EXPECT_EQ(57, DoorSession.TimeLeft);
}

TEST_F(KeyInputTest, OneMinuteLeftEndsWithTwoAtTheFirstTick) {
  DoorSession.TimeLeft = 1;
  // The first tick takes the last minute before anything is written, so the program ends with the
  // text neither sent nor shown.
  EXPECT_EQ(2, RunAsProgram([] { DoorWriteLine(0, 14, 0, "never shown"); }));
  EXPECT_EQ("", Port.Sent);
  EXPECT_EQ("", Screen.Text);

  ResetExitState();
  DoorSession.TimeLeft = 60;
  LastMinuteStamp = 0;
  // This tick charges 14:05 and stamps it. The one minute set afterwards therefore lasts until the
  // clock reaches 14:06.
  ClockTick();
  DoorSession.TimeLeft = 1;
  Clock.Advance(To1406);
  Keys.Press("a");
  // The key is already waiting, yet the minute is charged first and the program ends with 2
  // instead of returning it.
  EXPECT_EQ(2, RunAsProgram([] { WaitKey(); }));
}

TEST_F(KeyInputTest, MinutesSaturateAndEveryTimeBelowOneEndsWithTwo) {
  struct Case {
    std::int16_t Before;
    int Code;           // 0: the tick goes on
    std::int16_t After;
  };
  const Case Cases[] = {
      {-32768, 2, -32768},  // the lowest a drop file gives: no wrap to 32767
      {-5, 2, -6},
      {1, 2, 0},
      {2, 0, 1},
      {32767, 0, 32766},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Before);
    ResetExitState();
    DoorSession.TimeLeft = C.Before;
    // MinuteTick is called directly, so the clock plays no part: each run charges exactly one
    // minute. From 2 it leaves 1 and goes on, from 1 it leaves 0 and ends.
    EXPECT_EQ(C.Code, RunAsProgram([] { MinuteTick(); }));
    EXPECT_EQ(C.After, DoorSession.TimeLeft);
  }
}

TEST_F(KeyInputTest, SilenceRingsOnceAtTheFourthMinuteAndEndsAtTheFifth) {
  EXPECT_EQ(3, RunAsProgram([] { WaitKey(); }));
  // One bell is the warning at 14:09, the fourth change of the minute. The other three come with
  // the ending at 14:10.
  EXPECT_EQ("\a\a\a\a", Port.Sent);
  EXPECT_EQ(60 - 1 - 5, DoorSession.TimeLeft) << "14:05 charged, then 14:06 to 14:10";
  ASSERT_FALSE(Clock.Pauses.empty());
  EXPECT_EQ(1000u, Clock.Pauses.back());
  EXPECT_EQ("", Screen.Text) << "the bells go to the caller only";
}

TEST_F(KeyInputTest, AKeyBeforeTheFifthMinuteEndsTheCountdown) {
  struct Case { std::uint64_t At; const char* Bells; };
  const Case Cases[] = {
      {To1406 + 3 * Minute - Second, ""},      // 14:08:59, three changes
      {To1406 + 3 * Minute + 30 * Second, "\a"},  // 14:09:30, the warning was given
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Bells);
    TimedKeyboard Board(Clock);
    Os.Keyboard = &Board;
    // The board's moments count from zero, so the clock must go back to zero for each case. The
    // stamp is cleared with it, so that both cases begin with the same first tick.
    Clock.Ms = 0;
    Clock.Set(1992, 3, 7, 14, 5, 9);
    LastMinuteStamp = 0;
    Port.Sent.clear();
    Board.At(C.At, 'x');
    EXPECT_EQ('x', WaitKey());
    EXPECT_EQ(C.Bells, Port.Sent);
  }
}

TEST_F(KeyInputTest, EveryWaitRestartsTheCountdown) {
  TimedKeyboard Board(Clock);
  Os.Keyboard = &Board;
  Board.At(To1406 + 3 * Minute + 30 * Second, 'a');
  // The second wait begins at 14:09:30 and sees the minute change at 14:10, 14:11 and 14:12 only,
  // one short of its own warning.
  Board.At(To1406 + 7 * Minute - Second, 'b');  // 14:12:59
  EXPECT_EQ('a', WaitKey());
  EXPECT_EQ('b', WaitKey());
  EXPECT_EQ("\a", Port.Sent) << "only the first wait reached its fourth minute";
}

TEST_F(KeyInputTest, OutputWithoutKeysCountsTimeButNotInactivity) {
  for (int M = 0; M < 10; ++M) {
    DoorWrite(0, 15, 0, ".");
    Clock.Advance(Minute);
  }
  // The first write charges 14:05 and the other nine charge 14:06 to 14:14. The last advance, to
  // 14:15, comes after the final write and is not charged yet.
  EXPECT_EQ(60 - 1 - 9, DoorSession.TimeLeft);
  EXPECT_EQ(std::string(10, '.'), Port.Sent);
  // The countdown starts with the wait, so silence still gets its five minutes.
  EXPECT_EQ(3, RunAsProgram([] { WaitKey(); }));
  EXPECT_EQ(std::string(10, '.') + "\a\a\a\a", Port.Sent);
}

TEST_F(KeyInputTest, AnIdleWaitSleepsUntilTheNextFiveSecondSlot) {
  const struct { int Second, Hundredths; unsigned Ms; } Cases[] = {
      {9, 0, 1000 + SlotMarginMs},   {10, 0, 5000 + SlotMarginMs}, {10, 1, 4990 + SlotMarginMs},
      {14, 99, 10 + SlotMarginMs},   {59, 50, 500 + SlotMarginMs}, {0, 0, 5000 + SlotMarginMs},
  };
  // The wait is the rest of the current five-second slot plus a margin that carries it past the
  // boundary. At 10.01 seconds, 4.99 remain until 15, which gives 4990 ms and the margin.
  for (const auto& K : Cases) EXPECT_EQ(K.Ms, NextClockSlotMs(K.Second, K.Hundredths)) << K.Second << "." << K.Hundredths;

  // From 14:05:09.00 a key typed at 14:05:23: one wait to each slot, the
  // last ended by the key.
  TimedKeyboard Board(Clock);
  Os.Keyboard = &Board;
  Board.At(14 * Second, 'k');
  EXPECT_EQ('k', WaitKey());
  // The first wait ends at 14:05:10.01, so each later one asks for 4990 + 10 = 5000 ms. The fourth
  // would run to 14:05:25.01, but the key comes at 14:05:23.
  EXPECT_EQ((std::vector<unsigned>{1010, 5000, 5000, 5000}), Clock.WaitsAsked);
}

TEST_F(KeyInputTest, CarrierLossEndsWithOne) {
  Port.Carrier = false;
  EXPECT_EQ(1, RunAsProgram([] { WaitKey(); }));
  ResetExitState();
  EXPECT_EQ(1, RunAsProgram([] { DoorWrite(0, 15, 0, "gone"); }));
  EXPECT_EQ("", Port.Sent);

  // Carrier drops half a minute into a wait.
  ResetExitState();
  TimedFossil Caller(Clock);
  Os.Fossil = &Caller;
  // This is 14:05:39, before the first change of the minute, so only the lost carrier can end the
  // wait.
  Caller.HangUpAt(30 * Second);
  EXPECT_EQ(1, RunAsProgram([] { WaitKey(); }));
  EXPECT_EQ("", Caller.Sent) << "no inactivity bell before the line dropped";
}

TEST_F(KeyInputTest, AnEndSignalEndsTheWaitAsLostCarrier) {
  for (bool LocalMode : {false, true}) {
    ResetExitState();
    DoorSession.LocalMode = LocalMode;
    // The signal is already noted when the wait begins. It gives code 1 in local mode too, where
    // there is no carrier to lose.
    EndSignalSeen = 1;
    EXPECT_EQ(1, RunAsProgram([] { WaitKey(); })) << LocalMode;
  }
}

TEST_F(KeyInputTest, LocalModeNeverTouchesThePort) {
  Local();
  // The dropped carrier and the waiting byte would each change the outcome if the port were looked
  // at. The empty call list below shows that the driver was not called even once.
  Port.Carrier = false;
  Port.Type("c");
  Keys.Press("k");
  EXPECT_EQ('k', WaitKey());
  EXPECT_EQ(3, RunAsProgram([] { WaitKey(); })) << "inactivity still ends a local session";
  EXPECT_TRUE(Port.Calls.empty());
  EXPECT_EQ("", Screen.Text);
}

}  // namespace
}  // namespace torvex::testing
