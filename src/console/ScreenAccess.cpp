/*
 * Draws on the sysop's screen by changing cells in the buffer behind Os.Screen; without a screen
 * no cell changes. Texts, boxes and windows go through PutText, while copies and scrolls go
 * through MoveFromScreen and MoveToScreen. Bounds are tested cell by cell at that lowest level, so
 * the callers above may pass rectangles that lie partly off the screen. ScreenError carries the
 * outcome: CopyBlock and ScrollRegion clear it first, and ReportScreenError sets it.
 */
#include "console/ScreenAccess.h"

#include <algorithm>
#include <vector>

#include "kit/Ending.h"
#include "kit/KitState.h"
#include "kit/Services.h"

namespace torvex {

namespace {

// Fetch the buffer anew for each operation. With BufferedScreen, Buffer() first draws the bytes
// still waiting, so direct writes land on top of earlier console text; a pointer kept across a
// Write would skip that step.
ScreenBuffer* Screen() { return Os.Screen ? &Os.Screen->Buffer() : nullptr; }

// Tests the cell index, not the column and row: column 0 of row 2 gives index 79 and so passes as
// column 80 of row 1.
bool OnScreen(ScreenAddress A) { return A >= 0 && A < ScreenCells; }

// WriteAt and WriteCharsAt: consecutive cells from (Col, Row), running on
// into the next row past column 80; cells beyond the buffer are dropped.
void PutText(int Col, int Row, int Attr, std::string_view Text) {
  ScreenBuffer* S = Screen();
  if (!S) return;
  ScreenAddress A = ScreenOffset(Col, Row);
  for (char C : Text) {
    if (OnScreen(A)) {
      Cell& X = S->Cells()[static_cast<std::size_t>(A)];
      X.Ch = static_cast<std::uint8_t>(C);
      // Attr is an int so that -1 can mean "keep the cell's colours", outside the range of real
      // attributes.
      if (Attr >= 0) X.Attr = static_cast<std::uint8_t>(Attr);
    }
    // The address advances past dropped cells too, so a text starting at index -2 puts its third
    // character in cell 0.
    ++A;
  }
}

struct FrameChars {
  std::uint8_t TopLeft, TopRight, BottomLeft, BottomRight, Horizontal, Vertical;
};

FrameChars FrameOf(std::uint16_t Style) {
  switch (Style) {
    case 0: return {0x20, 0x20, 0x20, 0x20, 0x20, 0x20};
    case 1: return {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
    case 2: return {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};
    case 3: return {0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA};
    case 4: return {0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3};
    default: {
      // The style value itself is the frame character (2Ah: asterisks).
      auto V = static_cast<std::uint8_t>(Style);
      return {V, V, V, V, V, V};
    }
  }
}

// The view points at C itself, so C must outlive it; DrawBox passes members of its local
// FrameChars.
std::string_view One(const std::uint8_t& C) { return std::string_view(reinterpret_cast<const char*>(&C), 1); }

// DOS's heap never handed out a block above 65520 bytes; a rectangle that
// needs more is refused like one that finds too little memory.
constexpr long MaxCopyBytes = 65520;

}  // namespace

void DetectVideo() {
  VideoAdapterSegment = 0xB800;
  SnowCheck = !IsEgaOrVga();
  VideoSegment = VideoAdapterSegment;
  VideoOffset = 0;
}

bool IsEgaOrVga() { return true; }

void DetectDesqView() { UnderDesqView = false; }

void WriteAt(std::uint8_t Col, std::uint8_t Row, std::uint8_t Attr, std::string_view Text) {
  PutText(Col, Row, Attr, Text);
}

void WriteCharsAt(std::uint8_t Col, std::uint8_t Row, std::string_view Text) { PutText(Col, Row, -1, Text); }

void SetAttrAt(std::uint8_t Col, std::uint8_t Row, std::uint8_t Attr, std::uint16_t Count) {
  ScreenBuffer* S = Screen();
  if (!S) return;
  ScreenAddress A = ScreenOffset(Col, Row);
  for (int I = 0; I < Count; ++I, ++A)
    if (OnScreen(A)) S->Cells()[static_cast<std::size_t>(A)].Attr = Attr;
}

// Cells off the screen are skipped, and their places in Dest keep what they held before.
void MoveFromScreen(ScreenAddress Source, Cell* Dest, std::uint16_t Count) {
  ScreenBuffer* S = Screen();
  if (!S || !Dest) return;
  for (int I = 0; I < Count; ++I)
    if (OnScreen(Source + I)) Dest[I] = S->Cells()[static_cast<std::size_t>(Source) + static_cast<std::size_t>(I)];
}

void MoveToScreen(const Cell* Source, ScreenAddress Dest, std::uint16_t Count) {
  ScreenBuffer* S = Screen();
  if (!S || !Source) return;
  for (int I = 0; I < Count; ++I)
    if (OnScreen(Dest + I)) S->Cells()[static_cast<std::size_t>(Dest) + static_cast<std::size_t>(I)] = Source[I];
}

// A Fore above 15 spills into the background bits, and a Back above 15 loses its high bits. Fore 0
// with Back 7 gives 0x70.
std::uint8_t MakeAttr(std::uint8_t Fore, std::uint8_t Back) {
  return static_cast<std::uint8_t>(Fore | (Back * 16));
}

Text<80> FillString(std::uint8_t Count, char Ch) {
  if (Count > 80) Count = 1;
  return Text<80>(std::string(Count, Ch));
}

void DrawBox(std::uint16_t X1, std::uint16_t Y1, std::uint16_t X2, std::uint16_t Y2,
             std::uint16_t Fore, std::uint16_t Back, std::uint16_t Style) {
  const std::uint8_t Attr = MakeAttr(static_cast<std::uint8_t>(Fore), static_cast<std::uint8_t>(Back));
  const FrameChars F = FrameOf(Style);
  // The run between the corners is a FillString of a byte count, as it was.
  const auto Run = static_cast<std::uint8_t>(X2 - X1 - 1);
  PutText(X1, Y1, Attr, One(F.TopLeft));
  // For X1 = 1 and X2 = 80 Run is 78, filling columns 2 to 79 between the corners.
  PutText(X1 + 1, Y1, Attr, FillString(Run, static_cast<char>(F.Horizontal)));
  PutText(X2, Y1, Attr, One(F.TopRight));
  // A box of two rows has no sides: for rows 24 and 25 the loop would start at 25 and end at 24.
  for (int Row = Y1 + 1; Row <= Y2 - 1; ++Row) {
    PutText(X1, Row, Attr, One(F.Vertical));
    PutText(X2, Row, Attr, One(F.Vertical));
  }
  PutText(X1, Y2, Attr, One(F.BottomLeft));
  PutText(X1 + 1, Y2, Attr, FillString(Run, static_cast<char>(F.Horizontal)));
  PutText(X2, Y2, Attr, One(F.BottomRight));
}

void FillBox(std::uint16_t X1, std::uint16_t Y1, std::uint16_t X2, std::uint16_t Y2,
             std::uint16_t Fore, std::uint16_t Back) {
  const std::uint8_t Attr = MakeAttr(static_cast<std::uint8_t>(Fore), static_cast<std::uint8_t>(Back));
  // Without this limit the spaces would run on into the first cells of the next row.
  if (X2 > 80) X2 = 80;
  const Text<80> Blank = FillString(static_cast<std::uint8_t>(X2 - X1 + 1), ' ');
  // Rows past the screen hold nothing to fill.
  const int Last = std::min<int>(Y2, ScreenRows);
  for (int Row = Y1; Row <= Last; ++Row) PutText(X1, Row, Attr, Blank);
}

void DrawWindow(std::uint16_t X1, std::uint16_t Y1, std::uint16_t X2, std::uint16_t Y2,
                std::uint16_t Fore, std::uint16_t Back, std::uint16_t Style) {
  DrawBox(X1, Y1, X2, Y2, Fore, Back, Style);
  FillBox(static_cast<std::uint16_t>(X1 + 1), static_cast<std::uint16_t>(Y1 + 1),
          static_cast<std::uint16_t>(X2 - 1), static_cast<std::uint16_t>(Y2 - 1), Fore, Back);
}

void ExplodeWindow(std::uint16_t X1, std::uint16_t Y1, std::uint16_t X2, std::uint16_t Y2,
                   std::uint16_t Fore, std::uint16_t Back, std::uint16_t Style) {
  const int L1 = X1, T1 = Y1, R2 = X2, B2 = Y2;
  // The width grows two columns a side when twice the height exceeds the width. For 1,2 to 79,14
  // that is 26 against 79, so Step is 1.
  const int Step = (B2 - T1 + 1) * 2 > R2 - L1 + 1 ? 2 : 1;
  // The first window is 4 by 4 cells around the centre: 1,2 to 79,14 starts with columns 39-42 and
  // rows 7-10.
  int Right = L1 + (R2 - L1) / 2 + 2, Left = Right - 3;
  int Bottom = T1 + (B2 - T1) / 2 + 2, Top = Bottom - 3;
  if (R2 - L1 < 3) { Left = L1; Right = R2; }
  // Needed for the loop to end: with B2 - T1 = 2 the formula puts Bottom at T1 + 3, below B2, and
  // nothing in the loop ever lowers it.
  if (B2 - T1 < 3) { Top = T1; Bottom = B2; }
  // The frame pause was an empty loop of ExplodeDelay x 1000 counts taken
  // as a signed 16-bit number (negative, so none, at the start value 100).
  // We let a thousand counts stand for a millisecond.
  const auto Count = static_cast<std::int16_t>(static_cast<std::uint32_t>(ExplodeDelay) * 1000u);
  // An ExplodeDelay of 10 gives 10 ms; 70 gives 70000, which wraps to 4464 and so 4 ms.
  const unsigned PauseMs = Count > 0 ? static_cast<unsigned>(Count) / 1000u : 0;
  auto U = [](int V) { return static_cast<std::uint16_t>(V); };
  do {
    DrawWindow(U(Left), U(Top), U(Right), U(Bottom), Fore, Back, Style);
    // The edges move after the drawing and stop at the rectangle, so the pass that reaches full
    // size leaves the loop without drawing it; the call after the loop does that.
    Left = Left - Step < L1 ? L1 : Left - Step;
    if (Top > T1) --Top;
    Right = Right + Step > R2 ? R2 : Right + Step;
    if (Bottom + 1 <= B2) ++Bottom;
    if (PauseMs > 0 && Os.Wait) Os.Wait->Pause(PauseMs);
  } while (!(Left == L1 && Top == T1 && Right == R2 && Bottom == B2));
  DrawWindow(X1, Y1, X2, Y2, Fore, Back, Style);
}

void CopyBlock(int X1, int Y1, int X2, int Y2, int DestX, int DestY) {
  ScreenError = 0;
  const long Width = X2 - X1 + 1, Height = Y2 - Y1 + 1;
  // An empty or inside-out rectangle has nothing to move.
  if (Width <= 0 || Height <= 0) return;
  // Two bytes are reckoned per cell, so 32760 cells is the most; a full 80 by 25 screen needs just
  // 4000 bytes.
  if (Width * Height * 2 > MaxCopyBytes) {
    ReportScreenError(9);
    // Reached when ScreenErrorReport is off, since ReportScreenError then returns; the rectangle
    // stays unmoved and ScreenError holds 9.
    return;
  }
  std::vector<Cell> Buffer(static_cast<std::size_t>(Width * Height));
  // The size check above keeps Width within 32760, so it fits 16 bits.
  const auto Count = static_cast<std::uint16_t>(Width);
  for (long R = 0; R < Height; ++R)
    MoveFromScreen(ScreenOffset(X1, Y1 + static_cast<int>(R)), &Buffer[static_cast<std::size_t>(R * Width)], Count);
  // Writing starts after all rows have been read. Row by row, a copy one row down would read back
  // rows it had just overwritten.
  for (long R = 0; R < Height; ++R)
    MoveToScreen(&Buffer[static_cast<std::size_t>(R * Width)], ScreenOffset(DestX, DestY + static_cast<int>(R)), Count);
}

void ScrollRegion(std::uint8_t Direction, std::uint8_t X1, std::uint8_t Y1, std::uint8_t X2, std::uint8_t Y2) {
  // Cleared here as well because an unknown direction never reaches CopyBlock.
  ScreenError = 0;
  const Text<80> Row = FillString(static_cast<std::uint8_t>(X2 - X1 + 1), ' ');
  switch (Direction) {
    case 0:
      // KeepAboveStatus's region of rows 1-23 moves rows 2-23 to 1-22 and blanks row 23. In a
      // region of one row CopyBlock finds height 0 and returns, leaving just the blanking.
      CopyBlock(X1, Y1 + 1, X2, Y2, X1, Y1);
      PutText(X1, Y2, -1, Row);
      break;
    case 1:
      CopyBlock(X1, Y1, X2, Y2 - 1, X1, Y1 + 1);
      PutText(X1, Y1, -1, Row);
      break;
    case 2:
      // The columns after the first move left as one block; the freed column X2 is then blanked
      // one cell per row, as PutText writes along rows only.
      CopyBlock(X1 + 1, Y1, X2, Y2, X1, Y1);
      for (int R = Y1; R <= Y2; ++R) PutText(X2, R, -1, " ");
      break;
    case 3:
      CopyBlock(X1, Y1, X2 - 1, Y2, X1 + 1, Y1);
      for (int R = Y1; R <= Y2; ++R) PutText(X1, R, -1, " ");
      break;
    default:
      break;
  }
}

std::string ScreenErrorText(std::uint8_t Code) {
  switch (Code) {
    case 1: return "Max screens exceeded";
    case 2: return "Max Windows Exceeded";
    case 3: return "Insufficient memory to create screen";
    case 4: return "Screen not saved cannot activate.";
    case 5: return "Screen has not been created - cannot activate";
    case 6: return "Screen has not been created - cannot dispose";
    case 7: return "Screen has not been created - cannot restore";
    case 8: return "Screen does not exist cannot clear";
    case 9: return "Insufficient memory for Screen Copy/Move";
    case 10: return "Visible screen must be active for Window operations";
    case 11: return "Visible screen must be active for Message operations";
    case 13: return "Can only save 25 screen lines - check CONST SavedLines";
    default: return "?) -- Utterly confused";
  }
}

void ReportScreenError(std::uint8_t Code) {
  // Stored before the switch is tested, so a caller can read the code from ScreenError even when
  // reporting is off.
  ScreenError = Code;
  if (!ScreenErrorReport) return;
  if (Os.Screen) Os.Screen->Write("Fatal Error (Win -- " + ScreenErrorText(Code) + "\r\n");
  if (Os.Wait) Os.Wait->Pause(5000);
  EndProgram(0);
}

}  // namespace torvex
