// The cursor of the local console stream followed without drawing it: a
// headless screen that holds back what it has not shown learns from it
// which bytes a later stretch of the stream makes needless.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "screen/AnsiParser.h"
#include "screen/ScreenBuffer.h"

namespace torvex {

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
  /// A sequence's move of the cursor; B[Esc] is its ESC, or Esc is npos
  /// when that is not known (a sequence the parser ended: it may have
  /// begun in bytes followed before).
  [[gnu::always_inline]] inline void Cursor(const AnsiAction& A, std::size_t Esc);
  /// A sequence the parser has under way followed from P (B[0] the first
  /// byte) byte by byte, as Feed takes it; where Follow goes on. Apart
  /// from Follow's loop, which it would crowd.
  [[gnu::noinline]] const std::uint8_t* InParser(const std::uint8_t* B, const std::uint8_t* P, const std::uint8_t* End);

  AnsiParser Parser;
  int Bottom = ScreenRows;
  std::size_t Dropped = 0;  // bytes before B[0]; points count from the stream's start
  std::array<Point, ScreenRows> Scrolls{};  // the last Bottom scrolls, a ring
  std::size_t ScrollCount = 0;              // scrolls so far
  Point Wipe;
  bool Wiped = false;
};

}  // namespace torvex
