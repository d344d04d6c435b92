// The local ANSI driver: what DOS's ANSI.SYS did to the local console
// stream, applied to our screen buffer. Colour codes (SGR), clears, cursor
// moves and the saved cursor take effect; CR, LF, BS, TAB move the cursor,
// LF on the last text row scrolls the text rows (all 25, or rows 1-23 while
// the status lines hold 24 and 25); NUL is ignored and BEL is handed to the
// owner; every other byte is shown as its code page 437 glyph. Nothing is
// ever passed through to a real terminal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "screen/AnsiColors.h"
#include "screen/AnsiParser.h"
#include "screen/ScreenBuffer.h"

namespace torvex {

class AnsiInterpreter {
 public:
  struct Options {
    /// False (the PC): a glyph in column 80 moves the cursor to the next
    /// row at once, scrolling on row 25. True (a VT-style terminal): the
    /// cursor waits on column 80 and the next glyph wraps first. Used to
    /// replay what the renderer sends a terminal.
    bool DeferredWrap = false;
  };

  explicit AnsiInterpreter(ScreenBuffer& Screen) : AnsiInterpreter(Screen, Options{}) {}
  AnsiInterpreter(ScreenBuffer& Screen, Options O) : S(Screen), Opt(O) {}

  void Feed(std::string_view Bytes);
  void Feed(std::uint8_t Byte);

  /// Bytes that a clear of every row they can reach follows at once: only
  /// what outlives the clear is taken from them (the colour state, the
  /// bells rung); the cells and the cursor are left as they are. False, and
  /// nothing taken, when they save the cursor, end inside a sequence or hold
  /// a colour code of more parameters than the parser keeps: the bytes must
  /// then be fed.
  bool PassOver(std::string_view Bytes);

  /// Called for every BEL byte.
  std::function<void()> OnBell;

  /// What the stream carries past any point of it besides the cells: the
  /// cursor, the saved cursor and the colour state (packed as the colour
  /// codes change it).
  struct Resume {
    int X = 1, Y = 1, SavedX = 1, SavedY = 1;
    std::uint16_t Sgr = 7;
  };
  Resume State() const { return {S.CursorX, S.CursorY, SavedX, SavedY, Sgr}; }
  /// Takes up the stream at a point whose state is R (the cells left as
  /// they are), as if the bytes up to it had been fed.
  void SetState(const Resume& R);
  /// True in the middle of a sequence.
  bool InSequence() const { return Parser.InSequence(); }

  /// The colour state after Bytes, fed from a point outside a sequence
  /// whose colour state was Sgr, found from the colour codes alone (from the
  /// last one that sets every bit, read from the end). False, and Sgr as it
  /// was, when a colour code has more parameters than the parser keeps.
  static bool FoldColors(std::uint16_t& Sgr, std::string_view Bytes);
  /// How many times Bytes, fed from a point outside a sequence, ring the bell.
  static std::size_t BellsIn(std::string_view Bytes);
  /// True when Bytes, fed from a point outside a sequence, end outside one.
  static bool EndsOutsideSequence(std::string_view Bytes);

  /// Shows Ch's glyph at the cursor as a printable byte would be shown,
  /// even for the bytes that are controls in the stream.
  void PutGlyph(std::uint8_t Ch) { ClampCursor(); Glyphs(&Ch, 1); }

  /// The attribute text is written in, from the last colour code.
  std::uint8_t Attr() const { return Current; }
  /// The cursor was moved from outside (GotoXY): forget a pending wrap.
  void CursorMoved() { PendingWrap = false; }

  /// The stream's rows are 1 to Rows (1-25): the cursor stays within them
  /// and a line feed on row Rows scrolls them alone, so that rows below
  /// (the status lines) keep what is written there directly.
  void SetTextRows(int Rows);
  int TextRows() const { return Bottom; }

 private:
  void Apply(AnsiEvent E, std::uint8_t Byte);
  /// The glyphs from P (a glyph) up to the next special byte or End; where Feed goes on.
  [[gnu::always_inline]] inline const std::uint8_t* GlyphRun(const std::uint8_t* P, const std::uint8_t* End);
  /// At an ESC: a sequence of digits and ';' standing whole before End,
  /// applied; the byte after it, or null to step the bytes instead.
  [[gnu::always_inline]] inline const std::uint8_t* WholeSequence(const std::uint8_t* P, const std::uint8_t* End);
  void Sequence(const AnsiAction& A);
  /// N glyphs at the cursor in the current colour, wrapping (and scrolling) at column 80.
  void Glyphs(const std::uint8_t* Ch, std::size_t N);
  void Control(std::uint8_t Ch);
  void LineFeed();
  void ClampCursor();
  void ClearCells(int From, int To);  // cell indexes, inclusive

  // One procedure per final byte of a CSI sequence.
  void CursorUp(const AnsiAction& A);
  void CursorDown(const AnsiAction& A);
  void CursorForward(const AnsiAction& A);
  void CursorBack(const AnsiAction& A);
  void CursorPosition(const AnsiAction& A);
  void EraseDisplay(const AnsiAction& A);
  void EraseLine(const AnsiAction& A);
  void SelectGraphics(const AnsiAction& A);
  void SaveCursor(const AnsiAction& A);
  void RestoreCursor(const AnsiAction& A);

  using Handler = void (AnsiInterpreter::*)(const AnsiAction&);
  static Handler HandlerFor(std::uint8_t Final);

  ScreenBuffer& S;
  Options Opt;
  AnsiParser Parser;
  bool PendingWrap = false;

  // SGR state in PC numbering, packed (SgrBits in the .cpp): foreground
  // and background colour 0-7, bold, bright foreground, blink, reverse and
  // conceal. A colour code's parameters change it through a table.
  std::uint8_t MakeAttr() const;
  std::uint16_t Sgr = 7;
  std::uint8_t Current = 0x07;  // MakeAttr() of the state above, kept at every colour code
  int SavedX = 1, SavedY = 1;
  int Bottom = ScreenRows;  // the last row of the stream's text area
};

/// Follows the local console stream as AnsiInterpreter::Feed (on the PC,
/// without the deferred wrap) would take it, without a cell: the cursor,
/// the saved cursor, and the places where the stream scrolls the whole text
/// area or wipes it. From the TextRows-th last scroll on (every row the
/// text area had then has left it at the top by the end), or from a clear
/// of the whole text area (ESC [2J), the bytes alone decide every cell of
/// it: what comes before need never be drawn. Much cheaper than drawing: a
/// colour code is only looked through for its end.
class AnsiTracker {
 public:
  /// A byte of the stream (counted from its start) and the cursors just
  /// before it.
  struct Point {
    std::size_t At = 0;
    int X = 1, Y = 1, SavedX = 1, SavedY = 1;
  };

  /// The stream begins outside a sequence with this cursor and saved
  /// cursor, its text area rows 1 to Rows.
  void Start(int X, int Y, int SavedX, int SavedY, int Rows);
  /// Follows the stream's bytes B[From, To); B[0] is its first byte (after
  /// any dropped ones). B[To] must be readable (a string's closing NUL).
  void Follow(const std::uint8_t* B, std::size_t From, std::size_t To);
  /// The latest point from which the bytes alone decide every cell of the
  /// text area; false when the stream so far has none.
  bool Cut(Point& P) const;
  /// The stream's first N bytes are dropped: B[0] is what was B[N].
  void Drop(std::size_t N) { Dropped += N; }

  bool InSequence() const { return Parser.InSequence(); }
  int X = 1, Y = 1, SavedX = 1, SavedY = 1;

 private:
  void Glyphs(std::size_t At, std::size_t N);
  void LineFeed(std::size_t At, int XBefore);
  void Control(std::uint8_t C, std::size_t At);
  /// A sequence the parser ended (not a plain one standing whole).
  void Cursor(const AnsiAction& A);
  void CursorCode(const std::uint8_t* B, const std::uint8_t* P, const std::uint8_t* Q);

  AnsiParser Parser;
  int Bottom = ScreenRows;
  std::size_t Dropped = 0;  // bytes before B[0]; points count from the stream's start
  std::array<Point, ScreenRows> Scrolls{};  // the last Bottom scrolls, a ring
  std::size_t ScrollCount = 0;              // scrolls so far
  Point Wipe;
  bool Wiped = false;
};

}  // namespace torvex
