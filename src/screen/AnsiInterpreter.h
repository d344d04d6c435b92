// The local ANSI driver: what DOS's ANSI.SYS did to the local console
// stream, applied to our screen buffer. Colour codes (SGR), clears, cursor
// moves and the saved cursor take effect; CR, LF, BS, TAB move the cursor,
// LF on the last text row scrolls the text rows (all 25, or rows 1-23 while
// the status lines hold 24 and 25); NUL is ignored and BEL is handed to the
// owner; every other byte is shown as its code page 437 glyph. Nothing is
// ever passed through to a real terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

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
  /// A sequence the parser has under way (begun in an earlier block, or
  /// one that does not stand whole in this one) fed from P byte by byte;
  /// where Feed goes on.
  const std::uint8_t* InParser(const std::uint8_t* P, const std::uint8_t* End);
  /// The glyphs from P (a glyph) up to the next special byte or End; where Feed goes on.
  [[gnu::always_inline]] inline const std::uint8_t* GlyphRun(const std::uint8_t* P, const std::uint8_t* End);
  /// At an ESC: a plain sequence standing whole before End
  /// (ReadPlainSequence), applied; the byte after it, or null to step the
  /// bytes instead.
  [[gnu::always_inline]] inline const std::uint8_t* WholeSequence(const std::uint8_t* P, const std::uint8_t* End);
  void Sequence(const AnsiAction& A);
  /// A sequence without a private marker or intermediates: its handler's work.
  [[gnu::always_inline]] inline void Perform(const AnsiAction& A);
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
  [[gnu::always_inline]] inline void SelectGraphics(const AnsiAction& A);
  /// The end of colour code A, whose parameters, applied in turn to the
  /// colour state before it, gave Colors.
  [[gnu::always_inline]] inline void ColorCodeEnds(std::uint16_t Colors, const AnsiAction& A);
  void SaveCursor(const AnsiAction& A);
  void RestoreCursor(const AnsiAction& A);

  using Handler = void (AnsiInterpreter::*)(const AnsiAction&);
  static Handler HandlerFor(std::uint8_t Final);

  ScreenBuffer& S;
  Options Opt;
  AnsiParser Parser;
  bool PendingWrap = false;

  // SGR state in PC numbering, packed (SgrBits in AnsiSgr.h): foreground
  // and background colour 0-7, bold, bright foreground, blink, reverse and
  // conceal. A colour code's parameters change it through a table.
  std::uint8_t MakeAttr() const;
  std::uint16_t Sgr = 7;
  std::uint8_t Current = 0x07;  // MakeAttr() of the state above, kept at every colour code
  int SavedX = 1, SavedY = 1;
  int Bottom = ScreenRows;  // the last row of the stream's text area
};

}  // namespace torvex
