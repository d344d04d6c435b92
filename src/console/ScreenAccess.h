// Direct access to the sysop's screen buffer: texts and attributes written
// straight into the cells, framed boxes and windows, copies and scrolls of
// rectangles, and the numbered failures of these operations. Nothing here
// moves the cursor or reaches the caller.
//
// Coordinates count from 1 (columns 1-80, rows 1-25). A text that runs past
// column 80 continues in the first cells of the next row, as it did in
// text-mode memory; cells that would fall outside the 2000 of the screen
// are not written (text-mode memory ended there too, our buffer must not be
// overrun).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screen/ScreenBuffer.h"
#include "kit/Text.h"

namespace torvex {

/// A place in the screen buffer: the index of a cell, (Row-1)*80 + Col-1.
using ScreenAddress = int;

/// The address of column Col, row Row; not checked, as in text-mode memory.
inline ScreenAddress ScreenOffset(int Col, int Row) { return (Row - 1) * ScreenColumns + (Col - 1); }

/// Chooses the screen buffer. Linux has no adapter: always the colour
/// buffer, never a retrace wait.
void DetectVideo();
/// True: the buffer behaves like an EGA or VGA (no snow).
bool IsEgaOrVga();
/// No DesqView on Linux: UnderDesqView stays false, the buffer stays.
void DetectDesqView();

void WriteAt(std::uint8_t Col, std::uint8_t Row, std::uint8_t Attr, std::string_view Text);
void WriteCharsAt(std::uint8_t Col, std::uint8_t Row, std::string_view Text);
void SetAttrAt(std::uint8_t Col, std::uint8_t Row, std::uint8_t Attr, std::uint16_t Count);
/// Count cells from the screen at Source into Dest (Count cells long).
void MoveFromScreen(ScreenAddress Source, Cell* Dest, std::uint16_t Count);
/// Count cells from Source into the screen at Dest.
void MoveToScreen(const Cell* Source, ScreenAddress Dest, std::uint16_t Count);

/// Fore OR Back*16, kept to 8 bits.
std::uint8_t MakeAttr(std::uint8_t Fore, std::uint8_t Back);
/// Count copies of Ch (0 gives ""); a Count above 80 gives a single Ch.
Text<80> FillString(std::uint8_t Count, char Ch);

/// Frame on the rectangle's edge: style 0 spaces, 1 single, 2 double,
/// 3 double vertical, 4 double horizontal; any other value is the frame character.
void DrawBox(std::uint16_t X1, std::uint16_t Y1, std::uint16_t X2, std::uint16_t Y2,
             std::uint16_t Fore, std::uint16_t Back, std::uint16_t Style);
/// The rectangle filled with spaces (X2 limited to 80).
void FillBox(std::uint16_t X1, std::uint16_t Y1, std::uint16_t X2, std::uint16_t Y2,
             std::uint16_t Fore, std::uint16_t Back);
/// Frame plus cleared inside.
void DrawWindow(std::uint16_t X1, std::uint16_t Y1, std::uint16_t X2, std::uint16_t Y2,
                std::uint16_t Fore, std::uint16_t Back, std::uint16_t Style);
/// A window that grows out of its centre to the rectangle.
void ExplodeWindow(std::uint16_t X1, std::uint16_t Y1, std::uint16_t X2, std::uint16_t Y2,
                   std::uint16_t Fore, std::uint16_t Back, std::uint16_t Style);
/// Copies the rectangle so that its top-left cell lands on (DestX, DestY);
/// source and destination may overlap. ScreenError is 0 after it, or 9.
void CopyBlock(int X1, int Y1, int X2, int Y2, int DestX, int DestY);
/// Direction 0 up, 1 down, 2 left, 3 right, by one row or column; the freed
/// row or column gets spaces and keeps its attributes. Other directions: nothing.
void ScrollRegion(std::uint8_t Direction, std::uint8_t X1, std::uint8_t Y1, std::uint8_t X2, std::uint8_t Y2);

/// The message of a screen error code ("?) -- Utterly confused" for unknown ones).
std::string ScreenErrorText(std::uint8_t Code);
/// Records Code in ScreenError; with ScreenErrorReport on, shows it on the
/// local console, waits 5 seconds and ends the program with exit code 0.
void ReportScreenError(std::uint8_t Code);

}  // namespace torvex
