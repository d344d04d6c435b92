#include "screen/AnsiInterpreter.h"

#include <algorithm>

namespace torvex {

void AnsiInterpreter::Feed(std::string_view Bytes) {
  for (char C : Bytes) Feed(static_cast<std::uint8_t>(C));
}

void AnsiInterpreter::Feed(std::uint8_t Byte) {
  ClampCursor();
  Apply(Parser.Step(Byte));
}

std::uint8_t AnsiInterpreter::Attr() const {
  std::uint8_t F = Fore, B = Back;
  if (Reverse) std::swap(F, B);
  if (Bold || BrightFore) F = static_cast<std::uint8_t>(F | 8);
  if (Conceal) F = B;
  return static_cast<std::uint8_t>(F | (B << 4) | (Blink ? 0x80 : 0));
}

void AnsiInterpreter::SetTextRows(int Rows) { Bottom = std::clamp(Rows, 1, ScreenRows); }

void AnsiInterpreter::ClampCursor() {
  S.CursorX = std::clamp(S.CursorX, 1, ScreenColumns);
  S.CursorY = std::clamp(S.CursorY, 1, Bottom);
}

void AnsiInterpreter::Apply(const AnsiAction& A) {
  switch (A.What) {
    case AnsiAction::None: return;
    case AnsiAction::Print: Glyph(A.Byte); return;
    case AnsiAction::Control: Control(A.Byte); return;
    case AnsiAction::Csi:
      // Private modes (ESC[?7h) and sequences with intermediates mean
      // nothing to the PC driver: swallowed.
      if (A.Private || A.Intermediate) return;
      if (Handler H = HandlerFor(A.Final)) {
        PendingWrap = false;
        (this->*H)(A);
      }
      return;
  }
}

void AnsiInterpreter::Glyph(std::uint8_t Ch) {
  if (PendingWrap) {
    PendingWrap = false;
    S.CursorX = 1;
    LineFeed();
  }
  S.At(S.CursorX, S.CursorY) = Cell{Ch, Attr()};
  if (S.CursorX < ScreenColumns) {
    ++S.CursorX;
  } else if (Opt.DeferredWrap) {
    PendingWrap = true;
  } else {
    S.CursorX = 1;
    LineFeed();
  }
}

void AnsiInterpreter::Control(std::uint8_t Ch) {
  switch (Ch) {
    case 13: PendingWrap = false; S.CursorX = 1; break;
    case 10: PendingWrap = false; LineFeed(); break;
    case 8: PendingWrap = false; if (S.CursorX > 1) --S.CursorX; break;
    case 9: PendingWrap = false; S.CursorX = std::min(ScreenColumns, ((S.CursorX - 1) / 8 + 1) * 8 + 1); break;
    case 7: if (OnBell) OnBell(); break;
    default: break;  // NUL
  }
}

void AnsiInterpreter::LineFeed() {
  if (S.CursorY < Bottom) {
    ++S.CursorY;
    return;
  }
  const auto End = S.Cells.begin() + Bottom * ScreenColumns;
  std::copy(S.Cells.begin() + ScreenColumns, End, S.Cells.begin());
  std::fill(End - ScreenColumns, End, Cell{' ', Attr()});
}

void AnsiInterpreter::ClearCells(int From, int To) {
  From = std::max(From, 0);
  To = std::min(To, ScreenCells - 1);
  for (int I = From; I <= To; ++I) S.Cells[static_cast<std::size_t>(I)] = Cell{' ', Attr()};
}

AnsiInterpreter::Handler AnsiInterpreter::HandlerFor(std::uint8_t Final) {
  switch (Final) {
    case 'A': return &AnsiInterpreter::CursorUp;
    case 'B': return &AnsiInterpreter::CursorDown;
    case 'C': return &AnsiInterpreter::CursorForward;
    case 'D': return &AnsiInterpreter::CursorBack;
    case 'H':
    case 'f': return &AnsiInterpreter::CursorPosition;
    case 'J': return &AnsiInterpreter::EraseDisplay;
    case 'K': return &AnsiInterpreter::EraseLine;
    case 'm': return &AnsiInterpreter::SelectGraphics;
    case 's': return &AnsiInterpreter::SaveCursor;
    case 'u': return &AnsiInterpreter::RestoreCursor;
    default: return nullptr;
  }
}

void AnsiInterpreter::CursorUp(const AnsiAction& A) { S.CursorY = std::max(1, S.CursorY - A.Count(0)); }
void AnsiInterpreter::CursorDown(const AnsiAction& A) { S.CursorY = std::min(Bottom, S.CursorY + A.Count(0)); }
void AnsiInterpreter::CursorForward(const AnsiAction& A) { S.CursorX = std::min(ScreenColumns, S.CursorX + A.Count(0)); }
void AnsiInterpreter::CursorBack(const AnsiAction& A) { S.CursorX = std::max(1, S.CursorX - A.Count(0)); }

void AnsiInterpreter::CursorPosition(const AnsiAction& A) {
  S.CursorY = std::min(Bottom, A.Count(0));
  S.CursorX = std::min(ScreenColumns, A.Count(1));
}

void AnsiInterpreter::EraseDisplay(const AnsiAction& A) {
  const int Here = (S.CursorY - 1) * ScreenColumns + (S.CursorX - 1);
  const int Last = Bottom * ScreenColumns - 1;  // the text area's last cell
  switch (A.Value(0)) {
    case 0: ClearCells(Here, Last); break;
    case 1: ClearCells(0, Here); break;
    case 2: ClearCells(0, Last); S.CursorX = S.CursorY = 1; break;
    default: break;
  }
}

void AnsiInterpreter::EraseLine(const AnsiAction& A) {
  const int Start = (S.CursorY - 1) * ScreenColumns;
  const int Here = Start + (S.CursorX - 1);
  switch (A.Value(0)) {
    case 0: ClearCells(Here, Start + ScreenColumns - 1); break;
    case 1: ClearCells(Start, Here); break;
    case 2: ClearCells(Start, Start + ScreenColumns - 1); break;
    default: break;
  }
}

void AnsiInterpreter::SelectGraphics(const AnsiAction& A) {
  const int N = std::max(A.ParamCount, 1);
  for (int I = 0; I < N; ++I) {
    const int P = A.Value(I);
    if (P == 0) {
      Fore = 7; Back = 0;
      Bold = BrightFore = Blink = Reverse = Conceal = false;
    } else if (P == 1) {
      Bold = true;
    } else if (P == 5 || P == 6) {
      Blink = true;
    } else if (P == 7) {
      Reverse = true;
    } else if (P == 8) {
      Conceal = true;
    } else if (P == 22) {
      Bold = false;
    } else if (P == 25) {
      Blink = false;
    } else if (P == 27) {
      Reverse = false;
    } else if (P == 28) {
      Conceal = false;
    } else if (P >= 30 && P <= 37) {
      Fore = AnsiColorMap[P - 30]; BrightFore = false;
    } else if (P == 39) {
      Fore = 7; BrightFore = false;
    } else if (P >= 40 && P <= 47) {
      Back = AnsiColorMap[P - 40];
    } else if (P == 49) {
      Back = 0;
    } else if (P >= 90 && P <= 97) {
      // The bright foregrounds of later terminals: the PC's 8-15.
      Fore = AnsiColorMap[P - 90]; BrightFore = true;
    }
  }
}

void AnsiInterpreter::SaveCursor(const AnsiAction&) { SavedX = S.CursorX; SavedY = S.CursorY; }
void AnsiInterpreter::RestoreCursor(const AnsiAction&) {
  S.CursorX = SavedX;
  S.CursorY = std::min(SavedY, Bottom);
}

}  // namespace torvex
