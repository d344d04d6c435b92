// The local ANSI driver: sequences, control bytes, hostile input and real
// screen files, all into the 80 x 25 buffer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "common/TestData.h"
#include "screen/AnsiInterpreter.h"
#include "screen/AnsiPassOver.h"
#include "screen/AnsiTracker.h"

namespace torvex {
namespace {

struct Driven {
  ScreenBuffer S;
  AnsiInterpreter A{S};
  int Bells = 0;
  Driven() { A.OnBell = [this] { ++Bells; }; }
  explicit Driven(std::string_view Bytes) : Driven() { A.Feed(Bytes); }
  std::string Row(int R, int From = 1, int To = 80) const {
    std::string T;
    for (int C = From; C <= To; ++C) T.push_back(static_cast<char>(S.At(C, R).Ch));
    return T;
  }
};

TEST(AnsiInterpreterTest, ColorCodesGiveAttributes) {
  const struct { const char* Code; std::uint8_t Attr; } Cases[] = {
      {"", 0x07},
      {"\x1b[1;33;44m", 0x1E},        // bold is the bright foreground
      {"\x1b[0;5;31m", 0x84},         // blink is bit 7
      {"\x1b[0;0;37;40m", 0x07},      // the kit's own colour codes
      {"\x1b[1;5;32;44m", 0x9A},
      {"\x1b[0;1;30;47m", 0x78},
      {"\x1b[7m", 0x70},              // reverse swaps the colours
      {"\x1b[1;7m", 0x78},
      {"\x1b[1;31m\x1b[m", 0x07},     // empty SGR resets
      {"\x1b[1;31m\x1b[0m", 0x07},
      {"\x1b[44m\x1b[32m", 0x12},     // colours accumulate
      {"\x1b[1;32m\x1b[22m", 0x02},
      {"\x1b[95m", 0x0D},             // the bright forms of later terminals
      {"\x1b[34;8m", 0x00},           // concealed: foreground = background
      {"\x1b[1;8;31;44m", 0x11},
      {"\x1b[1;7;33;44m", 0x69},      // reversed, then bold brightens the new foreground
      {"\x1b[5;31m\x1b[25m", 0x04},   // each mode has its own off code
      {"\x1b[7;31m\x1b[27m", 0x04},
      {"\x1b[8;31m\x1b[28m", 0x04},
      {"\x1b[1;31;44m\x1b[39m", 0x1F}, // default foreground, bold kept
      {"\x1b[31;44m\x1b[49m", 0x04},   // default background
      {"\x1b[95m\x1b[35m", 0x05},     // a plain colour ends the bright form
      {"\x1b[95m\x1b[39m", 0x07},
      {"\x1b[95m\x1b[44m", 0x1D},     // a background keeps it
      {"\x1b[;1;32m", 0x0A},          // an empty parameter is 0
      {"\x1b[1;31m\x1b[1;m", 0x07},
      {"\x1b[0031m", 0x04},           // leading zeros
      {"\x1b[1000;31m\x1b[131m", 0x04}, // codes past 99 change nothing
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Code);
    Driven R(std::string(K.Code) + "X");
    EXPECT_EQ(R.S.At(1, 1), (Cell{'X', K.Attr}));
  }
}

TEST(AnsiInterpreterTest, CursorMovesAreClampedToTheScreen) {
  const struct { const char* Bytes; int X, Y; } Cases[] = {
      {"\x1b[5;10H", 10, 5},  {"\x1b[5;10f", 10, 5},   {"\x1b[H", 1, 1},
      {"\x1b[;5H", 5, 1},     {"\x1b[7H", 1, 7},       {"\x1b[0;0H", 1, 1},
      {"\x1b[99999;99999H", 80, 25},
      {"\x1b[5;10H\x1b[2A", 10, 3}, {"\x1b[5;10H\x1b[99A", 10, 1}, {"\x1b[5;10H\x1b[A", 10, 4},
      {"\x1b[5;10H\x1b[0A", 10, 4}, {"\x1b[5;10H\x1b[3B", 10, 8}, {"\x1b[5;10H\x1b[999999B", 10, 25},
      {"\x1b[5;10H\x1b[5C", 15, 5}, {"\x1b[5;10H\x1b[79C", 80, 5}, {"\x1b[5;10H\x1b[4D", 6, 5},
      {"\x1b[5;10H\x1b[40D", 1, 5},
      {"\x1b[5;10H\x1b[s\x1b[20;30H\x1b[u", 10, 5},
      {"\x1b[u", 1, 1},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Bytes);
    Driven R(K.Bytes);
    EXPECT_EQ(R.S.CursorX, K.X);
    EXPECT_EQ(R.S.CursorY, K.Y);
  }
}

TEST(AnsiInterpreterTest, ClearsUseTheCurrentColor) {
  Driven R;
  R.S.Fill(0x1F);
  for (auto& C : R.S.Cells()) C.Ch = '#';
  R.A.Feed("\x1b[3;5H\x1b[0;44mab\x1b[K");
  EXPECT_EQ(R.Row(3), "####ab" + std::string(74, ' '));
  EXPECT_EQ(R.S.At(7, 3).Attr, 0x17);  // ANSI 44 is the PC's blue, 1
  EXPECT_EQ(R.S.CursorX, 7);  // ESC[K leaves the cursor
  EXPECT_EQ(R.Row(4), std::string(80, '#'));
  R.A.Feed("\x1b[5;3H\x1b[1K");
  EXPECT_EQ(R.Row(5, 1, 4), "   #");
  R.A.Feed("\x1b[2J");
  ScreenBuffer Want;
  Want.Fill(0x17);
  EXPECT_EQ(Want, R.S);  // all cells, cursor home
}

TEST(AnsiInterpreterTest, ControlBytes) {
  const struct { const char* Bytes; const char* Row1; int X, Y; } Cases[] = {
      {"ab\rc", "cb", 2, 1},
      {"ab\nc", "ab", 4, 2},           // LF moves down only, as ANSI.SYS did
      {"abc\b\bX", "aXc", 3, 1},
      {"\b\bX", "X", 2, 1},            // BS stops at column 1
      {"\tX", "        X", 10, 1},     // TAB to the next multiple of 8
      {"abcdefgh\tX", "abcdefgh        X", 18, 1},
      {"a\x07" "b", "ab", 3, 1},       // BEL rings, shows nothing
      {"\x01\x0c\x1a\x7f\xdb", "\x01\x0c\x1a\x7f\xdb", 6, 1},  // glyphs
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Bytes);
    Driven R;
    R.A.Feed(K.Bytes);
    std::string Want = K.Row1;
    EXPECT_EQ(R.Row(1, 1, static_cast<int>(Want.size())), Want);
    EXPECT_EQ(R.S.CursorX, K.X);
    EXPECT_EQ(R.S.CursorY, K.Y);
  }
  Driven R("\x1b[1;79H\t");
  EXPECT_EQ(R.S.CursorX, 80);
  Driven Bell("a\x07\x07");
  EXPECT_EQ(Bell.Bells, 2);
}

TEST(AnsiInterpreterTest, NulIsIgnored) {
  Driven R(std::string("a\0b", 3));
  EXPECT_EQ(R.Row(1, 1, 3), "ab ");
}

TEST(AnsiInterpreterTest, TwentyThreeTextRowsLeaveRows24And25Alone) {
  // While the status lines hold rows 24 and 25, nothing of the stream
  // reaches them: the cursor stays on rows 1-23 and scrolling moves those.
  const struct { const char* Name; std::string Bytes; int X, Y; const char* Row1; const char* Row23; } Cases[] = {
      {"a line feed on row 23 scrolls rows 1-23", "\x1b[23;1H\n", 1, 23, "B", " "},
      {"the last cell of row 23 wraps and scrolls", "\x1b[23;80HZ", 1, 23, "B", " "},
      {"a long run wraps into the text area only", "\x1b[22;1H" + std::string(161, '+'), 2, 23, "B", "+"},
      {"a cursor code for row 25", "\x1b[25;7H", 7, 23, "A", "W"},
      {"cursor down past row 23", "\x1b[20;3H\x1b[99B", 3, 23, "A", "W"},
      {"a cursor restored to row 25", "\x1b[25;9H\x1b[s\x1b[H\x1b[u", 9, 23, "A", "W"},
      {"erase below stops at row 23", "\x1b[23;1H\x1b[J", 1, 23, "A", " "},
      {"erase all clears rows 1-23", "\x1b[2J", 1, 1, " ", " "},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Name);
    Driven R;
    for (int Row = 1; Row <= 25; ++Row) R.S.At(1, Row).Ch = static_cast<std::uint8_t>('A' + Row - 1);
    R.A.SetTextRows(23);
    R.A.Feed(K.Bytes);
    EXPECT_EQ(R.S.CursorX, K.X);
    EXPECT_EQ(R.S.CursorY, K.Y);
    EXPECT_EQ(R.Row(1, 1, 1), K.Row1);
    EXPECT_EQ(R.Row(23, 1, 1), K.Row23);
    EXPECT_EQ(R.Row(24, 1, 1), "X");
    EXPECT_EQ(R.Row(25, 1, 1), "Y");
  }
  // Back to 25 rows, a line feed on row 25 scrolls all of them again.
  Driven R;
  R.A.SetTextRows(23);
  R.A.SetTextRows(25);
  R.S.At(1, 25).Ch = 'Y';
  R.A.Feed("\x1b[25;1H\n");
  EXPECT_EQ(R.Row(24, 1, 1), "Y");
}

TEST(AnsiInterpreterTest, WrapAtColumn80AndScrollAtTheBottom) {
  Driven R("\x1b[3;80Hxy");
  EXPECT_EQ(R.S.At(80, 3).Ch, 'x');
  EXPECT_EQ(R.S.At(1, 4).Ch, 'y');

  // LF on row 25 scrolls all 25 rows; the new row is blank in the current colour.
  Driven L;
  for (int Row = 1; Row <= 25; ++Row) L.S.At(1, Row).Ch = static_cast<std::uint8_t>('A' + Row - 1);
  L.A.Feed("\x1b[25;1H\x1b[44m\n");
  EXPECT_EQ(L.S.At(1, 1).Ch, 'B');
  EXPECT_EQ(L.S.At(1, 24).Ch, 'Y');
  EXPECT_EQ(L.S.At(1, 25), (Cell{' ', 0x17}));
  EXPECT_EQ(L.S.CursorY, 25);

  // As on the PC, a glyph in the last cell moves the cursor on at once,
  // which scrolls the screen.
  Driven P("\x1b[25;80HZ");
  EXPECT_EQ(P.S.At(80, 24).Ch, 'Z');
  EXPECT_EQ(P.S.CursorX, 1);
  EXPECT_EQ(P.S.CursorY, 25);

  // A terminal waits on column 80 instead; CR then stays on the row.
  ScreenBuffer T;
  AnsiInterpreter Vt(T, AnsiInterpreter::Options{true});
  Vt.Feed("\x1b[25;80HZ");
  EXPECT_EQ(T.At(80, 25).Ch, 'Z');
  EXPECT_EQ(T.CursorX, 80);
  Vt.Feed("\r");
  EXPECT_EQ(T.CursorY, 25);
  Vt.Feed("\x1b[3;80Hxy");
  EXPECT_EQ(T.At(1, 4).Ch, 'y');
}

// The screen scrolls by sliding a window over twice its rows: however
// many line feeds come, and across the window's return to the start, the
// text rows move up one each and rows below the text area stay.
TEST(AnsiInterpreterTest, ManyScrollsMoveEveryRowOnce) {
  for (int Rows : {23, 25}) {
    for (int Feeds : {1, 24, 25, 26, 27, 50, 51, 52, 77}) {
      SCOPED_TRACE(std::to_string(Feeds) + " line feeds, " + std::to_string(Rows) + " text rows");
      Driven R;
      R.A.SetTextRows(Rows);
      for (int Row = 1; Row <= 25; ++Row) R.S.At(1, Row).Ch = static_cast<std::uint8_t>('A' + Row - 1);
      R.A.Feed("\x1b[" + std::to_string(Rows) + ";1H");
      for (int I = 0; I < Feeds; ++I) R.A.Feed("\n");
      for (int Row = 1; Row <= 25; ++Row) {
        const int From = Row + Feeds;  // the row whose text is here now
        const char Want = Row > Rows ? static_cast<char>('A' + Row - 1) : From <= Rows ? static_cast<char>('A' + From - 1) : ' ';
        EXPECT_EQ(R.Row(Row, 1, 1), std::string(1, Want)) << "row " << Row;
      }
      EXPECT_EQ(R.S.CursorY, Rows);
      ScreenBuffer Copy = R.S;  // a copy and the original read the same
      EXPECT_EQ(Copy, R.S);
      EXPECT_EQ(Copy.At(1, 1), R.S.At(1, 1));
    }
  }
}

TEST(AnsiInterpreterTest, MalformedAndUnknownSequencesAreSwallowed) {
  const struct { std::string Bytes; std::string Row1; } Cases[] = {
      {"\x1b[12;3Zok", "ok"},           // unknown final byte
      {"\x1bXok", "ok"},                // ESC and a byte that starts nothing
      {"\x1b[?7hok", "ok"},             // private mode
      {"\x1b[=7hok", "ok"},
      {"\x1b[1 qok", "ok"},             // intermediate byte
      {"\x1b[6nok", "ok"},              // device status: nothing to answer
      {"\x1b\x1b[31mok", "ok"},         // ESC ESC: the second one starts over
      {"\x1b[3\x1b[1mok", "ok"},        // ESC inside a sequence starts a new one
      {"\x1b[3\xdbok", "\xdbok"},       // a glyph breaks the sequence and shows
      {std::string("\x1b[") + std::string(5000, '9') + "mok", "ok"},
      {std::string("\x1b[") + std::string(5000, ';') + "31mok", "ok"},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Bytes.substr(0, 20));
    Driven R(K.Bytes);
    EXPECT_EQ(R.Row(1, 1, static_cast<int>(K.Row1.size()) + 1), K.Row1 + " ");
  }
  Driven Cr("\x1b[5\rok");  // a control byte breaks the sequence and acts
  EXPECT_EQ(Cr.Row(1, 1, 2), "ok");
}

std::string Corpus(const std::string& Name) {
  std::string Bytes = testdata::Read("ansi/" + Name);
  // Ctrl-Z ends a screen file; the SAUCE record behind it is not art.
  if (auto Z = Bytes.find('\x1a'); Z != std::string::npos) Bytes.resize(Z);
  return Bytes;
}

// The parser, a byte at a time, and the one-pass reader of a plain
// sequence standing whole fill the same action: every parameter a handler
// may read, not only the ones today's handlers read.
TEST(AnsiInterpreterTest, BothReadersOfASequenceFillTheSameAction) {
  const auto Parsed = [](const std::string& Bytes, AnsiAction& A) {
    AnsiParser P;
    AnsiEvent E = AnsiEvent::None;
    for (char C : Bytes) E = P.Step(static_cast<std::uint8_t>(C));
    A = P.Sequence();
    return E == AnsiEvent::Csi;
  };
  const auto Expect = [&Parsed](const std::string& Body) {
    SCOPED_TRACE(::testing::PrintToString(Body));
    const std::string Bytes = "\x1b[" + Body;
    AnsiAction FromParser, Whole;
    const bool Ended = Parsed(Bytes, FromParser);
    const auto* B = reinterpret_cast<const std::uint8_t*>(Bytes.data());
    std::vector<int> AsRead;  // the parameters handed on as they are read
    const std::uint8_t* Q = ReadPlainSequence(B, B + Bytes.size(), Whole, [&AsRead](int V) { AsRead.push_back(V); });
    // Null for anything but a plain sequence ending at the last byte.
    const bool Plain = Body.find_first_not_of("0123456789;") == Body.size() - 1;
    ASSERT_EQ(Q != nullptr, Ended && Plain);
    if (!Q) return;
    EXPECT_EQ(Q, B + Bytes.size() - 1);
    EXPECT_EQ(Whole.Final, FromParser.Final);
    EXPECT_EQ(Whole.Private, FromParser.Private);
    EXPECT_EQ(Whole.Intermediate, FromParser.Intermediate);
    EXPECT_EQ(Whole.Overflow, FromParser.Overflow);
    ASSERT_EQ(Whole.ParamCount, FromParser.ParamCount);
    for (int I = 0; I < Whole.ParamCount; ++I) EXPECT_EQ(Whole.Value(I, -7), FromParser.Value(I, -7)) << "parameter " << I;
    EXPECT_EQ(AsRead, std::vector<int>(Whole.Params.begin(), Whole.Params.begin() + Whole.ParamCount));
  };
  const std::string Bodies[] = {"m", ";m", "5m", "1;2;3H", "7;;3H", ";;;;J", "0;1;0;1;0;1;0;1;0;1;0;1;0;1;0;1;31;5m",
                                std::string(16, ';') + "5H", std::string(40, '9') + ";2f", "12;40", "?25l", "1 q"};
  for (const std::string& Body : Bodies) Expect(Body);
  AnsiAction Three;
  ASSERT_TRUE(Parsed("\x1b[4;5;6z", Three));
  EXPECT_EQ(Three.ParamCount, 3);
  EXPECT_EQ(Three.Value(2), 6);
  std::mt19937 Random(3);
  const std::string_view Alphabet = "0123456789;;;;;;mHJz";
  for (int I = 0; I < 5000; ++I) {
    std::string Body(1 + Random() % 60, ' ');
    for (char& C : Body) C = Alphabet[Random() % Alphabet.size()];
    Body.back() = "mHJz"[Random() % 4];
    Expect(Body.substr(0, Body.find_first_of("mHJz") + 1));
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(AnsiInterpreterTest, SplitAnywhereGivesTheSameScreen) {
  for (const char* Name : {"ELM.ANS", "XTC2.ANS", "rad-PIRANHA.ANS", "cx-moonlit_dance.ans"}) {
    SCOPED_TRACE(Name);
    std::string Bytes = Corpus(Name);
    ASSERT_FALSE(Bytes.empty());
    Driven Whole(Bytes);
    Driven Split;
    for (std::size_t I = 0; I < Bytes.size(); I += 3) Split.A.Feed(std::string_view(Bytes).substr(I, 3));
    EXPECT_EQ(Whole.S, Split.S);
  }
}

// Runs of glyphs go into the cells in one step; a stream fed whole, byte
// by byte and split in two at every position must leave the same screen,
// cursor, colour, pending wrap and bells, in both wrap modes.
TEST(AnsiInterpreterTest, SpansGiveTheSameScreenAsSingleBytes) {
  const std::string Row80(80, '\xdb'), Row200(200, 'x');
  const std::string Cases[] = {
      "plain text",
      "\x1b[1;33mbright\x1b[0m plain\x1b[44;31m red on blue",
      "\x1b[1;75H" + Row80 + "after the wrap",         // a run across column 80
      "\x1b[1;1H" + Row80 + "\r\nnext",                  // exactly one row, then CR LF
      "\x1b[24;1H" + Row200 + "\x1b[32mscrolled",       // runs that scroll the screen
      "\x1b[25;80HX" + std::string("\x1b[1;31mY"),       // last cell, then a colour, then a glyph
      "ring\x07ring\x07\x07done",                          // bells inside runs
      std::string("tab\there\bback") + '\0' + "nul\x1b[5;10Hmoved\x1b[2Kcleared",  // a NUL kept in the string
      std::string("\x1b[3\xdb") + "broken\x1b\x1b[31mesc esc\x1bXother\x1b[?7hprivate",
      "\x1b[s\x1b[10;70Hright edge run past 80\x1b[uback\x1b[2Jcleared",
      std::string("\x1b[") + std::string(40, '9') + ";" + std::string(40, ';') + "mcapped",
      "\x1b[0;1;0;1;0;1;0;1;0;1;0;1;0;1;0;1;31;5mpast sixteen\x1b[;;;;;;;;;;;;;;;;1;33mX\x1b[=5m\x1b[;7H",
      // cursor codes with missing, empty, zero and huge counts
      "\x1b[10;10Ha\x1b[5Cb\x1b[Cc\x1b[0Cd\x1b[99999Ce\x1b[3Af\x1b[Bg\x1b[;Dh\x1b[2;Ai",
      "\x1b[12;40Hx\x1b[Hy\x1b[;5Hz\x1b[7;Hw\x1b[0;0fv\x1b[5;5;5Hu\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17H",
      "\x1b[5;20Hmid\x1b[1Kleft\x1b[Kright\x1b[0Jbelow\x1b[1Jabove\x1b[3Jnone\x1b[s\x1b[20;1H\x1b[u.",
      "\x1b[1;79Hab\x1b[5Dcd\x1b[1;80H\x1b[31me\x1b[1;80H\x1b[2Cf\x1b[1;80H\x1b[Kg",
      // whole rows after a wrap, then codes that go by the cursor
      Row80 + std::string(80, 'y') + "\x1b[5D!" + std::string(160, 'z') + "\x1b[3D?\b\x1b[s\x1b[H\x1b[u#",
  };
  for (bool Deferred : {false, true}) {
    AnsiInterpreter::Options O;
    O.DeferredWrap = Deferred;
    struct Run {
      ScreenBuffer S;
      AnsiInterpreter A;
      int Bells = 0;
      explicit Run(AnsiInterpreter::Options O) : A(S, O) { A.OnBell = [this] { ++Bells; }; }
      void Expect(const Run& Whole) const {
        EXPECT_EQ(S, Whole.S);
        EXPECT_EQ(A.Attr(), Whole.A.Attr());
        EXPECT_EQ(Bells, Whole.Bells);
      }
    };
    for (const std::string& Bytes : Cases) {
      SCOPED_TRACE(Bytes.substr(0, 24) + (Deferred ? " (deferred wrap)" : ""));
      const std::string Stream = Bytes + "tail";  // a pending wrap shows in the next glyph
      Run Whole(O);
      Whole.A.Feed(Stream);
      Run Single(O);
      for (char C : Stream) Single.A.Feed(static_cast<std::uint8_t>(C));
      Single.Expect(Whole);
      for (std::size_t Cut = 1; Cut < Stream.size(); ++Cut) {
        Run Split(O);
        Split.A.Feed(std::string_view(Stream).substr(0, Cut));
        Split.A.Feed(std::string_view(Stream).substr(Cut));
        Split.Expect(Whole);
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

TEST(AnsiInterpreterTest, EveryCorpusFileStaysInsideTheScreen) {
  int Pictures = 0;
  for (const auto& E : std::filesystem::directory_iterator(testdata::Path("ansi"))) {
    if (E.path().extension() == ".md") continue;
    SCOPED_TRACE(E.path().filename().string());
    ++Pictures;
    Driven R(testdata::Read("ansi/" + E.path().filename().string()));  // SAUCE and all: hostile bytes included
    EXPECT_GE(R.S.CursorX, 1);
    EXPECT_LE(R.S.CursorX, 80);
    EXPECT_GE(R.S.CursorY, 1);
    EXPECT_LE(R.S.CursorY, 25);
  }
  EXPECT_EQ(Pictures, 15);
}

TEST(AnsiInterpreterTest, CorpusCellsCheckedByHand) {
  {
    // ESC[40m ESC[2J ESC[3;10H ESC[0;31m DC DC ESC[4;9H DB DB DB DB
    Driven R(Corpus("ELM.ANS").substr(0, 38));
    EXPECT_EQ(R.S.At(10, 3), (Cell{0xDC, 0x04}));
    EXPECT_EQ(R.S.At(11, 3), (Cell{0xDC, 0x04}));
    EXPECT_EQ(R.S.At(9, 4), (Cell{0xDB, 0x04}));
    EXPECT_EQ(R.S.At(12, 4), (Cell{0xDB, 0x04}));
    EXPECT_EQ(R.S.At(13, 4), (Cell{' ', 0x07}));
  }
  {
    // The text before ESC[2J is gone; LF only moves down; "fONT tEST" in bold red.
    Driven R(Corpus("enigma-test.ans").substr(0, 0x4c));
    EXPECT_EQ(R.Row(1), std::string(80, ' '));
    EXPECT_EQ(R.Row(2, 1, 11), "  fONT tEST");
    EXPECT_EQ(R.S.At(3, 2).Attr, 0x0C);
  }
  {
    // CRLF ESC[20C ESC[1;31m DF ESC[0m ' ' ESC[1;35m DC DF
    Driven R(Corpus("cl-al05.ans").substr(0, 0x30));
    EXPECT_EQ(R.S.At(21, 2), (Cell{0xDF, 0x0C}));
    EXPECT_EQ(R.S.At(22, 2), (Cell{' ', 0x07}));
    EXPECT_EQ(R.S.At(23, 2).Attr, 0x0D);
  }
  {
    // ESC[0;41;30m and a run of full blocks: black on red, laid out by wrapping.
    Driven R(Corpus("andyh-ansilove.ans").substr(0, 10 + 85));
    EXPECT_EQ(R.S.At(1, 1), (Cell{0xDB, 0x40}));
    EXPECT_EQ(R.S.At(80, 1), (Cell{0xDB, 0x40}));
    EXPECT_EQ(R.S.At(5, 2), (Cell{0xDB, 0x40}));
    EXPECT_EQ(R.S.CursorX, 6);
  }
  {
    // ESC[2J ESC[0m ESC[1;35;45m and 15 spaces, then DB DB DB on black.
    Driven R(Corpus("ave-love.ans").substr(0, 40));
    EXPECT_EQ(R.S.At(15, 1), (Cell{' ', 0x5D}));
    EXPECT_EQ(R.S.At(16, 1), (Cell{0xDB, 0x0D}));
  }
}

// Bytes, a clear of the whole screen (as the kit's clear does it), then
// After: with Bytes fed, or passed over where the driver takes that.
struct ClearedAfter {
  Driven D;
  bool PassedOver = false;
  ClearedAfter(std::string_view Bytes, std::string_view After, bool PassOver) {
    PassedOver = PassOver && D.A.PassOver(Bytes);
    if (!PassedOver) D.A.Feed(Bytes);
    D.S.Fill(0x07);
    D.S.CursorX = D.S.CursorY = 1;
    D.A.CursorMoved();
    D.A.Feed(After);
  }
};

// What follows shows what outlived the clear: a sequence left open goes
// on, the saved cursor comes back, the colour state is in the glyphs.
constexpr std::string_view Probe = "5;1mA\x1b[uB\x1b[33mC\x07\x1b[sD";

void ExpectSameAsFed(std::string_view Bytes, bool& Passed) {
  const ClearedAfter Fed(Bytes, Probe, false), Over(Bytes, Probe, true);
  Passed = Over.PassedOver;
  EXPECT_EQ(Fed.D.S, Over.D.S);
  EXPECT_EQ(Fed.D.Bells, Over.D.Bells);
  EXPECT_EQ(Fed.D.A.Attr(), Over.D.A.Attr());
}

TEST(AnsiInterpreterTest, BytesPassedOverBeforeAClearLeaveWhatFeedingThemWould) {
  const struct { const char* Name; std::string Bytes; bool Passes; } Cases[] = {
      {"plain art", "\x1b[0;1;33;44mab\x1b[5C\x1b[37m\xdb\r\n\x1b[A\x1b[2;3Hc", true},
      {"no code at all", "text\r\nmore", true},
      {"nothing", "", true},
      {"colours kept from before the last reset", "\x1b[5;41m\x1b[0m\x1b[34m\x1b[1m", true},
      {"a reset inside a code", "\x1b[1;5;33m\x1b[44;0;32m", true},
      {"an empty code resets", "\x1b[1;33m\x1b[m\x1b[45m", true},
      {"codes with no reset", "\x1b[1m\x1b[34m\x1b[7m\x1b[27m", true},
      {"an m that ends no code", "mmm \x1b[1mm\x1b[?5m\x1b[3:4m\x1b[ 1m\x1b[1\rm", true},
      {"a code broken by a control byte", "\x1b[1;3\x1b[44m", true},
      {"bells, and one swallowed after an ESC", "\x07a\x1b\x07\x1b[1\x07m", true},
      {"an ESC and a byte that is no '['", "\x1b(B\x1bM", true},
      {"a private code ended", "\x1b[?25l\x1b[=3h", true},
      {"a cursor save", "\x1b[5;10H\x1b[s", false},
      {"a cursor save with a parameter", "\x1b[1s", false},
      {"an s that saves nothing", "yes \x1b[?s \x1b[1 s", true},
      {"ends after an ESC", "ab\x1b", false},
      {"ends inside a code", "\x1b[1;3", false},
      {"ends inside a private code", "\x1b[?2", false},
      {"a colour code of seventeen parameters", "\x1b[" + std::string(16, ';') + "31m", false},
      {"a cursor code of seventeen parameters", "\x1b[" + std::string(16, ';') + "5H", true},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Name);
    bool Passed = false;
    ExpectSameAsFed(K.Bytes, Passed);
    EXPECT_EQ(Passed, K.Passes);
  }

  // Made-up streams of the bytes that matter, and the real pictures.
  std::mt19937 Random(1);
  const std::string_view Alphabet = "\x1b\x1b\x1b[[[[0123578;;;;mmmsuAHJ?: \x07\r\nx\xdb";
  int Passes = 0, Refusals = 0;
  for (int I = 0; I < 20000; ++I) {
    std::string Bytes(Random() % 24, ' ');
    for (char& C : Bytes) C = Alphabet[Random() % Alphabet.size()];
    SCOPED_TRACE(::testing::PrintToString(Bytes));
    bool Passed = false;
    ExpectSameAsFed(Bytes, Passed);
    (Passed ? Passes : Refusals) += 1;
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(Passes, 2000);
  EXPECT_GT(Refusals, 2000);
  for (const auto& E : std::filesystem::directory_iterator(testdata::Path("ansi"))) {
    SCOPED_TRACE(E.path().filename().string());
    bool Passed = false;
    ExpectSameAsFed(testdata::Read("ansi/" + E.path().filename().string()), Passed);
  }
}

// ---------------------------------------------------------------- tracker

bool SameState(const AnsiInterpreter::Resume& A, const AnsiInterpreter::Resume& B) {
  return A.X == B.X && A.Y == B.Y && A.SavedX == B.SavedX && A.SavedY == B.SavedY;
}

// Bytes fed to the driver and followed by the tracker, the tracker in
// pieces cut at random: at the end (and at the pieces' ends) both have the
// cursor and the saved cursor in the same place; and from the tracker's
// cut on, the bytes alone, on a screen of other cells, give every cell of
// the text area, the cursor and the colour state that all of them give.
void ExpectTrackedAsFed(const std::string& Bytes, int Rows, std::mt19937& Random, bool& Cut) {
  Driven Fed;
  Fed.A.SetTextRows(Rows);
  AnsiTracker T;
  T.Start(1, 1, 1, 1, Rows);
  const auto* B = reinterpret_cast<const std::uint8_t*>(Bytes.data());
  for (std::size_t At = 0; At < Bytes.size();) {
    const std::size_t To = std::min(Bytes.size(), At + 1 + Random() % 700);
    Fed.A.Feed(std::string_view(Bytes).substr(At, To - At));
    T.Follow(B, At, To);
    const AnsiInterpreter::Resume F = Fed.A.State();
    ASSERT_TRUE(SameState(F, {T.X, T.Y, T.SavedX, T.SavedY, 0}))
        << "after " << To << " bytes: fed " << F.X << "," << F.Y << " saved " << F.SavedX << "," << F.SavedY
        << "; tracked " << T.X << "," << T.Y << " saved " << T.SavedX << "," << T.SavedY;
    EXPECT_EQ(Fed.A.InSequence(), T.InSequence());
    At = To;
  }
  AnsiTracker::Point P;
  Cut = T.Cut(P);
  if (!Cut) return;
  ASSERT_LT(P.At, Bytes.size());
  std::uint16_t Sgr = 7;
  if (!FoldColors(Sgr, std::string_view(Bytes).substr(0, P.At))) return;
  Driven From;
  From.A.SetTextRows(Rows);
  for (int R = 1; R <= Rows; ++R)
    for (int C = 1; C <= ScreenColumns; ++C) From.S.At(C, R) = Cell{'Z', 0x5A};  // cells the bytes must not need
  From.A.SetState({P.X, P.Y, P.SavedX, P.SavedY, Sgr});
  From.A.Feed(std::string_view(Bytes).substr(P.At));
  EXPECT_EQ(Fed.S, From.S) << "cut at " << P.At << " of " << Bytes.size();
  EXPECT_TRUE(SameState(Fed.A.State(), From.A.State()));
  EXPECT_EQ(Fed.A.State().Sgr, From.A.State().Sgr);
  EXPECT_EQ(Fed.A.Attr(), From.A.Attr());
}

TEST(AnsiInterpreterTest, TheTrackerFollowsTheCursorAndItsCutsNeedNothingBefore) {
  std::mt19937 Random(7);
  int Cuts = 0, Streams = 0;
  // Every picture, alone and three times over (long enough to scroll the
  // text area away), with 23 and 25 text rows.
  for (const auto& E : std::filesystem::directory_iterator(testdata::Path("ansi"))) {
    if (E.path().extension() == ".md") continue;
    const std::string Art = testdata::Read("ansi/" + E.path().filename().string());
    for (int Rows : {23, 25}) {
      for (const std::string& Bytes : {Art, Art + Art + Art}) {
        SCOPED_TRACE(E.path().filename().string() + ", " + std::to_string(Rows) + " rows, " + std::to_string(Bytes.size()) + " bytes");
        bool Cut = false;
        ExpectTrackedAsFed(Bytes, Rows, Random, Cut);
        Cuts += Cut;
        ++Streams;
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
  // Made-up streams of the bytes that move the cursor: glyph runs to wrap,
  // line ends to scroll, cursor codes of every kind, saves and restores,
  // clears in the stream, broken and private codes.
  const std::string_view Alphabet = "\x1b\x1b\x1b\x1b[[[[[0123579;;;mmmmsuuABCDHfJJK?: \x07\x08\x09\r\r\n\n\n\nxxxxx\xdb";
  for (int I = 0; I < 3000; ++I) {
    std::string Bytes(Random() % 3000, ' ');
    for (char& C : Bytes) C = Alphabet[Random() % Alphabet.size()];
    // Now and then a long glyph run, to wrap at column 80.
    if (I % 3 == 0) Bytes.insert(Random() % (Bytes.size() + 1), std::string(Random() % 300, 'w'));
    const int Rows = I % 2 ? 23 : 25;
    SCOPED_TRACE(::testing::PrintToString(Bytes) + ", " + std::to_string(Rows) + " rows");
    bool Cut = false;
    ExpectTrackedAsFed(Bytes, Rows, Random, Cut);
    Cuts += Cut;
    ++Streams;
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(Cuts, Streams / 4) << "most streams long enough to scroll away have a cut";
}

}  // namespace
}  // namespace torvex
