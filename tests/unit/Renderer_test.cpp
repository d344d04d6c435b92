// The renderer: painting A then B and replaying the bytes as a terminal
// would must show B; equal screens paint nothing; all 256 glyphs are UTF-8.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "host/term/Cp437.h"
#include "host/term/Renderer.h"
#include "screen/AnsiInterpreter.h"
#include "unit/TerminalModel.h"

namespace torvex::host {
namespace {

ScreenBuffer RandomScreen(std::mt19937& Rng, const ScreenBuffer* Base, int Changes) {
  ScreenBuffer S = Base ? *Base : ScreenBuffer{};
  std::uniform_int_distribution<int> Ch(1, 254), Attr(0, 255), Pos(0, ScreenCells - 1), Col(1, 80), Row(1, 25);
  for (int I = 0; I < Changes; ++I)
    S.Cells()[static_cast<std::size_t>(Pos(Rng))] = Cell{static_cast<std::uint8_t>(Ch(Rng)), static_cast<std::uint8_t>(Attr(Rng))};
  S.CursorX = Col(Rng);
  S.CursorY = Row(Rng);
  return S;
}

TEST(RendererTest, ReplayingThePaintedBytesShowsTheBuffer) {
  std::mt19937 Rng(7);
  for (bool Bold : {false, true}) {
    SCOPED_TRACE(Bold ? "bright by bold" : "bright colours");
    const RenderOptions Options{Bold};
    for (int Round = 0; Round < 20; ++Round) {
      const ScreenBuffer A = RandomScreen(Rng, nullptr, ScreenCells * 2);
      const ScreenBuffer B = RandomScreen(Rng, &A, Round * 37);
      TerminalModel Term;
      FrameState Frame;
      Term.Feed(RenderDiff(Frame, A, Options));
      ASSERT_EQ(A, Term.S);
      std::string Diff = RenderDiff(Frame, B, Options);
      Term.Feed(Diff);
      ASSERT_EQ(B, Term.S) << "round " << Round;
      // What the terminal shows now is B: nothing more to paint.
      EXPECT_EQ(RenderDiff(Frame, B, Options), "");
    }
  }
}

TEST(RendererTest, ATerminalSmallerThanTheScreenShowsTheTopLeft) {
  // Nothing is painted past the terminal's edges (a glyph there would
  // wrap onto the next row, or scroll the whole terminal at the bottom),
  // and the cursor stays inside them.
  const struct { int Columns, Rows; } Sizes[] = {{80, 24}, {60, 25}, {40, 10}, {1, 1}, {132, 50}};
  std::mt19937 Rng(11);
  for (const auto& Size : Sizes) {
    SCOPED_TRACE(std::to_string(Size.Columns) + " x " + std::to_string(Size.Rows));
    const RenderOptions Options{false, Size.Columns, Size.Rows};
    const int Width = std::min(Size.Columns, 80), Height = std::min(Size.Rows, 25);
    const ScreenBuffer A = RandomScreen(Rng, nullptr, ScreenCells * 2);
    ScreenBuffer B = RandomScreen(Rng, &A, 300);
    B.CursorX = 80;
    B.CursorY = 25;
    TerminalModel Term;
    const ScreenBuffer Blank = Term.S;
    FrameState Frame;
    Term.Feed(RenderDiff(Frame, A, Options));
    Term.Feed(RenderDiff(Frame, B, Options));
    for (int Row = 1; Row <= 25; ++Row)
      for (int Col = 1; Col <= 80; ++Col) {
        const bool Shown = Col <= Width && Row <= Height;
        ASSERT_EQ(Term.S.At(Col, Row), Shown ? B.At(Col, Row) : Blank.At(Col, Row)) << Col << "," << Row;
      }
    EXPECT_EQ(Term.S.CursorX, Width);
    EXPECT_EQ(Term.S.CursorY, Height);
    EXPECT_EQ(RenderDiff(Frame, B, Options), "");
  }
}

TEST(RendererTest, GivingUpTopRowsKeepsTheBottomRowsInView) {
  // Terminal row T shows screen row T + FirstRow - 1; the cursor on a row
  // given up stands on the terminal's top row.
  const struct { int Columns, Rows; } Sizes[] = {{80, 24}, {60, 20}, {80, 2}};
  std::mt19937 Rng(13);
  for (const auto& Size : Sizes) {
    SCOPED_TRACE(std::to_string(Size.Columns) + " x " + std::to_string(Size.Rows));
    RenderOptions Options{false, Size.Columns, Size.Rows};
    Options.FirstRow = 26 - Size.Rows;
    const int Width = std::min(Size.Columns, 80), Shift = Options.FirstRow - 1;
    const ScreenBuffer A = RandomScreen(Rng, nullptr, ScreenCells * 2);
    ScreenBuffer B = RandomScreen(Rng, &A, 300);
    TerminalModel Term;
    const ScreenBuffer Blank = Term.S;
    FrameState Frame;
    Term.Feed(RenderDiff(Frame, A, Options));
    for (const int CursorRow : {25, 1}) {
      B.CursorX = 3;
      B.CursorY = CursorRow;
      Term.Feed(RenderDiff(Frame, B, Options));
      for (int Row = 1; Row <= 25; ++Row)
        for (int Col = 1; Col <= 80; ++Col) {
          const bool Shown = Col <= Width && Row <= Size.Rows;
          ASSERT_EQ(Term.S.At(Col, Row), Shown ? B.At(Col, Row + Shift) : Blank.At(Col, Row)) << Col << "," << Row;
        }
      EXPECT_EQ(Term.S.CursorX, 3);
      EXPECT_EQ(Term.S.CursorY, CursorRow == 25 ? Size.Rows : 1);
      EXPECT_EQ(RenderDiff(Frame, B, Options), "");
    }
  }
}

TEST(RendererTest, TheLastCellPaintsWithoutScrolling) {
  ScreenBuffer B;
  B.At(80, 25) = Cell{0xDB, 0x1E};
  B.At(1, 1) = Cell{'a', 0x07};
  TerminalModel Term;
  Term.S.At(1, 1) = Cell{'a', 0x07};
  FrameState Frame;
  Term.Feed(RenderDiff(Frame, B));
  EXPECT_EQ(B, Term.S);
}

TEST(RendererTest, OnlyChangedCellsAndTheCursor) {
  ScreenBuffer A;
  FrameState Frame;
  RenderDiff(Frame, A);
  ScreenBuffer B = A;
  B.At(40, 12) = Cell{'Q', 0x07};
  B.CursorX = 41;
  B.CursorY = 12;
  // One move, one glyph; the cursor is already where it belongs.
  EXPECT_EQ(RenderDiff(Frame, B), "\x1b[12;40HQ");
  B.CursorX = 1;
  EXPECT_EQ(RenderDiff(Frame, B), "\x1b[12;1H");
}

TEST(RendererTest, AttributesAsSgr) {
  const struct { std::uint8_t Attr; bool Bold; const char* Want; } Cases[] = {
      {0x07, false, "\x1b[0;37;40m"}, {0x1E, false, "\x1b[0;93;44m"}, {0x1E, true, "\x1b[0;1;33;44m"},
      {0x84, false, "\x1b[0;5;31;40m"}, {0x08, true, "\x1b[0;1;30;40m"}, {0xF0, false, "\x1b[0;5;30;47m"},
  };
  for (const auto& K : Cases) EXPECT_EQ(SgrFor(K.Attr, RenderOptions{K.Bold}), K.Want) << int(K.Attr);
}

TEST(RendererTest, IceColorsShowTheBlinkBitAsABrightBackground) {
  // The sixteen backgrounds; a terminal of eight colours has no bright
  // ones and shows the plain background, steady.
  const struct { std::uint8_t Attr; bool Bold; const char* Want; } Cases[] = {
      {0x84, false, "\x1b[0;31;100m"}, {0x9F, false, "\x1b[0;97;104m"}, {0xF0, false, "\x1b[0;30;107m"},
      {0x9F, true, "\x1b[0;1;37;44m"}, {0x1E, false, "\x1b[0;93;44m"},
  };
  for (const auto& K : Cases) EXPECT_EQ(SgrFor(K.Attr, RenderOptions{K.Bold}, true), K.Want) << int(K.Attr);

  // Switching the mode repaints the blinking cells, and only them.
  ScreenBuffer S;
  S.At(1, 1) = Cell{'A', 0x17};
  S.At(2, 1) = Cell{'B', 0x97};
  S.At(3, 1) = Cell{'C', 0x17};
  S.CursorX = 10;
  FrameState Frame;
  RenderDiff(Frame, S);
  S.IceColors = true;
  EXPECT_EQ(RenderDiff(Frame, S), "\x1b[1;2H\x1b[0;37;104mB\x1b[1;10H");
  EXPECT_EQ(RenderDiff(Frame, S), "");
  S.IceColors = false;
  EXPECT_EQ(RenderDiff(Frame, S), "\x1b[1;2H\x1b[0;5;37;44mB\x1b[1;10H");
}

TEST(Cp437Test, AllGlyphsAsUtf8) {
  const struct { std::uint8_t Ch; const char* Utf8; } Cases[] = {
      {0x00, " "}, {0x01, "\u263A"}, {0x07, "\u2022"}, {0x0A, "\u25D9"}, {0x1B, "\u2190"}, {0x41, "A"},
      {0x7F, "\u2302"}, {0x80, "\u00C7"}, {0xB0, "\u2591"}, {0xC4, "\u2500"}, {0xC9, "\u2554"},
      {0xDB, "\u2588"}, {0xDC, "\u2584"}, {0xE1, "\u00DF"}, {0xFE, "\u25A0"}, {0xFF, "\u00A0"},
  };
  for (const auto& K : Cases) {
    std::string Out;
    AppendGlyphUtf8(K.Ch, Out);
    EXPECT_EQ(Out, K.Utf8) << int(K.Ch);
  }
  // The whole table as the PC shows it, row by row (00h a space, FFh a
  // no-break space): every glyph, and every code but the two blanks found
  // again from its glyph; a key typed as one of the high half's glyphs is
  // that code, any other glyph is none of the high half.
  const char* const Rows[16] = {
      " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼",  // 0x
      "►◄↕‼¶§▬↨↑↓→←∟↔▲▼",  // 1x
      " !\"#$%&'()*+,-./",  // 2x
      "0123456789:;<=>?",  // 3x
      "@ABCDEFGHIJKLMNO",  // 4x
      "PQRSTUVWXYZ[\\]^_",  // 5x
      "`abcdefghijklmno",  // 6x
      "pqrstuvwxyz{|}~⌂",  // 7x
      "ÇüéâäàåçêëèïîìÄÅ",  // 8x
      "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ",  // 9x
      "áíóúñÑªº¿⌐¬½¼¡«»",  // Ax
      "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",  // Bx
      "└┴┬├─┼╞╟╚╔╩╦╠═╬╧",  // Cx
      "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀",  // Dx
      "αßΓπΣσµτΦΘΩδ∞φε∩",  // Ex
      "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0",  // Fx
  };
  std::vector<std::string> Glyph;
  for (const char* Row : Rows)
    for (const char* P = Row; *P;) {
      const char* Next = P + 1;
      while ((static_cast<unsigned char>(*Next) & 0xC0) == 0x80) ++Next;  // continuation bytes
      Glyph.emplace_back(P, Next);
      P = Next;
    }
  ASSERT_EQ(Glyph.size(), 256u);
  for (int Ch = 0; Ch < 256; ++Ch) {
    SCOPED_TRACE(Ch);
    std::string Out;
    AppendGlyphUtf8(static_cast<std::uint8_t>(Ch), Out);
    EXPECT_EQ(Out, Glyph[static_cast<std::size_t>(Ch)]);
    const char32_t Cp = Cp437ToUnicode(static_cast<std::uint8_t>(Ch));
    if (Ch > 0 && Ch < 255) {
      EXPECT_EQ(Cp437FromUnicode(Cp), Ch);
      EXPECT_EQ(Cp437HighFromUnicode(Cp), Ch >= 0x80 ? Ch : -1);
    }
  }
}

}  // namespace
}  // namespace torvex::host
