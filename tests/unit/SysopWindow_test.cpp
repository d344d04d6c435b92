// The sysop information window: every cell of it while it shows, the
// values that run over their neighbours, and the clear afterwards.
#include <gtest/gtest.h>

#include "console/SysopWindow.h"
#include "fakes/FakeDevices.h"
#include "fakes/Fakes.h"
#include "host/term/BufferedScreen.h"
#include "kit/KitState.h"

namespace torvex {
namespace {

/// Keeps a copy of the screen at every pause, so the window can be looked
/// at while it shows.
class SnapshotWait : public WaitService {
 public:
  explicit SnapshotWait(ScreenBuffer& B) : Screen(B) {}
  void Pause(unsigned Ms) override {
    Pauses.push_back(Ms);
    Shots.push_back(Screen);
  }
  void IdleWait(unsigned) override {}
  ScreenBuffer& Screen;
  std::vector<unsigned> Pauses;
  std::vector<ScreenBuffer> Shots;
};

class SysopWindowTest : public testing::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    Os.Screen = &Console;
    Os.Wait = &Wait;
    Os.Fossil = &Caller;
    DoorSessionRecord& D = DoorSession;
    D.UserName = "John Smith";
    D.UserLocation = "Anytown, Usa";
    D.BaudText = "2400 BAUD,N,8,1";
    D.SecurityLevel = 50;
    D.TimeLeft = 45;
    D.UserFlags = {"X-------", "--------", "--X-----", ""};
    D.BbsRa1xx = true;
    D.LocalMode = false;
    D.ExitPath = "/bbs/ra/";
    D.StartTime = "14:05:33";
    D.StartDate = "02-26-92";
    D.NodeText = "1";
    OutputBuffered = true;
    SysopKeysOn = true;
    UserKeysOn = false;
  }
  void TearDown() override {
    EXPECT_TRUE(Caller.Calls.empty());  // local only
    KitTest::TearDown();
  }

  /// The window as it stood during the half-second pause.
  const ScreenBuffer& Shown() {
    ShowSysopWindow();
    EXPECT_FALSE(Wait.Pauses.empty());
    if (Wait.Pauses.empty()) return Console.Buffer();
    EXPECT_EQ(Wait.Pauses.back(), 500u);
    return Wait.Shots.back();
  }
  static std::string Chars(const ScreenBuffer& S, int Row, int From, int To) {
    std::string T;
    for (int C = From; C <= To; ++C) T.push_back(static_cast<char>(S.At(C, Row).Ch));
    return T;
  }
  static std::string Attrs(const ScreenBuffer& S, int Row, int From, int To) {
    std::string T;
    for (int C = From; C <= To; ++C) T.push_back(static_cast<char>(S.At(C, Row).Attr));
    return T;
  }

  host::BufferedScreen Console;
  SnapshotWait Wait{Console.Buffer()};
  testing::FakeFossil Caller;
};

constexpr std::uint8_t Yellow = 0x0E, Green = 0x02;

TEST_F(SysopWindowTest, EveryCellOfTheWindow) {
  // Frame characters are drawn in ASCII here: { } ( ) corners, = and |
  // double lines, < > the two tees around the title. Colours: w white,
  // r light red, y yellow, g green (all on black), . the clearing colour.
  struct PictureRow { std::string Chars, Attrs; };
  const PictureRow Picture[] = {
      {"                                                                                ",
       "................................................................................"},
      {"{===< Torvex 3.2 >============================================================} ",
       "wwwwwrrrrrrrrrrrrwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww."},
      {"|                                                                             | ",
       "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww."},
      {"| User:     John Smith                   BBS Type:   RemoteAccess V1.0x       | ",
       "wwyyyyywwwwwggggggggggwwwwwwwwwwwwwwwwwwwyyyyyyyyywwwggggggggggggggggggwwwwwwww."},
      {"| Location: Anytown, Usa                 Buffers:    ON                       | ",
       "wwyyyyyyyyywggggggggggggwwwwwwwwwwwwwwwwwyyyyyyyywwwwggwwwwwwwwwwwwwwwwwwwwwwww."},
      {"| Baud:     2400                         Sysop Keys: ON                       | ",
       "wwyyyyywwwwwggggwwwwwwwwwwwwwwwwwwwwwwwwwyyyyyyyyyyywggwwwwwwwwwwwwwwwwwwwwwwww."},
      {"| Security: 50                           User Keys:  OFF                      | ",
       "wwyyyyyyyyywggwwwwwwwwwwwwwwwwwwwwwwwwwwwyyyyyyyyyywwgggwwwwwwwwwwwwwwwwwwwwwww."},
      {"| Time:     45                           Local Mode: OFF                      | ",
       "wwyyyyywwwwwggwwwwwwwwwwwwwwwwwwwwwwwwwwwyyyyyyyyyyywgggwwwwwwwwwwwwwwwwwwwwwww."},
      {"| A-Flags:  X-------                     Exit Path:  /bbs/ra/                 | ",
       "wwyyyyyyyywwggggggggwwwwwwwwwwwwwwwwwwwwwyyyyyyyyyywwggggggggwwwwwwwwwwwwwwwwww."},
      {"| B-Flags:  --------                     Start Time: 14:05:33                 | ",
       "wwyyyyyyyywwggggggggwwwwwwwwwwwwwwwwwwwwwyyyyyyyyyyywggggggggwwwwwwwwwwwwwwwwww."},
      {"| C-Flags:  --X-----                     Start Date: 02-26-92                 | ",
       "wwyyyyyyyywwggggggggwwwwwwwwwwwwwwwwwwwwwyyyyyyyyyyywggggggggwwwwwwwwwwwwwwwwww."},
      {"| D-Flags:                               Node:       1                        | ",
       "wwyyyyyyyywwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwyyyyywwwwwwwgwwwwwwwwwwwwwwwwwwwwwwwww."},
      {"|                                                                             | ",
       "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww."},
      {"(=============================================================================) ",
       "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww."},
  };
  const auto Glyph = [](char C) -> std::uint8_t {
    switch (C) {
      case '{': return 0xC9; case '}': return 0xBB; case '(': return 0xC8; case ')': return 0xBC;
      case '=': return 0xCD; case '|': return 0xBA; case '<': return 0xB9; case '>': return 0xCC;
      default: return static_cast<std::uint8_t>(C);
    }
  };
  const auto Color = [](char C) -> std::uint8_t {
    switch (C) {
      case 'w': return 0x0F; case 'r': return 0x0C; case 'y': return 0x0E; case 'g': return 0x02;
      default: return 0x07;
    }
  };
  ScreenBuffer Want;
  Want.Fill(0x07);
  for (int R = 1; R <= 14; ++R) {
    const PictureRow& P = Picture[R - 1];
    ASSERT_EQ(P.Chars.size(), 80u) << R;
    ASSERT_EQ(P.Attrs.size(), 80u) << R;
    for (int C = 1; C <= 80; ++C) Want.At(C, R) = Cell{Glyph(P.Chars[C - 1u]), Color(P.Attrs[C - 1u])};
  }

  // Whatever was on the screen is gone first.
  for (Cell& C : Console.Buffer().Cells()) C = Cell{'#', 0x4E};
  Console.GotoXY(40, 20);
  const ScreenBuffer Got = Shown();
  for (int R = 1; R <= 25; ++R)
    for (int C = 1; C <= 80; ++C)
      EXPECT_EQ(Got.At(C, R), Want.At(C, R)) << "column " << C << ", row " << R << ": '" << Chars(Got, R, 1, 80) << "'";
  EXPECT_EQ(Got.CursorX, 1);
  EXPECT_EQ(Got.CursorY, 1);

  // Afterwards the local screen is clear, the cursor at the top left.
  ScreenBuffer Clear;
  Clear.Fill(0x07);
  EXPECT_EQ(Console.Buffer(), Clear);
}

TEST_F(SysopWindowTest, LongValuesAreNotCutButOverwritten) {
  // A 30-character name runs into column 42, where "BBS Type:" lands on it.
  DoorSession.UserName = "Bartholomew Fitzgerald-Smythes";
  // 40 characters of location: "Buffers:" covers columns 42-49, and the
  // last three (" XY") stay visible at 50-52.
  DoorSession.UserLocation = "Somewhere Very Far Away, In The Hills XY";
  // A 40-character exit path runs over the frame at column 79, through
  // column 80 and on into row 10, over the frame, "B-Flags:" and the first
  // character of its value.
  DoorSession.ExitPath = "/srv/bbs/doors/vistorin/nodes/node0001/x";
  const ScreenBuffer& S = Shown();

  EXPECT_EQ(Chars(S, 4, 13, 50), "Bartholomew Fitzgerald-SmytheBBS Type:");
  EXPECT_EQ(Attrs(S, 4, 13, 50), std::string(29, Green) + std::string(9, Yellow));
  EXPECT_EQ(Chars(S, 5, 13, 53), "Somewhere Very Far Away, In TBuffers: XY ");
  EXPECT_EQ(Attrs(S, 5, 42, 53), std::string(8, Yellow) + std::string(3, Green) + "\x0F");

  EXPECT_EQ(Chars(S, 9, 54, 80), "/srv/bbs/doors/vistorin/nod");
  EXPECT_EQ(Attrs(S, 9, 54, 80), std::string(27, Green));
  EXPECT_EQ(Chars(S, 10, 1, 20), "es/node0001/x-------");
  EXPECT_EQ(Attrs(S, 10, 1, 20), std::string(20, Green));
  EXPECT_EQ(Chars(S, 10, 42, 61), "Start Time: 14:05:33");
}

TEST_F(SysopWindowTest, BaudIsTheFirstWordOfAtMostSix) {
  struct Case { const char* Baud; const char* Want; };
  const Case Cases[] = {
      {"2400 BAUD,N,8,1", "2400    "},
      {"LOCAL", "        "},  // no space: nothing
      {"", "        "},
      {"115200BAUD N81", "115200  "},
      {" 2400", "        "},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Baud);
    DoorSession.BaudText = C.Baud;
    EXPECT_EQ(Chars(Shown(), 6, 13, 20), C.Want);
  }
}

TEST_F(SysopWindowTest, BbsTypeTextsOverwriteInTableOrder) {
  struct Case { bool Ra004, Ra1xx, Ra110, Qbbs; const char* Want; };
  const Case Cases[] = {
      {false, false, false, false, "                  "},
      {true, false, false, false, "RemoteAccess V0.04"},
      {true, true, false, false, "RemoteAccess V1.0x"},
      {false, true, true, false, "RemoteAccess V1.10"},
      {false, false, true, true, "QuickBBS V2.751.10"},
      {true, true, true, true, "QuickBBS V2.751.10"},
      {false, false, false, true, "QuickBBS V2.75    "},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Want);
    DoorSession.BbsRa004 = C.Ra004;
    DoorSession.BbsRa1xx = C.Ra1xx;
    DoorSession.BbsRa110 = C.Ra110;
    DoorSession.BbsQbbs275 = C.Qbbs;
    const ScreenBuffer& S = Shown();
    EXPECT_EQ(Chars(S, 4, 54, 71), C.Want);
    EXPECT_EQ(S.At(79, 4).Ch, 0xBA);
  }
}

}  // namespace
}  // namespace torvex
