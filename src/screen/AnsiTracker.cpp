#include "screen/AnsiTracker.h"

#include <algorithm>
#include <string_view>

namespace torvex {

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

void AnsiTracker::Cursor(const AnsiAction& A, std::size_t Esc) {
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
      if (A.Value(0) != 2) break;
      // The whole text area blanked: where its ESC is known, its cells are
      // the bytes' from there.
      if (Esc != std::string_view::npos) {
        Wipe = Point{Dropped + Esc, X, Y, SavedX, SavedY};
        Wiped = true;
      }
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
  for (int C = 0; C < 256; ++C)
    if (IsPlainParam(static_cast<std::uint8_t>(C))) T[static_cast<std::size_t>(C)] = TcParam;
  T[27] = TcEsc;
  T[13] = TcCr;
  T[10] = TcLf;
  T[0] = T[7] = T[8] = T[9] = TcOther;
  return T;
}

constexpr std::array<std::uint8_t, 256> TrackClasses = MakeTrackClasses();

}  // namespace

const std::uint8_t* AnsiTracker::InParser(const std::uint8_t* B, const std::uint8_t* P, const std::uint8_t* End) {
  for (; P < End && Parser.InSequence(); ++P) {
    const std::size_t I = static_cast<std::size_t>(P - B);
    switch (Parser.Step(*P)) {
      case AnsiEvent::None: break;
      case AnsiEvent::Print: Glyphs(I, 1); break;
      case AnsiEvent::Control: Control(*P, I); break;
      case AnsiEvent::Csi: {
        const AnsiAction& A = Parser.Sequence();
        if (!A.Private && !A.Intermediate) Cursor(A, std::string_view::npos);
        break;
      }
    }
  }
  return P;
}

void AnsiTracker::Follow(const std::uint8_t* B, std::size_t From, std::size_t To) {
  const std::uint8_t* P = B + From;
  const std::uint8_t* const End = B + To;
  // B[To] stops every scan below without a test of the end (a NUL, which is
  // neither a glyph nor a parameter byte); else the end is tested.
  const bool Stops = TrackClasses[B[To]] >= TcEsc;
  // A sequence begun before From goes on in the parser.
  P = InParser(B, P, End);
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
      // A plain sequence standing whole, as AnsiInterpreter::Feed takes
      // it (ReadPlainSequence), found here with the end test spared where
      // B[To] stops the scan. A colour code is only looked through for its
      // end; a cursor code's parameters are read as the parser reads them.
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
          if (IsFinalByte(Final)) {
            switch (Final) {
              case 'A': case 'B': case 'C': case 'D': case 'H': case 'f': case 'J': case 's': case 'u': {
                AnsiAction A;
                ReadPlainParams(P + 2, Q, A);
                A.Final = Final;
                Cursor(A, static_cast<std::size_t>(P - B));
                break;
              }
              default: break;  // no cursor: erasing within a row, modes, the unknown ones
            }
            P = Q + 1;
            continue;
          }
        }
      }
      // Anything else, byte by byte through the parser, as Feed takes it.
      Parser.Step(*P);
      P = InParser(B, P + 1, End);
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
