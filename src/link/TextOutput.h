// Text to the caller and the local screen, with colour as ANSI codes.
// Colours come first (background, foreground, blink), the text last.
//
// Every byte for the caller goes through SendChar; the local screen is the
// local console stream (Os.Screen->Write), whose ANSI interpreter turns the
// same codes into colour there. The current colour (CurBack, CurFore,
// CurBlink) lets a run of text in one colour send its code once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screen/AnsiColors.h"

namespace torvex {

/// Text and CR LF to the caller and the local screen, then KeepAboveStatus
/// while the status lines are on. Nothing while output is aborted.
void DoorWriteLine(std::uint8_t Back, std::uint8_t Fore, std::uint8_t Blink, std::string_view Text);
/// Text without a line end.
void DoorWrite(std::uint8_t Back, std::uint8_t Fore, std::uint8_t Blink, std::string_view Text);
/// Text and CR LF to the local screen only; the caller gets the colour codes
/// (in graphics mode) but no text. The current colour is not changed.
void LocalWriteLine(std::uint8_t Back, std::uint8_t Fore, std::uint8_t Blink, std::string_view Text);
void LocalWrite(std::uint8_t Back, std::uint8_t Fore, std::uint8_t Blink, std::string_view Text);
/// The colour code to the caller and the local console, in graphics mode
/// only; the current colour is not changed.
void SetColor(std::uint8_t Back, std::uint8_t Fore, std::uint8_t Blink);
/// Clears the caller's screen and the local text area (rows 1-23 while the
/// status lines are on).
void ClearScreen();
/// Switches iCE colours (the blink bit as a bright background) on or off
/// for the caller's terminal (ESC [?33h, ESC [?33l) and the local screen,
/// in graphics mode; nothing when it is already so.
void SetIceColors(bool On);
/// ESC [row;col H in the current colour, in graphics mode, for Row <= 25 and Col <= 80.
void CursorTo(int Row, int Col);
/// CR LF to the caller and (snooping or local) the local screen.
void NewLine();

/// Whether WriteOut ends the line.
enum class LineMode {
  CrLf,    ///< the text, then CR LF
  NoCrLf,  ///< the text only
};

/// The common body of DoorWriteLine and DoorWrite: LineMode::CrLf appends
/// the line end, cut to 255 characters with the text.
void WriteOut(std::string_view Text, LineMode Mode, std::uint8_t Back, std::uint8_t Fore, std::uint8_t Blink);

/// ESC [ ... m for the colour: the bytes SetColor sends.
std::string ColorCode(std::uint8_t Back, std::uint8_t Fore, std::uint8_t Blink);

/// One character of the caller's output: to the caller (remote) and to the
/// local console (local mode, or snooping and not BEL).
void EmitChar(char Ch);
/// EmitChar for every byte of Bytes, the caller's bytes as one block.
void EmitBlock(std::string_view Bytes);
/// The caller's bytes on the local console as EmitChar shows them while
/// snooping: everything but BEL.
void LocalEcho(std::string_view Bytes);
/// The current-colour rule of every line writer: a colour that differs from
/// the current one becomes current, with a clock tick and its colour code.
void UseColor(std::uint8_t Back, std::uint8_t Fore, std::uint8_t Blink);

/// Bytes to the local console stream only (nothing when there is no local screen).
void LocalConsole(std::string_view Bytes);

/// The abort-key check run after each character of WriteOut while
/// AbortKeysOn: true when a key of AbortKeys has just stopped the output.
bool AbortKeyCheck();

}  // namespace torvex
