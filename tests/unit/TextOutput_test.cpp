// Text output: the exact bytes the caller gets and what the local console
// stream receives, in every mode.
#include <gtest/gtest.h>

#include <functional>

#include "console/StatusLines.h"
#include "fakes/TermFixture.h"
#include "host/term/BufferedScreen.h"
#include "link/KeyInput.h"
#include "link/TextOutput.h"
#include "run/KitReset.h"
#include "screen/ScreenBuffer.h"

namespace torvex::testing {
namespace {

class TextOutputTest : public TermTest {};

TEST_F(TextOutputTest, ColorCodesFollowTheTable) {
  struct Case { int Back, Fore, Blink; const char* Code; };
  const Case Cases[] = {
      {0, 7, 0, "[0;0;37;40m"},  {0, 15, 0, "[0;1;37;40m"}, {0, 14, 0, "[0;1;33;40m"},
      {0, 12, 0, "[0;1;31;40m"}, {7, 1, 0, "[0;0;34;47m"},  {1, 10, 1, "[1;5;32;44m"},
      {0, 3, 1, "[0;5;36;40m"},
      // Every PC colour lands on its own ANSI digit.
      {2, 4, 0, "[0;0;31;42m"},  {3, 5, 0, "[0;0;35;46m"},  {4, 6, 0, "[0;0;33;41m"},
      {5, 0, 0, "[0;0;30;45m"},  {6, 9, 0, "[0;1;34;43m"},  {0, 8, 0, "[0;1;30;40m"},
      // Only 1 blinks; any other value is steady.
      {0, 7, 2, "[0;0;37;40m"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Code);
    Port.Sent.clear();
    Screen.Text.clear();
    SetColor(static_cast<std::uint8_t>(C.Back), static_cast<std::uint8_t>(C.Fore), static_cast<std::uint8_t>(C.Blink));
    std::string Want = std::string("\x1b") + C.Code;
    EXPECT_EQ(Want, Port.Sent);
    EXPECT_EQ(Want, Screen.Text);
  }
  // SetColor alone leaves the current colour.
  EXPECT_EQ(0, CurBack);
  EXPECT_EQ(15, CurFore);
  EXPECT_EQ(0, CurBlink);
}

TEST_F(TextOutputTest, ColorCodeReachesTheLocalConsoleOnlyInGraphicsMode) {
  SnoopOn = false;
  SetColor(0, 14, 0);
  EXPECT_EQ("\x1b[0;1;33;40m", Port.Sent);
  EXPECT_EQ("\x1b[0;1;33;40m", Screen.Text) << "the local console gets it whatever SnoopOn says";

  Port.Sent.clear();
  Screen.Text.clear();
  Port.Calls.clear();
  Local();
  SetColor(0, 14, 0);
  EXPECT_EQ("", Port.Sent);
  EXPECT_TRUE(Port.Calls.empty());
  EXPECT_EQ("\x1b[0;1;33;40m", Screen.Text);

  for (int Mode : {0, 2}) {
    Screen.Text.clear();
    DoorSession.LocalMode = false;
    DoorSession.GraphicsMode = static_cast<std::uint8_t>(Mode);
    SetColor(0, 14, 0);
    CursorTo(5, 5);
    DoorWriteLine(1, 2, 1, "x");
    EXPECT_EQ(std::string::npos, Port.Sent.find('\x1b')) << Mode;
    EXPECT_EQ(std::string::npos, Screen.Text.find('\x1b')) << Mode;
  }
}

TEST_F(TextOutputTest, OneCodeForARunInTheSameColor) {
  DoorWriteLine(0, 14, 0, "one");
  DoorWriteLine(0, 14, 0, "two");
  DoorWrite(0, 14, 0, "three");
  DoorWrite(0, 7, 0, "four");
  std::string Want = "\x1b[0;1;33;40mone\r\ntwo\r\nthree\x1b[0;0;37;40mfour";
  EXPECT_EQ(Want, Port.Sent);
  EXPECT_EQ(Want, Screen.Text);
  EXPECT_EQ(7, CurFore);
}

TEST_F(TextOutputTest, WhiteOnBlackAtStartSendsNoCode) {
  DoorWrite(0, 15, 0, "hi");
  EXPECT_EQ("hi", Port.Sent);
}

TEST_F(TextOutputTest, LineEndIsCutWithTheText) {
  struct Case { std::size_t Len; LineMode Mode; const char* End; };
  const Case Cases[] = {
      {10, LineMode::CrLf, "\r\n"}, {253, LineMode::CrLf, "\r\n"}, {254, LineMode::CrLf, "\r"},
      {255, LineMode::CrLf, ""},      {10, LineMode::NoCrLf, ""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Len) + (C.Mode == LineMode::CrLf ? " CrLf" : " NoCrLf"));
    Port.Sent.clear();
    std::string Text(C.Len, 'a');
    WriteOut(Text, C.Mode, 0, 15, 0);
    EXPECT_EQ(Text + C.End, Port.Sent);
  }
  Port.Sent.clear();
  DoorWriteLine(0, 15, 0, std::string(255, 'b'));
  EXPECT_EQ(std::string(255, 'b'), Port.Sent);
  Port.Sent.clear();
  DoorWriteLine(0, 15, 0, std::string(254, 'b'));
  EXPECT_EQ(std::string(254, 'b') + "\r", Port.Sent);
}

TEST_F(TextOutputTest, BelRingsAtTheCallerOrLocallyInLocalMode) {
  DoorWrite(0, 15, 0, "a\ab");
  EXPECT_EQ("a\ab", Port.Sent);
  EXPECT_EQ("ab", Screen.Text);

  Port.Sent.clear();
  Screen.Text.clear();
  Local();
  DoorWrite(0, 15, 0, "a\ab");
  EXPECT_EQ("", Port.Sent);
  EXPECT_EQ("a\ab", Screen.Text);
}

TEST_F(TextOutputTest, SnoopOffKeepsTheCallersTextOffTheLocalScreen) {
  SnoopOn = false;
  DoorWriteLine(0, 14, 0, "secret");
  NewLine();
  EXPECT_EQ("\x1b[0;1;33;40msecret\r\n\r\n", Port.Sent);
  EXPECT_EQ("\x1b[0;1;33;40m", Screen.Text) << "the colour code still reaches the local screen";

  Screen.Text.clear();
  LocalWrite(0, 14, 0, "sysop");
  EXPECT_EQ("\x1b[0;1;33;40m\x1b[0;1;33;40msysop\x1b[0;1;33;40m", Screen.Text);
}

TEST_F(TextOutputTest, LocalWritesSendTheCallerColorCodesButNoText) {
  DoorWrite(0, 14, 0, "");  // current colour yellow
  Port.Sent.clear();
  Screen.Text.clear();
  LocalWriteLine(1, 10, 1, "note");
  const std::string Green = "\x1b[1;5;32;44m", Yellow = "\x1b[0;1;33;40m";
  EXPECT_EQ(Green + Green + Yellow, Port.Sent);
  EXPECT_EQ(Green + Green + "note\r\n" + Yellow, Screen.Text);
  EXPECT_EQ(14, CurFore) << "the current colour is not changed";
  EXPECT_EQ(0, CurBack);

  Port.Sent.clear();
  Screen.Text.clear();
  LocalWriteLine(0, 7, 0, std::string(255, 'n'));
  EXPECT_EQ(std::string::npos, Screen.Text.find("\r\n"));
  EXPECT_EQ(3u * Yellow.size(), Port.Sent.size());

  // In local mode the text and codes show locally and nothing goes to a port.
  Port.Calls.clear();
  Screen.Text.clear();
  Local();
  LocalWrite(0, 14, 0, "x");
  EXPECT_EQ(Yellow + Yellow + "x" + Yellow, Screen.Text);
  EXPECT_TRUE(Port.Calls.empty());
}

TEST_F(TextOutputTest, CursorToChecksOnlyTheUpperBounds) {
  struct Case { int Row, Col; const char* Want; };
  const Case Cases[] = {
      {26, 1, ""}, {1, 81, ""}, {25, 80, "\x1b[25;80H"}, {22, 1, "\x1b[22;1H"}, {0, 0, "\x1b[0;0H"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Want);
    Port.Sent.clear();
    Screen.Text.clear();
    CursorTo(C.Row, C.Col);
    EXPECT_EQ(C.Want, Port.Sent);
    EXPECT_EQ(C.Want, Screen.Text);
  }
  // In the current colour: no code even after a SetColor of another colour.
  Port.Sent.clear();
  SetColor(0, 1, 0);
  CursorTo(2, 3);
  EXPECT_EQ("\x1b[0;0;34;40m\x1b[2;3H", Port.Sent);
}

TEST_F(TextOutputTest, ClearScreenInEachMode) {
  const std::string Rows = [] {
    std::string S;
    for (int R = 1; R <= 23; ++R) S += "{goto 1," + std::to_string(R) + "}{eol}";
    return S;
  }();
  struct Case {
    const char* Name;
    bool Status, Snoop, LocalMode;
    int Graphics;
    std::string Sent, Log;
  };
  const Case Cases[] = {
      // The status rows survive: rows 1-23 cleared one by one, rows 24 and
      // 25 never touched; an ANSI caller gets clear and home (a terminal
      // other than a BBS one ignores a form feed, and does not home on
      // ESC [2J), the others a form feed.
      {"status", true, true, false, 1, "\x1b[2J\x1b[H", "{attr 7}" + Rows + "{goto 1,1}"},
      {"status plain", true, true, false, 0, "\f", "{attr 7}" + Rows + "{goto 1,1}"},
      {"status no snoop", true, false, false, 1, "\x1b[2J\x1b[H", "{attr 7}{goto 1,1}"},
      {"status local", true, true, true, 1, "", "{attr 7}" + Rows + "{goto 1,1}"},
      {"graphics", false, true, false, 1, "\x1b[2J\x1b[H", "{attr 7}\x1b[2J\x1b[H"},
      {"graphics no snoop", false, false, false, 1, "\x1b[2J\x1b[H", "{attr 7}"},
      {"graphics local", false, true, true, 1, "", "{attr 7}\x1b[2J\x1b[H"},
      {"plain", false, true, false, 0, "\f", "{attr 7}{cls}"},
      {"plain no snoop", false, false, false, 0, "\f", "{attr 7}{cls}"},
      {"plain local", false, true, true, 0, "", "{attr 7}{cls}"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    ResetKitState();
    Port.Sent.clear();
    Screen.Log.clear();
    DoorSession.LocalMode = C.LocalMode;
    DoorSession.GraphicsMode = static_cast<std::uint8_t>(C.Graphics);
    DoorSession.TimeLeft = 60;
    StatusLineOn = C.Status;
    SnoopOn = C.Snoop;
    ClearScreen();
    EXPECT_EQ(C.Sent, Port.Sent);
    EXPECT_EQ(C.Log, Screen.Log);
  }
}

TEST_F(TextOutputTest, ClearInGraphicsModeMakesWhiteTheCurrentColor) {
  DoorWrite(0, 14, 0, "");
  Port.Sent.clear();
  ClearScreen();
  EXPECT_EQ("\x1b[0;1;37;40m\x1b[2J\x1b[H", Port.Sent);
  EXPECT_EQ(15, CurFore);
}

TEST_F(TextOutputTest, NewLineRunsNoClock) {
  NewLine();
  EXPECT_EQ("\r\n", Port.Sent);
  EXPECT_EQ("\r\n", Screen.Text);
  EXPECT_EQ(60, DoorSession.TimeLeft) << "the first tick would have charged a minute";
}

TEST_F(TextOutputTest, TransmitTimeOutEndsTheWriteWithSeven) {
  Port.TransmitTimesOut = true;
  EXPECT_EQ(7, RunAsProgram([] { DoorWriteLine(0, 15, 0, "lost"); }));
  EXPECT_EQ("", Screen.Text);
}

// ---------------------------------------------------------------- abort keys

class AbortKeyTest : public TermTest {
 protected:
  void SetUp() override {
    TermTest::SetUp();
    AbortKeysOn = true;
    AbortKeys['S'] = true;
  }
};

TEST_F(AbortKeyTest, AnAbortKeyStopsOutputUntilItIsReadBack) {
  Port.Type("s");
  DoorWrite(0, 15, 0, "Hello");
  EXPECT_EQ("H", Port.Sent) << "the current character was the last one written";
  EXPECT_TRUE(OutputAborted);
  EXPECT_EQ('S', PendingKey) << "upper-cased before it is judged and kept";

  DoorWriteLine(0, 15, 0, "more");
  EXPECT_EQ("H", Port.Sent);

  EXPECT_EQ('S', WaitKey());
  EXPECT_FALSE(OutputAborted);
  EXPECT_EQ(0, PendingKey);
  DoorWrite(0, 15, 0, "ok");
  EXPECT_EQ("Hok", Port.Sent);
}

TEST_F(AbortKeyTest, OtherKeysAreDiscardedAndDropAbortKeyKeepsNone) {
  Keys.Press("x");
  DoorWrite(0, 15, 0, "abc");
  EXPECT_EQ("abc", Port.Sent);
  EXPECT_FALSE(OutputAborted);
  EXPECT_TRUE(Keys.Keys.empty()) << "the key was read and discarded";

  // A two-byte key is judged by its scan code; 1Fh is Alt-S's.
  AbortKeys[0x1F] = true;
  DropAbortKey = true;
  Port.Sent.clear();
  Keys.PressScan(0x1F);
  DoorWrite(0, 15, 0, "abc");
  EXPECT_EQ("a", Port.Sent);
  EXPECT_TRUE(OutputAborted);
  EXPECT_TRUE(ExtendedKey);
  EXPECT_EQ(0, PendingKey);
}

TEST_F(AbortKeyTest, IdleWithoutTheSwitch) {
  AbortKeysOn = false;
  Port.Type("s");
  DoorWrite(0, 15, 0, "Hello");
  EXPECT_EQ("Hello", Port.Sent);
  EXPECT_EQ(1u, Port.Input.size()) << "the caller's key stays for the next read";
}

}  // namespace
}  // namespace torvex::testing

// ---------------------------------------------------------------- the local buffer

namespace torvex::testing {
namespace {

/// The real local console: the stream runs through the ANSI driver into the
/// 80 x 25 buffer, with the status rows drawn in black on grey.
class LocalBufferTest : public TermTest {
 protected:
  void SetUp() override {
    TermTest::SetUp();
    Os.Screen = &Local;
    StatusLineOn = true;
    for (int Row = 1; Row <= 25; ++Row)
      for (int Col = 1; Col <= 80; ++Col)
        Buffer().At(Col, Row) = Cell{static_cast<std::uint8_t>('A' + Row - 1), static_cast<std::uint8_t>(Row >= 24 ? 0x70 : 0x07)};
    // The clock redraws the status rows while a line goes out: give them
    // texts of their own, so that a scroll over them would still show.
    StatusTop[0] = std::string(78, 'X');
    StatusBottom[0] = std::string(78, 'Y');
    RefreshStatus();
  }
  /// A clean kit and screen, for each case of a table.
  void Fresh() {
    TearDown();
    SetUp();
  }
  ScreenBuffer& Buffer() { return Local.Buffer(); }
  std::string Row(int R) {
    std::string S;
    for (int C = 1; C <= 80; ++C) S += static_cast<char>(Buffer().At(C, R).Ch);
    return S;
  }
  std::string Status() { return Row(24) + Row(25); }
  host::BufferedScreen Local;
};

TEST_F(LocalBufferTest, ALineBreakOnRow23ScrollsOnlyTheTextArea) {
  struct Case { const char* Name; std::function<void()> Write; bool Scrolls; };
  const Case Cases[] = {
      {"DoorWriteLine", [] { DoorWriteLine(0, 15, 0, "xyz"); }, true},
      {"LocalWriteLine", [] { LocalWriteLine(0, 15, 0, "xyz"); }, true},
      {"NewLine", [] { DoorWrite(0, 15, 0, "xyz"); NewLine(); }, true},
      {"line ending on row 23", [] { Os.Screen->GotoXY(1, 22); DoorWriteLine(0, 15, 0, "xyz"); }, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Fresh();
    const std::string Status0 = Status(), Row2 = Row(2);
    Local.GotoXY(1, 23);
    C.Write();
    EXPECT_EQ(Status0, Status()) << "rows 24 and 25 untouched";
    EXPECT_EQ(23, Local.WhereY());
    EXPECT_EQ(1, Local.WhereX());
    if (C.Scrolls) {
      EXPECT_EQ(Row2, Row(1));
      EXPECT_EQ("xyz", Row(22).substr(0, 3));
      EXPECT_EQ(std::string(80, ' '), Row(23));
    } else {
      EXPECT_EQ(std::string(80, 'A'), Row(1));
      EXPECT_EQ("xyz", Row(22).substr(0, 3));
    }
  }
}

TEST_F(LocalBufferTest, WritesWithoutALineBreakDoNotScroll) {
  Local.GotoXY(5, 22);
  DoorWrite(0, 15, 0, "abc");
  CursorTo(23, 10);
  LocalWrite(0, 15, 0, "def");
  EXPECT_EQ(std::string(80, 'A'), Row(1));
  EXPECT_EQ("abc", Row(22).substr(4, 3));
  EXPECT_EQ("def", Row(23).substr(9, 3));
}

TEST_F(LocalBufferTest, ClearScreenKeepsTheStatusRows) {
  const std::string Status0 = Status();
  Local.GotoXY(40, 12);
  ClearScreen();
  EXPECT_EQ(Status0, Status());
  for (int R = 1; R <= 23; ++R) EXPECT_EQ(std::string(80, ' '), Row(R)) << R;
  EXPECT_EQ(0x07, Buffer().At(1, 1).Attr);
  EXPECT_EQ(1, Local.WhereX());
  EXPECT_EQ(1, Local.WhereY());

  // Without snoop nothing is cleared, but the cursor still goes home.
  Fresh();
  SnoopOn = false;
  Local.GotoXY(40, 12);
  ClearScreen();
  EXPECT_EQ(std::string(80, 'L'), Row(12));
  EXPECT_EQ(1, Local.WhereY());

  // With the status lines off, the caller's own clear code clears it all.
  Fresh();
  StatusLineOn = false;
  ClearScreen();
  for (int R = 1; R <= 25; ++R) EXPECT_EQ(std::string(80, ' '), Row(R)) << R;
}

TEST_F(LocalBufferTest, BelRingsLocallyOnlyInLocalMode) {
  DoorWrite(0, 15, 0, "\a");
  EXPECT_EQ(0, Local.BellsRung());
  DoorSession.LocalMode = true;
  DoorWrite(0, 15, 0, "\a");
  EXPECT_EQ(1, Local.BellsRung());
}

}  // namespace
}  // namespace torvex::testing
