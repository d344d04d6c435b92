// The sysop's text screen: 80 columns by 25 rows of character and attribute
// cells, as the PC's text-mode memory held them, and the cursor. The local
// console stream, the direct screen writes and the renderer all meet here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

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

class ScreenBuffer {
 public:
  /// Cells row after row: column C, row R (from 1) is index (R-1)*80 + C-1.
  std::array<Cell, ScreenCells> Cells{};
  /// Cursor column 1..80 and row 1..25.
  int CursorX = 1;
  int CursorY = 1;

  /// The cell at column C, row R; both must be on the screen.
  Cell& At(int C, int R) { return Cells[Index(C, R)]; }
  const Cell& At(int C, int R) const { return Cells[Index(C, R)]; }

  /// Every cell a space in Attr; the cursor stays.
  void Fill(std::uint8_t Attr) { Cells.fill(Cell{' ', Attr}); }

  friend bool operator==(const ScreenBuffer&, const ScreenBuffer&) = default;

 private:
  static std::size_t Index(int C, int R) {
    return static_cast<std::size_t>(R - 1) * ScreenColumns + static_cast<std::size_t>(C - 1);
  }
};

}  // namespace torvex
