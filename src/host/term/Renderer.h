// Paints the screen buffer onto a terminal: the bytes that bring what the
// terminal shows to what the buffer holds. Pure: it returns the bytes and
// writes nothing; only changed cells are repainted.
#pragma once

#include <string>

#include "screen/ScreenBuffer.h"

namespace torvex::host {

/// What the terminal is believed to show.
struct FrameState {
  ScreenBuffer Shown;
  /// False: nothing is known (a fresh screen), every cell is painted.
  bool Known = false;
  /// The attribute the terminal's SGR state stands for; -1 unknown.
  int Attr = -1;
  /// The terminal's cursor; -1 unknown (after a glyph in column 80 the
  /// terminal may be waiting to wrap), then it is moved absolutely.
  int CursorX = -1, CursorY = -1;
};

struct RenderOptions {
  /// The terminal has no bright colours of its own (8 in terminfo): bold
  /// stands for the bright foregrounds 8-15, as on the Linux console.
  bool BrightByBold = false;
  /// The terminal's size. A terminal smaller than 80 x 25 shows the part
  /// of the screen that fits, from the top left: nothing is painted past
  /// its edges, where a glyph would wrap onto the next row or scroll.
  int Columns = ScreenColumns, Rows = ScreenRows;
  /// The screen's row shown on the terminal's top row. On a terminal of
  /// fewer than 25 rows the bottom of the screen can be kept in view (the
  /// status lines) by giving up rows at the top: 26 minus its rows.
  int FirstRow = 1;
};

/// The bytes that make the terminal show Current, cursor included;
/// Previous becomes the state the terminal is then in. Nothing when
/// Current is what the terminal already shows.
std::string RenderDiff(FrameState& Previous, const ScreenBuffer& Current, const RenderOptions& Options = {});

/// The SGR sequence for a PC attribute. With IceColors the blink bit is a
/// bright background (SGR 100-107; the plain one on a terminal of eight
/// colours, which has no bright backgrounds) instead of blinking.
std::string SgrFor(std::uint8_t Attr, const RenderOptions& Options = {}, bool IceColors = false);

}  // namespace torvex::host
