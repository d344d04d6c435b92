// The sysop's text screen: 80 columns by 25 rows of character and attribute
// cells, as the PC's text-mode memory held them, and the cursor. The local
// console stream, the direct screen writes and the renderer all meet here.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace torvex {

inline constexpr int ScreenColumns = 80;
inline constexpr int ScreenRows = 25;
inline constexpr int ScreenCells = ScreenColumns * ScreenRows;

/// One cell of text-mode memory: the code page 437 character, then its
/// attribute (foreground bits 0-3, background bits 4-6, blink bit 7).
struct Cell {
  std::uint8_t Ch = ' ';
  std::uint8_t Attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};
static_assert(sizeof(Cell) == 2, "cells are compared and sent as their bytes");

class ScreenBuffer {
 public:
  /// Cells row after row: column C, row R (from 1) is index (R-1)*80 + C-1.
  std::span<Cell, ScreenCells> Cells() { return std::span<Cell, ScreenCells>(Store.data() + Top, ScreenCells); }
  std::span<const Cell, ScreenCells> Cells() const {
    return std::span<const Cell, ScreenCells>(Store.data() + Top, ScreenCells);
  }
  /// Cursor column 1..80 and row 1..25.
  int CursorX = 1;
  int CursorY = 1;
  /// iCE colours: every cell's blink bit shows as a bright background (the
  /// background's colour 8-15) instead of blinking, for art drawn that way.
  /// A property of the whole display, as on a BBS terminal: switching it
  /// changes how the cells already there look, not the cells.
  bool IceColors = false;

  /// The cell at column C, row R; both must be on the screen.
  Cell& At(int C, int R) { return Store[Top + Index(C, R)]; }
  const Cell& At(int C, int R) const { return Store[Top + Index(C, R)]; }

  /// Every cell a space in Attr; the cursor stays.
  void Fill(std::uint8_t Attr) { std::ranges::fill(Cells(), Cell{' ', Attr}); }

  /// Rows 1 to Bottom move up one row and row Bottom becomes Blank; the
  /// rows below Bottom stay as they are. The screen is a window into twice
  /// its size that slides down a row, so a scroll moves only the rows below
  /// Bottom; once in every 25 scrolls the window goes back to the start.
  void ScrollUp(int Bottom, Cell Blank) {
    Bottom = std::clamp(Bottom, 1, ScreenRows);
    const std::size_t Text = static_cast<std::size_t>(Bottom) * ScreenColumns;
    Cell* Old = Store.data() + Top;
    if (Top + ScreenCells + ScreenColumns <= Store.size()) {
      // Row R is now where row R+1 was; the rows below Bottom follow the window.
      std::copy_backward(Old + Text, Old + ScreenCells, Old + ScreenCells + ScreenColumns);
      Top += ScreenColumns;
    } else {
      std::copy(Old + ScreenColumns, Old + Text, Store.data());
      std::copy(Old + Text, Old + ScreenCells, Store.data() + Text);
      Top = 0;
    }
    Cell* Row = Store.data() + Top + Text - ScreenColumns;
    std::fill(Row, Row + ScreenColumns, Blank);
  }

  friend bool operator==(const ScreenBuffer& A, const ScreenBuffer& B) {
    return A.CursorX == B.CursorX && A.CursorY == B.CursorY && A.IceColors == B.IceColors &&
           std::memcmp(A.Cells().data(), B.Cells().data(), A.Cells().size_bytes()) == 0;
  }

 private:
  static std::size_t Index(int C, int R) {
    return static_cast<std::size_t>(R - 1) * ScreenColumns + static_cast<std::size_t>(C - 1);
  }
  std::array<Cell, 2 * ScreenCells> Store{};
  std::size_t Top = 0;  // where row 1 starts in Store
};

}  // namespace torvex
