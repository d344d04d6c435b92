// The status rows: page texts from the session record, macro expansion,
// the redraw on rows 24 and 25, and choosing pages.
#include <gtest/gtest.h>

#include <filesystem>

#include "console/StatusLines.h"
#include "fakes/FakeDevices.h"
#include "fakes/Fakes.h"
#include "host/term/BufferedScreen.h"
#include "kit/Ending.h"
#include "kit/KitState.h"
#include "link/KeyInput.h"
#include "link/LineInput.h"

namespace torvex {
namespace {

/// The headless local console, keeping what went into the console stream:
/// the status rows are written into the cells, never through the stream.
class WatchedScreen : public host::BufferedScreen {
 public:
  void Write(std::string_view Bytes) override {
    Stream.append(Bytes);
    BufferedScreen::Write(Bytes);
  }
  std::string Stream;
};

class StatusLinesTest : public testing::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    Os.Screen = &Console;
    Os.Keyboard = &Keys;
    Os.Fossil = &Caller;
    Clock.Set(1992, 2, 26, 14, 7, 41);
    DoorSessionRecord& D = DoorSession;
    D.UserName = "JOHN SMITH";
    D.UserLocation = "ANYTOWN, USA";
    D.BaudText = "2400 BAUD,N,8,1";
    D.SecurityLevel = 50;
    D.TimeLeft = 45;
    D.GraphicsMode = 1;
    D.NodeDigits = "01";
    D.BbsName = "THE TEST BOARD";
    D.SysopName = "JANE DOE";
    D.StartDate = "02-26-92";
    D.StartTime = "14:05:33";
    D.ReadExitinfo = false;
    D.LocalMode = false;
    SnoopOn = true;
    StatusLineOn = true;
  }
  void TearDown() override {
    // Nothing of the status lines ever reaches the caller or the console stream.
    EXPECT_EQ(Caller.Sent, SentToCaller);
    EXPECT_EQ(Console.Stream, SentToStream);
    KitTest::TearDown();
  }

  ScreenBuffer& S() { return Console.Buffer(); }
  std::string RowText(int Row) {
    std::string T;
    for (int C = 1; C <= 80; ++C) T.push_back(static_cast<char>(S().At(C, Row).Ch));
    return T;
  }
  /// Row 24 or 25 must be the grey bar holding Text from column 2: every
  /// one of the 80 cells black on light grey.
  void ExpectStatusRow(int Row, const std::string& Text) {
    SCOPED_TRACE("row " + std::to_string(Row));
    ASSERT_LE(Text.size(), 78u);
    std::string Want = " " + Text;
    Want.resize(80, ' ');
    EXPECT_EQ(RowText(Row), Want);
    for (int C = 1; C <= 80; ++C) EXPECT_EQ(S().At(C, Row).Attr, 0x70) << "column " << C;
  }
  /// Rows 1 to 23 hold a recognisable pattern, so that a stray write shows.
  void Pattern() {
    for (int R = 1; R <= 25; ++R)
      for (int C = 1; C <= 80; ++C)
        S().At(C, R) = Cell{static_cast<std::uint8_t>('a' + (R + C) % 26), static_cast<std::uint8_t>(R)};
  }

  /// The status text of a row from column 2, trailing blanks gone.
  std::string Shows(int Row) {
    std::string T = RowText(Row).substr(1);
    while (!T.empty() && T.back() == ' ') T.pop_back();
    return T;
  }

  WatchedScreen Console;
  testing::FakeKeyboard Keys;
  testing::FakeFossil Caller;
  std::string SentToCaller, SentToStream;  // what the test itself sends
};

TEST_F(StatusLinesTest, TheFirstThreePagesFillTheirMacrosAndTouchOnlyTheStatusRows) {
  FillStatusPages();
  Pattern();
  const ScreenBuffer Before = S();

  SelectStatusPage(1);
  ExpectStatusRow(24, "John Smith of Anytown, Usa at 2400 Bps" + std::string(30, ' ') + "[Line 01]");
  ExpectStatusRow(25, "Security: 50     Time : 45 Min       [ANSI]" + std::string(34, ' '));
  // The stored texts keep their macros for the next redraw.
  EXPECT_EQ(StatusTop[0].Str(), "John Smith of Anytown, Usa at ~B" + std::string(28, ' ') + "[Line 01]");
  EXPECT_EQ(StatusBottom[0].Str(), "Security: ~S  Time : ~R     ~A" + std::string(34, ' '));

  SelectStatusPage(2);
  ExpectStatusRow(24, "BBS Name:   The Test Board");
  ExpectStatusRow(25, "Sysop Name: Jane Doe");

  SelectStatusPage(3);
  ExpectStatusRow(24, "Program started on: 02-26-92 at 14:05   Current Time : 14:07   45 Min   Left");
  ExpectStatusRow(25, "Flags:  A:[        ]  B:[        ]  C:[        ]  D:[        ]   [Snoop ON]");

  // Rows 1 to 23 are never touched.
  for (int R = 1; R <= 23; ++R)
    for (int C = 1; C <= 80; ++C) ASSERT_EQ(S().At(C, R), Before.At(C, R)) << C << "," << R;

  // Page 3 is rebuilt at each redraw: the clock, the minutes, the flag sets, the snoop switch.
  DoorSession.ReadExitinfo = true;
  DoorSession.UserFlags = {"X-------", "--------", "--------", "--------"};
  DoorSession.TimeLeft = 44;
  SnoopOn = false;
  Clock.Set(1992, 2, 26, 14, 8, 2);
  RefreshStatus();
  ExpectStatusRow(24, "Program started on: 02-26-92 at 14:05   Current Time : 14:08   44 Min   Left");
  ExpectStatusRow(25, "Flags:  A:[X-------]  B:[--------]  C:[--------]  D:[--------]   [Snoop OFF]");
}

TEST_F(StatusLinesTest, PageOneSpacesBeforeTheLineNumber) {
  // Fifty minus the lengths of name and location, none when that is 0 or less.
  struct Case { std::size_t Name, Location, Spaces; };
  const Case Cases[] = {{10, 12, 28}, {20, 29, 1}, {20, 30, 0}, {25, 25, 0}, {30, 35, 0}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Name) + "+" + std::to_string(C.Location));
    const std::string Name = "N" + std::string(C.Name - 1, 'n');
    const std::string Location = "L" + std::string(C.Location - 1, 'l');
    DoorSession.UserName = Name;
    DoorSession.UserLocation = Location;
    FillStatusPages();
    const std::string Want = Name + " of " + Location + " at ~B" + std::string(C.Spaces, ' ') + "[Line 01]";
    EXPECT_EQ(StatusTop[0].Str(), Want.substr(0, 78));
  }
  // A 35-character name and a long location: the text is cut at 78 and the
  // line number is lost.
  DoorSession.UserName = std::string(35, 'N');
  DoorSession.UserLocation = std::string(200, 'L');
  FillStatusPages();
  EXPECT_EQ(StatusTop[0].size(), 78u);
  SelectStatusPage(1);
  ExpectStatusRow(24, "N" + std::string(34, 'n') + " of L" + std::string(38, 'l'));
}

TEST_F(StatusLinesTest, PagesOneAndTwoTexts) {
  // The application's name, trailing spaces gone, right-aligned in 20 columns.
  ProgramName = "Vistorin   ";
  DoorSession.BbsName = std::string(100, 'b');
  DoorSession.SysopName = "jane mary-ann DOE";
  FillStatusPages();
  EXPECT_EQ(StatusBottom[0].Str(), "Security: ~S  Time : ~R     ~A              " + std::string(12, ' ') + "Vistorin");
  EXPECT_EQ(StatusTop[1].Str(), "BBS Name:   B" + std::string(65, 'b'));
  EXPECT_EQ(StatusBottom[1], "Sysop Name: Jane Mary-Ann Doe");
  // Pages 4 to 10 are the application's.
  for (std::size_t P = 3; P < 10; ++P) EXPECT_TRUE(StatusTop[P].empty() && StatusBottom[P].empty()) << P + 1;
}

TEST_F(StatusLinesTest, MacroLoop) {
  // The session of the fixture: 45 minutes, security 50, 14:07, ANSI, 2400.
  struct Case { std::string In, Want; };
  const Case Cases[] = {
      {"no macro at all", "no macro at all"},
      {"~R|~S|~C|~A|~B|", "45 Min  |50   |14:07|[ANSI]|2400 Bps  |"},
      {"~B~A~C~S~R", "2400 Bps  [ANSI]14:0750   45 Min  "},
      {"~x", "?x"},
      {"~r and ~s", "?r and ?s"},
      {"~~R", "?45 Min  "},
      {"~~~", "???"},
      {"ends in ~", "ends in ?"},
      {"~", "?"},
      {"100~ %", "100? %"},
      // After "~R" the value's second character is looked at for "~S" and
      // the rest: '45 Min' has none of them, so nothing else is replaced.
      {"~RS", "45 Min  S"},
      // Cut to 78 after each insertion.
      {std::string(76, '.') + "~R", std::string(76, '.') + "45"},
      {"~R" + std::string(76, '.'), "45 Min  " + std::string(70, '.')},
      {std::string(77, '.') + "~", std::string(77, '.') + "?"},
      {std::string(74, '.') + "~R~S", std::string(74, '.') + "45 M"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.In);
    Text<78> Line = C.In;
    ExpandStatusMacros(Line);
    EXPECT_EQ(Line.Str(), C.Want);
  }
}

TEST_F(StatusLinesTest, MacroValuesFromTheSession) {
  struct Case {
    const char* Name;
    std::function<void()> Set;
    std::string Want;  // of "~R|~S|~A|~B"
  };
  const Case Cases[] = {
      {"five-digit minutes are cut to 8", [] { DoorSession.TimeLeft = 12345; }, "12345 Mi|50   |[ANSI]|2400 Bps  "},
      {"negative minutes", [] { DoorSession.TimeLeft = -3; }, "-3 Min  |50   |[ANSI]|2400 Bps  "},
      {"five-digit security", [] { DoorSession.SecurityLevel = 65535; }, "45 Min  |65535|[ANSI]|2400 Bps  "},
      {"no ANSI", [] { DoorSession.GraphicsMode = 0; }, "45 Min  |50   |      |2400 Bps  "},
      {"graphics mode 2 is no ANSI", [] { DoorSession.GraphicsMode = 2; }, "45 Min  |50   |      |2400 Bps  "},
      {"empty BaudText", [] { DoorSession.BaudText = ""; }, "45 Min  |50   |[ANSI]| Bps      "},
      {"BaudText without a space", [] { DoorSession.BaudText = "LOCAL"; }, "45 Min  |50   |[ANSI]|Local Bps "},
      {"long first word cut to 10", [] { DoorSession.BaudText = "115200BAUD N81"; }, "45 Min  |50   |[ANSI]|115200baud"},
      {"leading space: an empty first word", [] { DoorSession.BaudText = " 2400"; }, "45 Min  |50   |[ANSI]| Bps      "},
      // A macro in the caller's BaudText is not expanded (ProperCase makes it
      // lower case), and its "~" shows as "?".
      {"tilde in BaudText", [] { DoorSession.BaudText = "~R"; }, "45 Min  |50   |[ANSI]|?r Bps    "},
      // '-R' after ProperCase: "~B" is tried last, so its value's 'R' is
      // never taken for a macro letter.
      {"macro letter in the speed", [] { DoorSession.BaudText = "-r 2400"; }, "45 Min  |50   |[ANSI]|-R Bps    "},
  };
  const DoorSessionRecord Saved = DoorSession;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    DoorSession = Saved;
    C.Set();
    Text<78> Line = "~R|~S|~A|~B";
    ExpandStatusMacros(Line);
    EXPECT_EQ(Line.Str(), C.Want);
  }
  // The clock macro is hh:mm of the moment.
  Clock.Set(1992, 2, 26, 9, 3, 59);
  Text<78> Line = "~C";
  ExpandStatusMacros(Line);
  EXPECT_EQ(Line, "09:03");
}

TEST_F(StatusLinesTest, MacroValuesThatBringTildesStillEnd) {
  // A BaudText of tildes puts ten "~" in place of "~B" each time a "~B"
  // follows them; the cut at 78 ends the chain.
  DoorSession.BaudText = std::string(12, '~');
  Text<78> Line = "~BB~BB";
  ExpandStatusMacros(Line);
  EXPECT_LE(Line.size(), 78u);
  EXPECT_EQ(Line.View().find('~'), std::string_view::npos);
}

TEST_F(StatusLinesTest, FirstWords) {
  struct Case { int Count; std::string In, Want; };
  const Case Cases[] = {
      {1, "2400 BAUD,N,8,1", "2400"},
      {2, "2400 BAUD,N,8,1", "2400 BAUD,N,8,1"},
      {1, "LOCAL", "LOCAL"},
      {3, "one two", "one two"},
      {2, "a b c", "a b"},
      {1, "abc ", "abc"},
      {1, " lead", ""},
      {2, "a  b", "a "},  // two spaces give an empty second word
      {3, "a  b", "a  b"},
      {1, "", ""},
      {0, "abc", ""},
      {-1, "abc", ""},
  };
  for (const auto& C : Cases) EXPECT_EQ(FirstWords(C.Count, C.In), C.Want) << C.Count << " of '" << C.In << "'";
}

TEST_F(StatusLinesTest, EmptyPageIsABareGreyBar) {
  FillStatusPages();
  Pattern();
  SelectStatusPage(5);
  EXPECT_TRUE(StatusLineOn);
  EXPECT_EQ(StatusPage, 5);
  ExpectStatusRow(24, "");
  ExpectStatusRow(25, "");
  // A page an application fills, with macros.
  StatusTop[6] = "Door page ~C";
  StatusBottom[6] = "~S";
  SelectStatusPage(7);
  ExpectStatusRow(24, "Door page 14:07");
  ExpectStatusRow(25, "50");
}

TEST_F(StatusLinesTest, PageTenTurnsTheLinesOffAndClearsTheRows) {
  FillStatusPages();
  SelectStatusPage(1);
  Pattern();
  const ScreenBuffer Before = S();
  Console.SetClearAttr(0x1E);
  Console.GotoXY(37, 12);

  for (int Time = 1; Time <= 2; ++Time) {
    SCOPED_TRACE("time " + std::to_string(Time));
    SelectStatusPage(10);
    EXPECT_FALSE(StatusLineOn);
    EXPECT_EQ(StatusPage, 10);
    for (int R = 24; R <= 25; ++R)
      for (int C = 1; C <= 80; ++C) EXPECT_EQ(S().At(C, R), (Cell{' ', 0x1E})) << C << "," << R;
    for (int R = 1; R <= 23; ++R)
      for (int C = 1; C <= 80; ++C) ASSERT_EQ(S().At(C, R), Before.At(C, R)) << C << "," << R;
    EXPECT_EQ(S().CursorX, 37);
    EXPECT_EQ(S().CursorY, 12);
    // Something lands on the rows while they are off; the second F10 clears it again.
    S().At(5, 24) = Cell{'x', 0x4F};
    S().At(80, 25) = Cell{'y', 0x4F};
  }

  // Any page brings them back.
  SelectStatusPage(2);
  EXPECT_TRUE(StatusLineOn);
  ExpectStatusRow(24, "BBS Name:   The Test Board");
}

TEST_F(StatusLinesTest, RedrawLeavesTheCursorWhereItWas) {
  FillStatusPages();
  struct Place { int X, Y; };
  const Place Places[] = {{1, 1}, {37, 12}, {80, 23}, {1, 24}, {42, 25}, {80, 25}};
  for (const auto& P : Places) {
    SCOPED_TRACE(std::to_string(P.X) + "," + std::to_string(P.Y));
    Console.GotoXY(P.X, P.Y);
    RefreshStatus();
    EXPECT_EQ(S().CursorX, P.X);
    EXPECT_EQ(S().CursorY, P.Y);
    SelectStatusPage(3);
    EXPECT_EQ(S().CursorX, P.X);
    EXPECT_EQ(S().CursorY, P.Y);
  }
  // The console stream goes on from there as if nothing had happened.
  Console.GotoXY(10, 5);
  RefreshStatus();
  Console.BufferedScreen::Write("ab");
  EXPECT_EQ(S().At(10, 5).Ch, 'a');
  EXPECT_EQ(S().At(11, 5).Ch, 'b');
}

TEST_F(StatusLinesTest, PageNumbersOutsideTheTenShowTheBareBar) {
  // StatusPage is a global anyone may set; no page outside 1-10 has texts.
  FillStatusPages();
  for (std::uint8_t Page : {0, 11, 255}) {
    SCOPED_TRACE(Page);
    StatusPage = Page;
    RefreshStatus();
    ExpectStatusRow(24, "");
    ExpectStatusRow(25, "");
    SelectStatusPage(Page);
    EXPECT_TRUE(StatusLineOn);
    ExpectStatusRow(24, "");
  }
}

TEST_F(StatusLinesTest, MultiNodeChecksComeFirst) {
  // The on-line message check runs only when MessageCheck is on.
  DoorSession.BbsRa1xx = true;
  DoorSession.OnlineMessageName = "node01.ra";
  Dir->Write("node01.ra", "hello");
  RefreshStatus();
  EXPECT_FALSE(DoorSession.MessageWaiting);
  DoorSession.MessageCheck = true;
  RefreshStatus();
  EXPECT_TRUE(DoorSession.MessageWaiting);

  // A RAXIT semaphore ends the program with 8 before anything is drawn.
  DoorSession.RaxitCheck = true;
  Dir->Write("RAXIT1.BAT", "");
  S().At(1, 24) = Cell{'z', 0x07};
  EXPECT_EQ(testing::RunAsProgram([] { RefreshStatus(); }), 8);
  EXPECT_EQ(S().At(1, 24), (Cell{'z', 0x07}));
}

// ---------------------------------------------------------------- through the keys and the clock

TEST_F(StatusLinesTest, FunctionKeysChooseThePage) {
  FillStatusPages();
  SelectStatusPage(1);
  ClockTick();  // the first tick of a session charges its minute: 44 left
  struct Step { std::uint8_t Scan; std::uint8_t Page; std::string Top; };
  const Step Steps[] = {
      {0x3C, 2, "BBS Name:   The Test Board"},
      {0x3F, 5, ""},  // F5: an empty page is a bare grey bar
      {0x3D, 3, "Program started on: 02-26-92 at 14:05   Current Time : 14:07   44 Min   Left"},
      {0x3B, 1, "John Smith of Anytown, Usa at 2400 Bps" + std::string(30, ' ') + "[Line 01]"},
  };
  for (const auto& St : Steps) {
    SCOPED_TRACE(St.Page);
    Keys.PressScan(St.Scan);
    Keys.Press("k");
    EXPECT_EQ(WaitKey(), 'k');
    EXPECT_TRUE(StatusLineOn);
    EXPECT_EQ(StatusPage, St.Page);
    ExpectStatusRow(24, St.Top);
  }
  EXPECT_EQ(Shows(25), "Security: 50     Time : 44 Min       [ANSI]");
}

TEST_F(StatusLinesTest, AfterF10NothingBringsTheRowsBackButAPage) {
  FillStatusPages();
  SelectStatusPage(3);
  Console.GotoXY(20, 7);

  // Alt-D while the rows are on: page 3 shows the switch at once.
  Keys.PressScan(0x20);
  Keys.Press("k");
  WaitKey();
  EXPECT_FALSE(SnoopOn);
  EXPECT_EQ(Shows(25), "Flags:  A:[        ]  B:[        ]  C:[        ]  D:[        ]   [Snoop OFF]");

  // F10 twice: off, and the rows cleared each time.
  for (int Time = 1; Time <= 2; ++Time) {
    SCOPED_TRACE(Time);
    Keys.PressScan(0x44);
    Keys.Press("k");
    WaitKey();
    EXPECT_FALSE(StatusLineOn);
    EXPECT_EQ(RowText(24) + RowText(25), std::string(160, ' '));
    EXPECT_EQ(S().At(1, 24).Attr, 0x07);
    S().At(3, 25) = Cell{'x', 0x4F};
  }
  EXPECT_EQ(S().At(3, 25), (Cell{'x', 0x4F})) << "the second F10 cleared before the key was done";
  S().At(3, 25) = Cell{' ', 0x07};

  // Alt-D after F10 changes the switch, but the rows stay blank; so do
  // the clock's five-second slots and minutes.
  Keys.PressScan(0x20);
  Keys.Press("k");
  WaitKey();
  EXPECT_TRUE(SnoopOn);
  Clock.Advance(65 * 1000);
  ClockTick();
  EXPECT_EQ(RowText(24) + RowText(25), std::string(160, ' '));
  EXPECT_EQ(S().CursorX, 20);
  EXPECT_EQ(S().CursorY, 7);

  // F3 turns them on again, with the switch as it now is.
  Keys.PressScan(0x3D);
  Keys.Press("k");
  WaitKey();
  EXPECT_TRUE(StatusLineOn);
  EXPECT_EQ(Shows(25), "Flags:  A:[        ]  B:[        ]  C:[        ]  D:[        ]   [Snoop ON]");
}

TEST_F(StatusLinesTest, TheClockAndTheLineInputRedraw) {
  FillStatusPages();
  SelectStatusPage(1);
  ClockTick();  // the first tick of a session charges a minute
  EXPECT_EQ(Shows(25), "Security: 50     Time : 44 Min       [ANSI]");

  // A new five-second slot repaints whatever landed on the rows.
  S().At(10, 24) = Cell{'#', 0x1F};
  ClockTick();
  EXPECT_EQ(S().At(10, 24), (Cell{'#', 0x1F})) << "same slot: no redraw";
  Clock.Advance(5 * 1000);
  ClockTick();
  EXPECT_EQ(S().At(10, 24), (Cell{'t', 0x70}));

  // The end of a typed line redraws too.
  S().At(10, 24) = Cell{'#', 0x1F};
  Caller.Type("ab\r");
  EXPECT_EQ(LineInput("", 0, 10), "ab");
  EXPECT_EQ(S().At(10, 24), (Cell{'t', 0x70}));
  SentToCaller = "ab\r\n";
  SentToStream = "ab\r\n";
}

}  // namespace
}  // namespace torvex
