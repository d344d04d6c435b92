// Direct screen writes, boxes, windows, copies and scrolls on the buffer.
#include <gtest/gtest.h>

#include "console/ScreenAccess.h"
#include "fakes/Fakes.h"
#include "host/term/BufferedScreen.h"
#include "kit/KitState.h"

namespace torvex {
namespace {

class ScreenAccessTest : public testing::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    Os.Screen = &Console;
  }
  ScreenBuffer& S() { return Console.Buffer(); }
  std::string RowText(int Row, int From = 1, int To = 80) {
    std::string T;
    for (int C = From; C <= To; ++C) T.push_back(static_cast<char>(S().At(C, Row).Ch));
    return T;
  }
  // Each row gets its own letter and attribute, so moved rows are recognisable.
  void Pattern() {
    for (int R = 1; R <= 25; ++R)
      for (int C = 1; C <= 80; ++C) S().At(C, R) = Cell{static_cast<std::uint8_t>('A' + R - 1), static_cast<std::uint8_t>(R)};
  }
  host::BufferedScreen Console;
};

TEST_F(ScreenAccessTest, WriteAtRunsOnIntoTheNextRowAndNeverPastTheBuffer) {
  WriteAt(79, 3, 0x1E, "abcd");
  EXPECT_EQ(S().At(79, 3), (Cell{'a', 0x1E}));
  EXPECT_EQ(S().At(80, 3), (Cell{'b', 0x1E}));
  EXPECT_EQ(S().At(1, 4), (Cell{'c', 0x1E}));
  EXPECT_EQ(S().At(2, 4), (Cell{'d', 0x1E}));
  // The last cell of the screen, then nothing: the rest is dropped.
  ScreenBuffer Before = S();
  WriteAt(80, 25, 0x4F, "xyz");
  Before.At(80, 25) = Cell{'x', 0x4F};
  EXPECT_EQ(Before, S());
  // Far off the screen (column 0 of row 0 is before the first cell).
  WriteAt(0, 0, 0x4F, "q");
  WriteAt(255, 255, 0x4F, "q");
  SetAttrAt(200, 30, 0x4F, 65535);
  EXPECT_EQ(Before, S());
  // The cursor never moves.
  EXPECT_EQ(S().CursorX, 1);
  EXPECT_EQ(S().CursorY, 1);
}

TEST_F(ScreenAccessTest, CharsOnlyAndAttributesOnly) {
  WriteAt(10, 5, 0x1F, "hello");
  WriteCharsAt(10, 5, "HE");
  SetAttrAt(12, 5, 0x70, 2);
  EXPECT_EQ(RowText(5, 10, 14), "HEllo");
  EXPECT_EQ(S().At(10, 5).Attr, 0x1F);
  EXPECT_EQ(S().At(12, 5).Attr, 0x70);
  EXPECT_EQ(S().At(13, 5).Attr, 0x70);
  EXPECT_EQ(S().At(14, 5).Attr, 0x1F);
  WriteAt(10, 5, 0x07, "");
  EXPECT_EQ(RowText(5, 10, 14), "HEllo");
}

TEST_F(ScreenAccessTest, MakeAttrAndFillString) {
  EXPECT_EQ(MakeAttr(14, 1), 0x1E);
  EXPECT_EQ(MakeAttr(15, 7), 0x7F);
  EXPECT_EQ(MakeAttr(15, 31), 0xFF);  // kept to 8 bits
  EXPECT_EQ(FillString(0, '*'), "");
  EXPECT_EQ(FillString(3, '*'), "***");
  EXPECT_EQ(FillString(80, '-').size(), 80u);
  EXPECT_EQ(FillString(81, '*'), "*");
  EXPECT_EQ(FillString(255, '*'), "*");
}

TEST_F(ScreenAccessTest, DrawBoxStyles) {
  struct Case { std::uint16_t Style; std::uint8_t Tl, Tr, Bl, Br, H, V; };
  const Case Cases[] = {
      {0, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20}, {1, 0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3},
      {2, 0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA}, {3, 0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA},
      {4, 0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3}, {0x2A, '*', '*', '*', '*', '*', '*'},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Style);
    S().Fill(0x07);
    DrawBox(3, 2, 8, 5, 14, 1, K.Style);
    EXPECT_EQ(S().At(3, 2), (Cell{K.Tl, 0x1E}));
    EXPECT_EQ(S().At(8, 2), (Cell{K.Tr, 0x1E}));
    EXPECT_EQ(S().At(3, 5), (Cell{K.Bl, 0x1E}));
    EXPECT_EQ(S().At(8, 5), (Cell{K.Br, 0x1E}));
    for (int C = 4; C <= 7; ++C) {
      EXPECT_EQ(S().At(C, 2), (Cell{K.H, 0x1E}));
      EXPECT_EQ(S().At(C, 5), (Cell{K.H, 0x1E}));
    }
    for (int R = 3; R <= 4; ++R) {
      EXPECT_EQ(S().At(3, R), (Cell{K.V, 0x1E}));
      EXPECT_EQ(S().At(8, R), (Cell{K.V, 0x1E}));
      EXPECT_EQ(S().At(5, R), (Cell{' ', 0x07}));  // the inside is not touched
    }
    EXPECT_EQ(S().At(9, 2), (Cell{' ', 0x07}));
  }
}

TEST_F(ScreenAccessTest, WindowClearsItsInsideAndTheStatusRowsBlankWithStyleZero) {
  Pattern();
  DrawWindow(2, 2, 6, 5, 15, 4, 1);
  EXPECT_EQ(RowText(2, 1, 7), std::string("B") + "\xDA\xC4\xC4\xC4\xBF" + "B");
  EXPECT_EQ(RowText(3, 1, 7), std::string("C") + "\xB3   \xB3" + "C");
  EXPECT_EQ(S().At(4, 3).Attr, 0x4F);
  EXPECT_EQ(RowText(5, 1, 7), std::string("E") + "\xC0\xC4\xC4\xC4\xD9" + "E");
  // Two rows high: the frame alone, over the full width.
  DrawWindow(1, 24, 80, 25, 0, 7, 0);
  EXPECT_EQ(RowText(24), std::string(80, ' '));
  EXPECT_EQ(RowText(25), std::string(80, ' '));
  EXPECT_EQ(S().At(40, 25).Attr, 0x70);
  EXPECT_EQ(RowText(23), std::string(80, 'W'));
}

TEST_F(ScreenAccessTest, FillBoxLimitsTheRightEdgeAndSkipsAnUpsideDownBox) {
  Pattern();
  FillBox(78, 3, 200, 3, 0, 1);
  EXPECT_EQ(RowText(3, 77, 80), "C   ");
  EXPECT_EQ(RowText(4, 1, 3), "DDD");  // not run on into the next row
  ScreenBuffer Before = S();
  FillBox(1, 10, 80, 9, 0, 1);
  EXPECT_EQ(Before, S());
}

TEST_F(ScreenAccessTest, ExplodeWindowGrowsFromItsCentreToTheFullWindow) {
  // However it grew, it ends as the window DrawWindow draws.
  ExplodeWindow(1, 2, 79, 14, 15, 1, 2);
  ScreenBuffer Want;
  Os.Screen = nullptr;
  {
    host::BufferedScreen Fresh;
    Os.Screen = &Fresh;
    DrawWindow(1, 2, 79, 14, 15, 1, 2);
    Want = Fresh.Buffer();
    Os.Screen = &Console;
  }
  EXPECT_EQ(Want, S());
  // The start value of ExplodeDelay gives no pause at all.
  EXPECT_TRUE(Clock.Pauses.empty());
}

// A wait that keeps the screen as each frame left it.
struct FrameRecorder : WaitService {
  void Pause(unsigned) override { Frames.push_back(Os.Screen->Buffer()); }
  void IdleWait(unsigned) override {}
  std::vector<ScreenBuffer> Frames;
};

TEST_F(ScreenAccessTest, ExplodeWindowStartRectangleAndSteps) {
  FrameRecorder Rec;
  Os.Wait = &Rec;
  ExplodeDelay = 10;  // 10000 counts: a pause after every frame
  ExplodeWindow(1, 2, 79, 14, 15, 1, 2);
  // Column step 1 (26 is not greater than 79); the first frame is columns
  // 39-42, rows 7-10; left then walks 39..1 one column a frame.
  ASSERT_EQ(Rec.Frames.size(), 38u);
  const ScreenBuffer& First = Rec.Frames[0];
  EXPECT_EQ(First.At(39, 7).Ch, 0xC9);
  EXPECT_EQ(First.At(42, 10).Ch, 0xBC);
  EXPECT_EQ(First.At(38, 7).Ch, ' ');
  EXPECT_EQ(First.At(39, 6).Ch, ' ');
  EXPECT_EQ(Rec.Frames[1].At(38, 6).Ch, 0xC9);
  // Step 2 for a tall window: 40 columns, 25 rows. Start columns 19-22,
  // rows 12-15; the rows take longest: 11 frames.
  Rec.Frames.clear();
  ExplodeWindow(1, 1, 40, 25, 15, 1, 1);
  ASSERT_EQ(Rec.Frames.size(), 11u);
  EXPECT_EQ(Rec.Frames[0].At(19, 12).Ch, 0xDA);
  EXPECT_EQ(Rec.Frames[1].At(17, 11).Ch, 0xDA);
  EXPECT_EQ(Rec.Frames[1].At(24, 16).Ch, 0xD9);
  // Narrower than four columns and lower than four rows: the first frame is the window.
  Rec.Frames.clear();
  ExplodeWindow(10, 5, 12, 6, 15, 1, 1);
  ASSERT_EQ(Rec.Frames.size(), 1u);
  EXPECT_EQ(Rec.Frames[0].At(10, 5).Ch, 0xDA);
  EXPECT_EQ(Rec.Frames[0].At(12, 6).Ch, 0xD9);
}

TEST_F(ScreenAccessTest, ExplodeDelayTakenAsSigned16Bits) {
  const struct { std::int32_t Delay; std::size_t Pauses; unsigned Ms; } Cases[] = {
      {100, 0, 0},   // 100000 -> -31072: no pause
      {32, 1, 32},   // 32000
      {33, 0, 0},    // 33000 -> negative
      {0, 0, 0},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Delay);
    ExplodeDelay = K.Delay;
    Clock.Pauses.clear();
    ExplodeWindow(10, 5, 12, 6, 15, 1, 1);
    ASSERT_EQ(Clock.Pauses.size(), K.Pauses);
    if (K.Pauses) {
      EXPECT_EQ(Clock.Pauses[0], K.Ms);
    }
  }
}

TEST_F(ScreenAccessTest, CopyBlockOverlapsSafely) {
  Pattern();
  // Down by one row over itself: a naive row-by-row copy would smear row 1.
  CopyBlock(1, 1, 80, 3, 1, 2);
  EXPECT_EQ(RowText(1), std::string(80, 'A'));
  EXPECT_EQ(RowText(2), std::string(80, 'A'));
  EXPECT_EQ(RowText(3), std::string(80, 'B'));
  EXPECT_EQ(RowText(4), std::string(80, 'C'));
  EXPECT_EQ(S().At(5, 3).Attr, 2);
  EXPECT_EQ(ScreenError, 0);
  // Right by two columns within a row.
  WriteAt(1, 10, 7, "abcdef");
  CopyBlock(1, 10, 4, 10, 3, 10);
  EXPECT_EQ(RowText(10, 1, 7), "ababcdJ");
  // A destination partly off the screen is cut at the buffer's end.
  CopyBlock(1, 1, 80, 25, 1, 20);
  EXPECT_EQ(RowText(25), std::string(80, 'F'));  // rows are now A A B C E F ...
}

TEST_F(ScreenAccessTest, CopyBlockTooBigForTheHeapIsRefusedWithCode9) {
  Pattern();
  ScreenBuffer Before = S();
  ScreenErrorReport = false;
  CopyBlock(1, 1, 2000, 20, 1, 2);
  EXPECT_EQ(ScreenError, 9);
  EXPECT_EQ(Before, S());
  CopyBlock(5, 5, 4, 4, 1, 1);  // inside out: nothing to move, no error
  EXPECT_EQ(ScreenError, 0);
  EXPECT_EQ(Before, S());
}

TEST_F(ScreenAccessTest, ScrollRegionInFourDirectionsKeepsTheFreedAttributes) {
  Pattern();
  ScrollRegion(0, 1, 1, 80, 23);
  EXPECT_EQ(RowText(1), std::string(80, 'B'));
  EXPECT_EQ(RowText(22), std::string(80, 'W'));
  EXPECT_EQ(RowText(23), std::string(80, ' '));
  EXPECT_EQ(S().At(1, 23).Attr, 23);  // the freed row keeps its own attributes
  EXPECT_EQ(RowText(24), std::string(80, 'X'));
  EXPECT_EQ(RowText(25), std::string(80, 'Y'));

  Pattern();
  ScrollRegion(1, 5, 2, 10, 4);
  EXPECT_EQ(RowText(2, 4, 11), "B      B");
  EXPECT_EQ(S().At(5, 2).Attr, 2);
  EXPECT_EQ(RowText(3, 4, 11), "CBBBBBBC");
  EXPECT_EQ(RowText(4, 4, 11), "DCCCCCCD");
  EXPECT_EQ(RowText(5, 4, 11), "EEEEEEEE");

  Pattern();
  WriteAt(1, 1, 9, "abcd");
  ScrollRegion(2, 1, 1, 4, 2);
  EXPECT_EQ(RowText(1, 1, 5), "bcd A");
  EXPECT_EQ(S().At(4, 1).Attr, 9);
  EXPECT_EQ(RowText(2, 1, 5), "BBB B");

  Pattern();
  WriteAt(1, 1, 9, "abcd");
  ScrollRegion(3, 1, 1, 4, 1);
  EXPECT_EQ(RowText(1, 1, 5), " abcA");
  EXPECT_EQ(S().At(1, 1).Attr, 9);

  Pattern();
  ScreenBuffer Before = S();
  ScrollRegion(4, 1, 1, 80, 25);
  EXPECT_EQ(Before, S());
}

TEST_F(ScreenAccessTest, ErrorMessagesAndReporting) {
  // Every text of the table, byte for byte; 12 and anything from 14 up have none.
  const struct { std::uint8_t Code; const char* Text; } Messages[] = {
      {0, "?) -- Utterly confused"},
      {1, "Max screens exceeded"},
      {2, "Max Windows Exceeded"},
      {3, "Insufficient memory to create screen"},
      {4, "Screen not saved cannot activate."},
      {5, "Screen has not been created - cannot activate"},
      {6, "Screen has not been created - cannot dispose"},
      {7, "Screen has not been created - cannot restore"},
      {8, "Screen does not exist cannot clear"},
      {9, "Insufficient memory for Screen Copy/Move"},
      {10, "Visible screen must be active for Window operations"},
      {11, "Visible screen must be active for Message operations"},
      {12, "?) -- Utterly confused"},
      {13, "Can only save 25 screen lines - check CONST SavedLines"},
      {14, "?) -- Utterly confused"},
      {255, "?) -- Utterly confused"},
  };
  for (const auto& M : Messages) EXPECT_EQ(ScreenErrorText(M.Code), M.Text) << int{M.Code};
  ReportScreenError(3);
  EXPECT_EQ(ScreenError, 3);
  EXPECT_TRUE(Clock.Pauses.empty());

  ScreenErrorReport = true;
  EXPECT_EQ(testing::RunAsProgram([] { CopyBlock(1, 1, 4000, 25, 1, 1); }), 0);
  EXPECT_EQ(ScreenError, 9);
  ASSERT_EQ(Clock.Pauses.size(), 1u);
  EXPECT_EQ(Clock.Pauses[0], 5000u);
  std::string Want = "Fatal Error (Win -- Insufficient memory for Screen Copy/Move";
  EXPECT_EQ(RowText(1, 1, static_cast<int>(Want.size())), Want);
  EXPECT_EQ(S().CursorY, 2);
}

TEST_F(ScreenAccessTest, DetectionChoosesTheColorBufferWithoutRetraceWaits) {
  SnowCheck = true;
  UnderDesqView = true;
  DetectVideo();
  DetectDesqView();
  EXPECT_FALSE(SnowCheck);
  EXPECT_FALSE(UnderDesqView);
  EXPECT_EQ(VideoSegment, 0xB800);
  EXPECT_EQ(VideoOffset, 0);
}

}  // namespace
}  // namespace torvex
