#include "link/TextOutput.h"

#include "console/StatusLines.h"
#include "kit/KitState.h"
#include "kit/Services.h"
#include "kit/Text.h"
#include "link/FossilPort.h"
#include "link/KeyInput.h"

namespace torvex {

namespace {

constexpr char Esc = 27;
constexpr char Bel = 7;

bool Remote() { return !DoorSession.LocalMode; }

// The colour model has foregrounds 0-15 and backgrounds 0-7; a number
// outside it keeps its low three bits instead of reading past the table.
char ColorDigit(std::uint8_t Color) { return static_cast<char>('0' + AnsiColorMap[Color & 7]); }

std::string WithLineEnd(std::string_view Text) {
  std::string Line(Text);
  Line += "\r\n";
  return Cut255(std::move(Line));
}

char UpCase(char C) { return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 'a' + 'A') : C; }

}  // namespace

void LocalConsole(std::string_view Bytes) {
  if (!Os.Screen) return;
  // While the status lines are on, no byte of the stream (a long picture's
  // scrolling, a cursor code for row 25) reaches rows 24 and 25.
  Os.Screen->SetTextRows(StatusLineOn ? 23 : 25);
  Os.Screen->Write(Bytes);
}

std::string ColorCode(std::uint8_t Back, std::uint8_t Fore, std::uint8_t Blink) {
  char Bold = '0';
  if (Fore > 7) {
    Bold = '1';
    Fore = static_cast<std::uint8_t>(Fore - 8);
  }
  std::string Code = {Esc, '['};
  if (Blink == 1) {
    Code += Bold;
    Code += ";5";
  } else {
    Code += "0;";
    Code += Bold;
  }
  Code += ";3";
  Code += ColorDigit(Fore);
  Code += ";4";
  Code += ColorDigit(Back);
  Code += 'm';
  return Code;
}

void SetColor(std::uint8_t Back, std::uint8_t Fore, std::uint8_t Blink) {
  if (DoorSession.GraphicsMode != 1) return;
  // The local console gets the code whatever SnoopOn says, so the sysop's
  // colour always follows the caller's.
  const std::string Code = ColorCode(Back, Fore, Blink);
  if (Remote()) SendBlock(Code);
  LocalConsole(Code);
}

void EmitChar(char Ch) {
  if (!Remote()) {
    LocalConsole(std::string_view(&Ch, 1));
    return;
  }
  SendChar(static_cast<std::uint8_t>(Ch));
  // A BEL rings only at the caller.
  if (SnoopOn && Ch != Bel) LocalConsole(std::string_view(&Ch, 1));
}

void EmitBlock(std::string_view Bytes) {
  if (!Remote()) {
    LocalConsole(Bytes);
    return;
  }
  SendBlock(Bytes);
  if (SnoopOn) LocalEcho(Bytes);
}

void LocalEcho(std::string_view Bytes) {
  // A BEL rings only at the caller.
  while (!Bytes.empty()) {
    const std::size_t At = Bytes.find(Bel);
    if (At != 0) LocalConsole(Bytes.substr(0, At));
    if (At == std::string_view::npos) return;
    Bytes.remove_prefix(At + 1);
  }
}

bool AbortKeyCheck() {
  char Key;
  if (Remote() && CharWaiting()) {
    Key = GetKey();
  } else if (Os.Keyboard && Os.Keyboard->KeyPressed()) {
    Key = static_cast<char>(Os.Keyboard->ReadKey());
    if (Key == 0) {
      Key = static_cast<char>(Os.Keyboard->ReadKey());
      ExtendedKey = true;
    }
  } else {
    return false;
  }
  Key = UpCase(Key);
  if (AbortKeys[static_cast<std::uint8_t>(Key)]) {
    OutputAborted = true;
    PendingKey = DropAbortKey ? 0 : Key;
    return true;
  }
  OutputAborted = false;
  PendingKey = 0;
  return false;
}

void UseColor(std::uint8_t Back, std::uint8_t Fore, std::uint8_t Blink) {
  if (Fore == CurFore && Back == CurBack && Blink == CurBlink) return;
  CurBack = Back;
  CurFore = Fore;
  CurBlink = Blink;
  ClockTick();
  SetColor(Back, Fore, Blink);
}

void WriteOut(std::string_view Text, LineMode Mode, std::uint8_t Back, std::uint8_t Fore, std::uint8_t Blink) {
  std::string Line = Mode == LineMode::CrLf ? WithLineEnd(Text) : Cut255(std::string(Text));
  ClockTick();
  UseColor(Back, Fore, Blink);
  if (AbortKeysOn) {
    // A key may stop the text after any character.
    for (char C : Line) {
      EmitChar(C);
      if (AbortKeyCheck()) break;
    }
  } else {
    EmitBlock(Line);
  }
  ClockTick();
}

void DoorWriteLine(std::uint8_t Back, std::uint8_t Fore, std::uint8_t Blink, std::string_view Text) {
  if (AbortKeysOn && OutputAborted) return;
  WriteOut(Text, LineMode::CrLf, Back, Fore, Blink);
  if (StatusLineOn) KeepAboveStatus();
}

void DoorWrite(std::uint8_t Back, std::uint8_t Fore, std::uint8_t Blink, std::string_view Text) {
  if (AbortKeysOn && OutputAborted) return;
  WriteOut(Text, LineMode::NoCrLf, Back, Fore, Blink);
}

namespace {

void LocalText(std::uint8_t Back, std::uint8_t Fore, std::uint8_t Blink, std::string_view Text, bool Line) {
  SetColor(Back, Fore, Blink);
  std::uint8_t SavedBack = CurBack, SavedFore = CurFore, SavedBlink = CurBlink;
  std::string Out = Line ? WithLineEnd(Text) : Cut255(std::string(Text));
  SetColor(Back, Fore, Blink);
  LocalConsole(Out);
  // Caller and local screen back in the current colour.
  SetColor(SavedBack, SavedFore, SavedBlink);
  if (Line && StatusLineOn) KeepAboveStatus();
}

}  // namespace

void LocalWriteLine(std::uint8_t Back, std::uint8_t Fore, std::uint8_t Blink, std::string_view Text) {
  LocalText(Back, Fore, Blink, Text, true);
}

void LocalWrite(std::uint8_t Back, std::uint8_t Fore, std::uint8_t Blink, std::string_view Text) {
  LocalText(Back, Fore, Blink, Text, false);
}

void ClearScreen() {
  if (Os.Screen) Os.Screen->SetClearAttr(0x07);
  if (StatusLineOn) {
    // The local screen is cleared directly (ESC [2J would take its status
    // rows with it). An ANSI caller gets clear and home, which every ANSI
    // terminal obeys; a form feed clears only a BBS terminal's screen, and
    // boards that hand the door's bytes on to an xterm-type terminal pass
    // it through unchanged. A caller without ANSI keeps the form feed.
    if (Remote()) {
      if (DoorSession.GraphicsMode != 0) SendBlock(std::string_view("\x1b[2J\x1b[H"));
      else SendChar(12);
    }
    if (Os.Screen) {
      if (SnoopOn) Os.Screen->ClearRows(1, 23);
      Os.Screen->GotoXY(1, 1);
    }
  } else if (DoorSession.GraphicsMode != 0) {
    // Clear and home, as with the status lines on: a terminal other than a
    // BBS one (an xterm that a board hands the door's bytes on to) leaves
    // its cursor where it was on ESC [2J, and the next picture would be
    // drawn from there. The local driver homes on either.
    DoorWrite(0, 15, 0, std::string{Esc, '[', '2', 'J', Esc, '[', 'H'});
  } else {
    if (Os.Screen) Os.Screen->ClrScr();
    if (Remote()) SendChar(12);
  }
}

void SetIceColors(bool On) {
  if (On == IceColorsOn || DoorSession.GraphicsMode != 1) return;
  IceColorsOn = On;
  // As a colour code: the local screen follows the caller's whatever
  // SnoopOn says.
  if (Remote()) SendBlock(On ? "\x1b[?33h" : "\x1b[?33l");
  if (Os.Screen) Os.Screen->SetIceColors(On);
}

void CursorTo(int Row, int Col) {
  if (Row > 25 || Col > 80 || DoorSession.GraphicsMode != 1) return;
  std::string Code = {Esc, '['};
  Code += std::to_string(Row);
  Code += ';';
  Code += std::to_string(Col);
  Code += 'H';
  DoorWrite(CurBack, CurFore, CurBlink, Code);
}

void NewLine() {
  if (Remote()) {
    SendChar(13);
    SendChar(10);
  }
  if (SnoopOn || !Remote()) {
    LocalConsole("\r\n");
    if (StatusLineOn) KeepAboveStatus();
  }
}

}  // namespace torvex
