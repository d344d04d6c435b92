#include "screen/AnsiInterpreter.h"

#include <algorithm>

namespace torvex {

void AnsiInterpreter::Feed(std::string_view Bytes) {
  // The cursor may have been set from outside since the last call; the
  // driver's own moves keep it on the screen.
  ClampCursor();
  const auto* P = reinterpret_cast<const std::uint8_t*>(Bytes.data());
  const auto* End = P + Bytes.size();
  while (P < End) {
    if (!Parser.InSequence()) {
      if (!IsAnsiSpecial(*P)) {
        // A run of glyphs goes into the cells in one step.
        const auto* Q = P + 1;
        while (Q < End && !IsAnsiSpecial(*Q)) ++Q;
        const std::size_t N = static_cast<std::size_t>(Q - P);
        if (!PendingWrap && static_cast<std::size_t>(S.CursorX) + N <= ScreenColumns) {
          // The common case: the run ends before column 80.
          Cell* To = &S.At(S.CursorX, S.CursorY);
          for (std::size_t I = 0; I < N; ++I) To[I] = Cell{P[I], Current};
          S.CursorX += static_cast<int>(N);
        } else {
          Glyphs(P, N);
        }
        P = Q;
        continue;
      }
      if (*P == 27 && End - P >= 3 && P[1] == '[') {
        // A whole sequence in the block is parsed in one pass.
        if (const auto* Q = Parser.ParseCsi(P + 2, End)) {
          Sequence(Parser.Sequence());
          P = Q;
          continue;
        }
      }
    }
    Apply(Parser.Step(*P), *P);
    ++P;
  }
}

void AnsiInterpreter::Feed(std::uint8_t Byte) {
  ClampCursor();
  Apply(Parser.Step(Byte), Byte);
}

std::uint8_t AnsiInterpreter::MakeAttr() const {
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

void AnsiInterpreter::Apply(AnsiEvent E, std::uint8_t Byte) {
  switch (E) {
    case AnsiEvent::None: return;
    case AnsiEvent::Print: Glyphs(&Byte, 1); return;
    case AnsiEvent::Control:
      Control(Byte);
      if (Byte == 7) ClampCursor();  // the bell's owner may have moved it
      return;
    case AnsiEvent::Csi: Sequence(Parser.Sequence()); return;
  }
}

void AnsiInterpreter::Sequence(const AnsiAction& A) {
  // Private modes (ESC[?7h) and sequences with intermediates mean nothing
  // to the PC driver: swallowed.
  if (A.Private || A.Intermediate) return;
  // The code art is mostly made of, without the table.
  if (A.Final == 'm') {
    PendingWrap = false;
    SelectGraphics(A);
    return;
  }
  if (Handler H = HandlerFor(A.Final)) {
    PendingWrap = false;
    (this->*H)(A);
  }
}

void AnsiInterpreter::Glyphs(const std::uint8_t* Ch, std::size_t N) {
  const std::uint8_t A = Attr();
  while (N > 0) {
    if (PendingWrap) {
      PendingWrap = false;
      S.CursorX = 1;
      LineFeed();
    }
    const std::size_t Room = static_cast<std::size_t>(ScreenColumns - S.CursorX + 1);
    const std::size_t Take = std::min(N, Room);
    Cell* To = &S.At(S.CursorX, S.CursorY);
    for (std::size_t I = 0; I < Take; ++I) To[I] = Cell{Ch[I], A};
    Ch += Take;
    N -= Take;
    if (Take < Room) {
      S.CursorX += static_cast<int>(Take);
    } else if (Opt.DeferredWrap) {
      PendingWrap = true;  // the cursor waits on column 80
    } else {
      S.CursorX = 1;
      LineFeed();
    }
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
    switch (P) {
      case 0:
        Fore = 7; Back = 0;
        Bold = BrightFore = Blink = Reverse = Conceal = false;
        break;
      case 1: Bold = true; break;
      case 5:
      case 6: Blink = true; break;
      case 7: Reverse = true; break;
      case 8: Conceal = true; break;
      case 22: Bold = false; break;
      case 25: Blink = false; break;
      case 27: Reverse = false; break;
      case 28: Conceal = false; break;
      case 30: case 31: case 32: case 33: case 34: case 35: case 36: case 37:
        Fore = AnsiColorMap[P - 30]; BrightFore = false;
        break;
      case 39: Fore = 7; BrightFore = false; break;
      case 40: case 41: case 42: case 43: case 44: case 45: case 46: case 47:
        Back = AnsiColorMap[P - 40];
        break;
      case 49: Back = 0; break;
      case 90: case 91: case 92: case 93: case 94: case 95: case 96: case 97:
        // The bright foregrounds of later terminals: the PC's 8-15.
        Fore = AnsiColorMap[P - 90]; BrightFore = true;
        break;
      default: break;
    }
  }
  Current = MakeAttr();
}

void AnsiInterpreter::SaveCursor(const AnsiAction&) { SavedX = S.CursorX; SavedY = S.CursorY; }
void AnsiInterpreter::RestoreCursor(const AnsiAction&) {
  S.CursorX = SavedX;
  S.CursorY = std::min(SavedY, Bottom);
}

}  // namespace torvex
