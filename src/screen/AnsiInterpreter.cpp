#include "screen/AnsiInterpreter.h"

#include <algorithm>

#include "screen/AnsiPassOver.h"
#include "screen/AnsiSgr.h"

namespace torvex {

namespace {

constexpr int SgrStates = 1 << 11;  // every packed colour state

/// The cell attribute of a colour state: bold brightens the foreground,
/// reverse swaps the colours first, conceal paints the foreground as the background.
constexpr std::uint8_t AttrOf(std::uint16_t Sgr) {
  using namespace SgrBits;
  std::uint8_t F = Sgr & Fore, B = static_cast<std::uint8_t>((Sgr & Back) >> BackShift);
  if (Sgr & Reverse) {
    const std::uint8_t T = F;
    F = B;
    B = T;
  }
  if (Sgr & (Bold | BrightFore)) F = static_cast<std::uint8_t>(F | 8);
  if (Sgr & Conceal) F = B;
  return static_cast<std::uint8_t>(F | (B << 4) | (Sgr & Blink ? 0x80 : 0));
}

constexpr std::array<std::uint8_t, SgrStates> MakeAttrTable() {
  std::array<std::uint8_t, SgrStates> T{};
  for (int S = 0; S < SgrStates; ++S) T[static_cast<std::size_t>(S)] = AttrOf(static_cast<std::uint16_t>(S));
  return T;
}

constexpr std::array<std::uint8_t, SgrStates> AttrTable = MakeAttrTable();

}  // namespace

void AnsiInterpreter::SetState(const Resume& R) {
  S.CursorX = R.X;
  S.CursorY = R.Y;
  SavedX = R.SavedX;
  SavedY = R.SavedY;
  Sgr = R.Sgr;
  Current = MakeAttr();
  PendingWrap = false;
}

bool AnsiInterpreter::PassOver(std::string_view Bytes) {
  // What outlives a clear: the colour state, the saved cursor, the bells
  // rung and whether a sequence is under way (AnsiPassOver.h). A saved
  // cursor would need the cursor: such bytes are drawn.
  if (Parser.InSequence() || !EndsOutsideSequence(Bytes) || SavesCursor(Bytes)) return false;
  std::uint16_t State = Sgr;
  if (!FoldColors(State, Bytes)) return false;
  PendingWrap = false;
  Sgr = State;
  Current = MakeAttr();
  for (std::size_t Rings = BellsIn(Bytes); Rings > 0; --Rings)
    if (OnBell) OnBell();
  return true;
}

void AnsiInterpreter::Feed(std::string_view Bytes) {
  // The cursor may have been set from outside since the last call; the
  // driver's own moves keep it on the screen.
  ClampCursor();
  const auto* P = reinterpret_cast<const std::uint8_t*>(Bytes.data());
  const auto* End = P + Bytes.size();
  P = InParser(P, End);
  while (P < End) {
    const std::uint8_t B = *P;
    if (!IsAnsiSpecial(B)) {
      P = GlyphRun(P, End);
      continue;
    }
    if (B == 27) {
      if (const auto* Q = WholeSequence(P, End)) {
        P = Q;
        continue;
      }
      Parser.Step(B);  // ESC: the sequence goes on in the parser
      P = InParser(P + 1, End);
      continue;
    }
    ++P;
    if (B == 13) {
      PendingWrap = false;
      S.CursorX = 1;
    } else if (B == 10) {
      PendingWrap = false;
      LineFeed();
    } else {
      Control(B);
      if (B == 7) ClampCursor();  // the bell's owner may have moved it
    }
  }
}

const std::uint8_t* AnsiInterpreter::InParser(const std::uint8_t* P, const std::uint8_t* End) {
  for (; P < End && Parser.InSequence(); ++P) Apply(Parser.Step(*P), *P);
  return P;
}

const std::uint8_t* AnsiInterpreter::GlyphRun(const std::uint8_t* P, const std::uint8_t* End) {
  // Glyphs that end before column 80 go into the row in one pass; the one
  // for column 80 and what follows it (the wrap) through Glyphs.
  if (!PendingWrap) {
    Cell* Row = &S.At(1, S.CursorY);
    int X = S.CursorX - 1;
    const std::uint8_t A = Current;
    const std::uint8_t* Stop = P + std::min<std::ptrdiff_t>(End - P, ScreenColumns - 1 - X);
    while (P < Stop && !IsAnsiSpecial(*P)) Row[X++] = Cell{*P++, A};
    S.CursorX = X + 1;
    if (P == End || IsAnsiSpecial(*P)) return P;
  }
  const std::uint8_t* Q = P + 1;
  while (Q < End && !IsAnsiSpecial(*Q)) ++Q;
  Glyphs(P, static_cast<std::size_t>(Q - P));
  return Q;
}

const std::uint8_t* AnsiInterpreter::WholeSequence(const std::uint8_t* P, const std::uint8_t* End) {
  // P is at an ESC. A plain sequence standing whole in the block (the bulk
  // of art) is read in one pass into the action the parser would make of
  // it; anything else goes through the parser byte by byte. The action's
  // parameters change a copy of the colour state as they are read, in
  // turn as SelectGraphics applies them, kept when the final byte is 'm':
  // the colour state need not wait for the action in memory.
  AnsiAction A;
  std::uint16_t Colors = Sgr;
  const std::uint8_t* Q = ReadPlainSequence(P, End, A, [&Colors](int V) { Colors = ApplySgr(Colors, V); });
  if (!Q) return nullptr;
  if (A.Final == 'm') {
    PendingWrap = false;
    ColorCodeEnds(Colors, A);
  } else {
    Perform(A);
  }
  return Q + 1;
}

void AnsiInterpreter::Feed(std::uint8_t Byte) {
  ClampCursor();
  Apply(Parser.Step(Byte), Byte);
}

std::uint8_t AnsiInterpreter::MakeAttr() const { return AttrTable[Sgr & (SgrStates - 1)]; }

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
  Perform(A);
}

void AnsiInterpreter::Perform(const AnsiAction& A) {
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
    const std::size_t Room = static_cast<std::size_t>(ScreenColumns - S.CursorX) + 1;
    const std::size_t Take = std::min(N, Room);
    Cell* To = &S.At(S.CursorX, S.CursorY);
    for (std::size_t I = 0; I < Take; ++I) To[I] = Cell{Ch[I], A};
    Ch += Take;
    N -= Take;
    if (Take < Room) {
      S.CursorX += static_cast<int>(Take);
    } else if (Opt.DeferredWrap) {
      S.CursorX = ScreenColumns;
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
  S.ScrollUp(Bottom, Cell{' ', Attr()});
}

void AnsiInterpreter::ClearCells(int From, int To) {
  From = std::max(From, 0);
  To = std::min(To, ScreenCells - 1);
  const auto Cells = S.Cells();
  for (int I = From; I <= To; ++I) Cells[static_cast<std::size_t>(I)] = Cell{' ', Attr()};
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
  std::uint16_t Colors = Sgr;
  for (int I = 0; I < A.ParamCount; ++I) Colors = ApplySgr(Colors, A.Params[static_cast<std::size_t>(I)]);
  ColorCodeEnds(Colors, A);
}

void AnsiInterpreter::ColorCodeEnds(std::uint16_t Colors, const AnsiAction& A) {
  // ESC[m is ESC[0m (an empty parameter is 0 in ApplySgr). A branch, not
  // a select: the colour state need not wait for the count just stored.
  if (A.ParamCount == 0) Colors = ApplySgr(Colors, 0);
  Sgr = Colors;
  Current = MakeAttr();
}

void AnsiInterpreter::SaveCursor(const AnsiAction&) { SavedX = S.CursorX; SavedY = S.CursorY; }
void AnsiInterpreter::RestoreCursor(const AnsiAction&) {
  S.CursorX = SavedX;
  S.CursorY = std::min(SavedY, Bottom);
}

}  // namespace torvex
