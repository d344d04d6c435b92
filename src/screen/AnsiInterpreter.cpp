#include "screen/AnsiInterpreter.h"

#include <algorithm>
#include <cstring>

namespace torvex {

namespace {

// The packed colour state and what each colour code parameter does to it.
namespace SgrBits {
constexpr std::uint16_t Fore = 0x0007, Back = 0x0038, Bold = 0x0040, BrightFore = 0x0080, Blink = 0x0100,
                        Reverse = 0x0200, Conceal = 0x0400;
constexpr int BackShift = 3;
}  // namespace SgrBits

struct SgrChange {
  std::uint16_t Keep = 0xFFFF;  // the bits that stay
  std::uint16_t Set = 0;        // then these are set
};

constexpr int SgrCodes = 100;  // 0-99; every other value changes nothing

constexpr std::array<SgrChange, SgrCodes> MakeSgrTable() {
  using namespace SgrBits;
  std::array<SgrChange, SgrCodes> T{};
  T[0] = {0, 7};  // white on black, every mode off
  T[1] = {0xFFFF, Bold};
  T[5] = T[6] = {0xFFFF, Blink};
  T[7] = {0xFFFF, Reverse};
  T[8] = {0xFFFF, Conceal};
  T[22] = {static_cast<std::uint16_t>(~Bold), 0};
  T[25] = {static_cast<std::uint16_t>(~Blink), 0};
  T[27] = {static_cast<std::uint16_t>(~Reverse), 0};
  T[28] = {static_cast<std::uint16_t>(~Conceal), 0};
  for (int C = 0; C < 8; ++C) {
    T[30 + C] = {static_cast<std::uint16_t>(~(Fore | BrightFore)), AnsiColorMap[C]};
    T[40 + C] = {static_cast<std::uint16_t>(~Back), static_cast<std::uint16_t>(AnsiColorMap[C] << BackShift)};
    // The bright foregrounds of later terminals: the PC's 8-15.
    T[90 + C] = {static_cast<std::uint16_t>(~Fore), static_cast<std::uint16_t>(AnsiColorMap[C] | BrightFore)};
  }
  T[39] = {static_cast<std::uint16_t>(~(Fore | BrightFore)), 7};
  T[49] = {static_cast<std::uint16_t>(~Back), 0};
  return T;
}

constexpr std::array<SgrChange, SgrCodes> SgrTable = MakeSgrTable();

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

/// Param's effect on the colour state State (an empty parameter is 0).
inline std::uint16_t ApplySgr(std::uint16_t State, int Param) {
  if (Param < 0) Param = 0;
  if (Param >= SgrCodes) return State;
  const SgrChange& C = SgrTable[static_cast<std::size_t>(Param)];
  return static_cast<std::uint16_t>((State & C.Keep) | C.Set);
}

/// A byte a plain sequence's parameters are made of.
inline bool IsParamByte(std::uint8_t B) { return static_cast<unsigned>(B - '0') <= 9 || B == ';'; }

/// Where the plain sequence (ESC '[', digits and ';') that the final byte
/// at I ends starts, or npos when the byte ends none. Every ESC starts a
/// sequence afresh whatever came before it, so this is known from the
/// bytes before I alone.
std::size_t PlainSequenceStart(const std::uint8_t* B, std::size_t I) {
  std::size_t J = I;
  while (J > 0 && IsParamByte(B[J - 1])) --J;
  return J >= 2 && B[J - 1] == '[' && B[J - 2] == 27 ? J - 2 : std::string_view::npos;
}

/// True when the parser stands outside a sequence after all N bytes of B
/// (having stood outside one before them).
bool EndsOutside(const std::uint8_t* B, std::size_t N) {
  const void* Last = memrchr(B, 27, N);
  if (!Last) return true;
  std::size_t I = static_cast<std::size_t>(static_cast<const std::uint8_t*>(Last) - B) + 1;
  if (I == N) return false;      // ESC at the very end
  if (B[I] != '[') return true;  // ESC and the byte after it go
  // A sequence goes on through parameter, private and intermediate bytes
  // and ends at a final byte or a byte that breaks it.
  for (++I; I < N; ++I) {
    const std::uint8_t C = B[I];
    if (!(C >= 0x20 && C <= 0x3F)) return true;
  }
  return false;
}

/// Earlier's change of the colour state, then Later's, as one change:
/// (S & K1 | S1) & K2 | S2 is S & (K1 & K2) | (S1 & K2 | S2).
constexpr SgrChange Then(SgrChange Earlier, SgrChange Later) {
  return {static_cast<std::uint16_t>(Earlier.Keep & Later.Keep),
          static_cast<std::uint16_t>((Earlier.Set & Later.Keep) | Later.Set)};
}

/// The change of the colour state a colour code's parameter bytes From-To make.
SgrChange SgrChangeOf(const std::uint8_t* From, const std::uint8_t* To) {
  SgrChange Change;
  int V = -1;
  const auto Take = [&] {
    const int Param = V < 0 ? 0 : V;
    if (Param < SgrCodes) Change = Then(Change, SgrTable[static_cast<std::size_t>(Param)]);
  };
  for (const std::uint8_t* R = From; R < To; ++R) {
    if (*R == ';') {
      Take();
      V = -1;
    } else {
      V = std::min((V < 0 ? 0 : V) * 10 + (*R - '0'), AnsiParser::MaxParam);
    }
  }
  Take();
  return Change;
}

/// Calls Each with every place of C in B's N bytes, until it returns false;
/// false then.
template <typename F>
bool EachPlaceOf(const std::uint8_t* B, std::size_t N, std::uint8_t C, F&& Each) {
  for (const void* Hit = std::memchr(B, C, N); Hit;) {
    const auto I = static_cast<std::size_t>(static_cast<const std::uint8_t*>(Hit) - B);
    if (!Each(I)) return false;
    Hit = std::memchr(B + I + 1, C, N - I - 1);
  }
  return true;
}

}  // namespace

bool AnsiInterpreter::FoldColors(std::uint16_t& State, std::string_view Bytes) {
  // The colour codes from the last one that sets every bit of the state,
  // read from the end: their changes folded into one. One with more
  // parameters than the parser keeps is left to Feed.
  const auto* B = reinterpret_cast<const std::uint8_t*>(Bytes.data());
  SgrChange Folded;
  for (std::size_t End = Bytes.size(); Folded.Keep != 0 && End > 0;) {
    const void* Hit = memrchr(B, 'm', End);
    if (!Hit) break;
    const auto I = static_cast<std::size_t>(static_cast<const std::uint8_t*>(Hit) - B);
    End = I;
    const std::size_t Start = PlainSequenceStart(B, I);
    if (Start == std::string_view::npos) continue;
    if (std::count(B + Start + 2, B + I, ';') >= AnsiParser::MaxParams) return false;
    Folded = Then(SgrChangeOf(B + Start + 2, B + I), Folded);  // this code came before them
    End = Start;
  }
  State = static_cast<std::uint16_t>((State & Folded.Keep) | Folded.Set);
  return true;
}

std::size_t AnsiInterpreter::BellsIn(std::string_view Bytes) {
  // Every BEL rings but one straight after an ESC (the two bytes go).
  const auto* B = reinterpret_cast<const std::uint8_t*>(Bytes.data());
  std::size_t Rings = 0;
  EachPlaceOf(B, Bytes.size(), 7, [B, &Rings](std::size_t I) {
    if (I == 0 || B[I - 1] != 27) ++Rings;
    return true;
  });
  return Rings;
}

bool AnsiInterpreter::EndsOutsideSequence(std::string_view Bytes) {
  return EndsOutside(reinterpret_cast<const std::uint8_t*>(Bytes.data()), Bytes.size());
}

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
  // rung and whether a sequence is under way. Each is found from the few
  // bytes that decide it, not by reading every sequence: a colour code or
  // a cursor save is ESC '[', digits and ';' and its final byte wherever it
  // stands, as every ESC starts a sequence afresh.
  if (Parser.InSequence()) return false;
  const auto* B = reinterpret_cast<const std::uint8_t*>(Bytes.data());
  const std::size_t N = Bytes.size();
  if (!EndsOutside(B, N)) return false;
  // A saved cursor would need the cursor: such bytes are drawn.
  if (!EachPlaceOf(B, N, 's', [B](std::size_t I) { return PlainSequenceStart(B, I) == std::string_view::npos; }))
    return false;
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
  while (P < End) {
    if (Parser.InSequence()) {
      // A sequence begun in an earlier block goes on byte by byte.
      Apply(Parser.Step(*P), *P);
      ++P;
      continue;
    }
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
      ++P;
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
  // P is at an ESC. A sequence of digits and ';' standing whole in the
  // block (the bulk of art) is read in one pass: a colour code's parameters
  // change a copy of the colour state as they come, kept when its final
  // byte is 'm'; the first two parameters are kept for the cursor codes.
  if (End - P < 3 || P[1] != '[') return nullptr;
  std::uint16_t State = Sgr;
  int Count = 0;  // parameters ended by ';'
  int V = -1;     // the one being read; -1 while empty
  int First = -1, Second = -1;
  const std::uint8_t* Q = P + 2;
  for (;; ++Q) {
    if (Q == End) return nullptr;
    const unsigned D = static_cast<unsigned>(*Q - '0');
    if (D <= 9) {
      V = std::min((V < 0 ? 0 : V) * 10 + static_cast<int>(D), AnsiParser::MaxParam);
    } else if (*Q == ';') {
      State = ApplySgr(State, V);
      if (Count == 0) First = V;
      else if (Count == 1) Second = V;
      ++Count;
      V = -1;
    } else {
      break;
    }
  }
  const std::uint8_t Final = *Q;
  // Anything else (a private or intermediate byte, a byte that breaks the
  // sequence, more than sixteen parameters, which the parser runs into the
  // sixteenth) goes through the parser byte by byte.
  if (Final < 0x40 || Final > 0x7E || Count >= AnsiParser::MaxParams) return nullptr;
  if (Final == 'm') {
    PendingWrap = false;
    Sgr = ApplySgr(State, V);
    Current = MakeAttr();
    return Q + 1;
  }
  if (Handler H = HandlerFor(Final)) {
    PendingWrap = false;
    if (Count == 0) First = V;
    else if (Count == 1) Second = V;
    AnsiAction A;
    A.Final = Final;
    A.ParamCount = std::min(Count + 1, 2);  // the cursor codes read two at most
    A.Params[0] = First;
    A.Params[1] = Second;
    (this->*H)(A);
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
  const int N = std::max(A.ParamCount, 1);
  for (int I = 0; I < N; ++I) Sgr = ApplySgr(Sgr, A.Value(I));
  Current = MakeAttr();
}

void AnsiInterpreter::SaveCursor(const AnsiAction&) { SavedX = S.CursorX; SavedY = S.CursorY; }
void AnsiInterpreter::RestoreCursor(const AnsiAction&) {
  S.CursorX = SavedX;
  S.CursorY = std::min(SavedY, Bottom);
}

// ---------------------------------------------------------------- tracker

void AnsiTracker::Start(int CX, int CY, int SX, int SY, int Rows) {
  *this = AnsiTracker{};
  Bottom = std::clamp(Rows, 1, ScreenRows);
  // As Feed clamps a cursor set from outside.
  X = std::clamp(CX, 1, ScreenColumns);
  Y = std::clamp(CY, 1, Bottom);
  SavedX = SX;
  SavedY = SY;
}

void AnsiTracker::LineFeed(std::size_t At, int XBefore) {
  if (Y < Bottom) {
    ++Y;
    return;
  }
  // The whole text area moves up a row.
  Scrolls[ScrollCount % static_cast<std::size_t>(Bottom)] = Point{Dropped + At, XBefore, Y, SavedX, SavedY};
  ++ScrollCount;
}

void AnsiTracker::Glyphs(std::size_t At, std::size_t N) {
  // As AnsiInterpreter::Glyphs: a glyph in column 80 takes the cursor to
  // the next row at once.
  while (N > 0) {
    const std::size_t Room = static_cast<std::size_t>(ScreenColumns - X) + 1;
    if (N < Room) {
      X += static_cast<int>(N);
      return;
    }
    N -= Room;
    At += Room;
    X = 1;
    LineFeed(At - 1, ScreenColumns);
  }
}

void AnsiTracker::Control(std::uint8_t C, std::size_t At) {
  switch (C) {
    case 13: X = 1; break;
    case 10: LineFeed(At, X); break;
    case 8: if (X > 1) --X; break;
    case 9: X = std::min(ScreenColumns, ((X - 1) / 8 + 1) * 8 + 1); break;
    default: break;  // BEL (counted apart), NUL
  }
}

void AnsiTracker::Cursor(const AnsiAction& A) {
  switch (A.Final) {
    case 'A': Y = std::max(1, Y - A.Count(0)); break;
    case 'B': Y = std::min(Bottom, Y + A.Count(0)); break;
    case 'C': X = std::min(ScreenColumns, X + A.Count(0)); break;
    case 'D': X = std::max(1, X - A.Count(0)); break;
    case 'H':
    case 'f':
      Y = std::min(Bottom, A.Count(0));
      X = std::min(ScreenColumns, A.Count(1));
      break;
    case 'J':
      // The whole text area blanked (a wipe only where the sequence stood
      // whole, in CursorCode: here its ESC is not known).
      if (A.Value(0) == 2) X = Y = 1;
      break;
    case 's':
      SavedX = X;
      SavedY = Y;
      break;
    case 'u':
      X = SavedX;
      Y = std::min(SavedY, Bottom);
      break;
    default: break;  // colour codes, erasing within a row, the rest: no cursor
  }
}

namespace {

// What each byte is to the tracker: a glyph (0), a byte of a plain
// sequence's parameters (digits and ';', glyphs outside one), or one of the
// stream's controls.
enum TrackClass : std::uint8_t { TcGlyph = 0, TcParam = 1, TcEsc = 2, TcCr = 3, TcLf = 4, TcOther = 5 };

constexpr std::array<std::uint8_t, 256> MakeTrackClasses() {
  std::array<std::uint8_t, 256> T{};
  for (int C = '0'; C <= '9'; ++C) T[static_cast<std::size_t>(C)] = TcParam;
  T[';'] = TcParam;
  T[27] = TcEsc;
  T[13] = TcCr;
  T[10] = TcLf;
  T[0] = T[7] = T[8] = T[9] = TcOther;
  return T;
}

constexpr std::array<std::uint8_t, 256> TrackClasses = MakeTrackClasses();

}  // namespace

void AnsiTracker::CursorCode(const std::uint8_t* B, const std::uint8_t* P, const std::uint8_t* Q) {
  // The first two parameters of the plain sequence from P (its ESC) to Q
  // (its final byte), read as AnsiInterpreter::WholeSequence reads them
  // (-1 where one is left empty or missing), and the code's move.
  int V[2] = {-1, -1};
  int N = 0;
  for (const std::uint8_t* R = P + 2; R < Q; ++R) {
    if (*R == ';') {
      if (++N == 2) break;
    } else {
      V[N] = std::min((V[N] < 0 ? 0 : V[N]) * 10 + (*R - '0'), AnsiParser::MaxParam);
    }
  }
  // A count as ANSI.SYS reads it: missing, empty or 0 is 1.
  const int First = V[0] > 0 ? V[0] : 1, Second = V[1] > 0 ? V[1] : 1;
  switch (*Q) {
    case 'A': Y = std::max(1, Y - First); break;
    case 'B': Y = std::min(Bottom, Y + First); break;
    case 'C': X = std::min(ScreenColumns, X + First); break;
    case 'D': X = std::max(1, X - First); break;
    case 'H':
    case 'f':
      Y = std::min(Bottom, First);
      X = std::min(ScreenColumns, Second);
      break;
    case 'J':
      if (V[0] != 2) break;
      // The whole text area blanked: its cells are the bytes' from here.
      Wipe = Point{Dropped + static_cast<std::size_t>(P - B), X, Y, SavedX, SavedY};
      Wiped = true;
      X = Y = 1;
      break;
    case 's':
      SavedX = X;
      SavedY = Y;
      break;
    case 'u':
      X = SavedX;
      Y = std::min(SavedY, Bottom);
      break;
    default: break;
  }
}

void AnsiTracker::Follow(const std::uint8_t* B, std::size_t From, std::size_t To) {
  const std::uint8_t* P = B + From;
  const std::uint8_t* const End = B + To;
  // B[To] stops every scan below without a test of the end (a NUL, which is
  // neither a glyph nor a parameter byte); else the end is tested.
  const bool Stops = TrackClasses[B[To]] >= TcEsc;
  const auto Apply = [this, B](AnsiEvent E, const std::uint8_t* At) {
    const std::size_t I = static_cast<std::size_t>(At - B);
    switch (E) {
      case AnsiEvent::None: return;
      case AnsiEvent::Print: Glyphs(I, 1); return;
      case AnsiEvent::Control: Control(*At, I); return;
      case AnsiEvent::Csi: {
        const AnsiAction& A = Parser.Sequence();
        if (!A.Private && !A.Intermediate) Cursor(A);
        return;
      }
    }
  };
  // A sequence begun before From goes on in the parser.
  while (P < End && Parser.InSequence()) {
    Apply(Parser.Step(*P), P);
    ++P;
  }
  while (P < End) {
    const std::uint8_t C = TrackClasses[*P];
    if (C <= TcParam) {
      // A run of glyphs; within a row, only the column moves.
      const std::uint8_t* Q = P + 1;
      if (Stops) {
        while (TrackClasses[*Q] <= TcParam) ++Q;
      } else {
        while (Q < End && TrackClasses[*Q] <= TcParam) ++Q;
      }
      const auto N = static_cast<std::size_t>(Q - P);
      if (N <= static_cast<std::size_t>(ScreenColumns - X)) X += static_cast<int>(N);
      else Glyphs(static_cast<std::size_t>(P - B), N);
      P = Q;
      continue;
    }
    if (C == TcEsc) {
      // As AnsiInterpreter::WholeSequence takes a sequence of digits and
      // ';' standing whole. A colour code is only looked through for its
      // end. The parser keeps sixteen parameters and the interpreter's fast
      // path gives way to it past them, but the cursor codes read the first
      // two alone, which are the same either way.
      if (End - P >= 3 && P[1] == '[') {
        const std::uint8_t* Q = P + 2;
        if (Stops) {
          while (TrackClasses[*Q] == TcParam) ++Q;
        } else {
          while (Q < End && TrackClasses[*Q] == TcParam) ++Q;
        }
        if (Q < End) {
          const std::uint8_t Final = *Q;
          if (Final == 'm') {
            P = Q + 1;
            continue;
          }
          if (Final >= 0x40 && Final <= 0x7E) {
            switch (Final) {
              case 'A': case 'B': case 'C': case 'D': case 'H': case 'f': case 'J': case 's': case 'u':
                CursorCode(B, P, Q);
                break;
              default: break;  // no cursor: erasing within a row, modes, the unknown ones
            }
            P = Q + 1;
            continue;
          }
        }
      }
      // Anything else, byte by byte through the parser, as Feed takes it.
      Parser.Step(*P++);
      while (P < End && Parser.InSequence()) {
        Apply(Parser.Step(*P), P);
        ++P;
      }
      continue;
    }
    if (C == TcCr) X = 1;
    else Control(*P, static_cast<std::size_t>(P - B));
    ++P;
  }
}

bool AnsiTracker::Cut(Point& P) const {
  bool Found = false;
  const auto Rows = static_cast<std::size_t>(Bottom);
  if (ScrollCount >= Rows) {
    // The Rows-th last scroll: the ring's oldest.
    P = Scrolls[ScrollCount % Rows];
    Found = true;
  }
  if (Wiped && (!Found || Wipe.At > P.At)) {
    P = Wipe;
    Found = true;
  }
  if (!Found || P.At < Dropped) return false;
  P.At -= Dropped;
  return true;
}

}  // namespace torvex
