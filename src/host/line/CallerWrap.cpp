#include "host/line/CallerWrap.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "host/line/CallerCharset.h"

namespace torvex::host {

namespace {

constexpr std::uint8_t Esc = 0x1B;
constexpr std::uint8_t Can = 0x18;
constexpr std::uint8_t Sub = 0x1A;

/// The bytes that take a column: every byte but the controls and DEL, and
/// in UTF-8 every byte but the controls the door's screens act on (CallerCodec).
struct GlyphTables {
  std::array<std::uint8_t, 256> Pc{}, Utf8{};
  constexpr GlyphTables() {
    for (int B = 0; B < 256; ++B) {
      Pc[static_cast<std::size_t>(B)] = B >= 0x20 && B != 0x7F;
      Utf8[static_cast<std::size_t>(B)] = !IsScreenControl(static_cast<std::uint8_t>(B));
    }
  }
};
constexpr GlyphTables Tables;

/// What the final byte of a plain sequence asks of the column: nothing
/// (colour codes, ED, EL and the rest), the end of a waiting cursor only
/// (up and down), or a move that reads the parameters.
enum FinalKind : std::uint8_t { NoMove, UpOrDown, Moves };

struct SequenceTables {
  std::array<std::uint8_t, 256> Final{};  // FinalKind of a final byte
  constexpr SequenceTables() {
    for (unsigned char F : {'C', 'a', 'D', 'G', '`', 'H', 'f', 'E', 'F', 'I', 'Z', 's', 'u'}) Final[F] = Moves;
    for (unsigned char F : {'A', 'B', 'd', 'e'}) Final[F] = UpOrDown;
  }
};
constexpr SequenceTables Sequences;

/// The tab stop after column C (every eight columns), at most column 80.
int NextTab(int C) { return std::min(WrapColumn::Columns, (C - 1) / 8 * 8 + 9); }
/// The tab stop before column C, at least column 1.
int PreviousTab(int C) { return C <= 1 ? 1 : (C - 2) / 8 * 8 + 1; }

}  // namespace

std::optional<CallerWrap> ParseCallerWrap(std::string_view Value) {
  std::string V;
  for (char C : Value) V.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(C))));
  if (V == "bbs") return CallerWrap::Bbs;
  if (V == "xterm") return CallerWrap::Xterm;
  if (V == "auto") return CallerWrap::Auto;
  return std::nullopt;
}

const char* CallerWrapName(CallerWrap W) {
  switch (W) {
    case CallerWrap::Bbs: return "bbs";
    case CallerWrap::Xterm: return "xterm";
    case CallerWrap::Auto: return "auto";
  }
  return "bbs";
}

WrapColumn::WrapColumn() : Glyphs(Tables.Pc.data()) {}

void WrapColumn::SetUtf8(bool On) {
  FormFeedHomes = On;
  Glyphs = On ? Tables.Utf8.data() : Tables.Pc.data();
}

std::size_t WrapColumn::Pass(const std::uint8_t* Data, std::size_t Size, bool& Due) {
  Due = false;
  std::size_t I = 0;
  while (I < Size) {
    if (In != State::Ground) {
      I += Sequence(Data[I]);
      continue;
    }
    const std::uint8_t B = Data[I];
    if (B == Esc) {
      // A plain sequence standing whole in the block, the bulk of art, is
      // read in one pass (the local driver's reading of one: both
      // terminals read the plain form alike); any other goes through the
      // sequence states byte by byte.
      if (const std::uint8_t* Q = PlainSequenceEnd(Data + I, Data + Size)) {
        // Colour codes, most of them, move nothing: only the parameters
        // of a move are read.
        const std::uint8_t Kind = Sequences.Final[*Q];
        if (Kind == Moves) {
          AnsiAction A;
          ReadPlainParams(Data + I + 2, Q, A);
          A.Final = *Q;
          CsiFinal(A);
        } else if (Kind == UpOrDown) {
          Pending = false;
        }
        I = static_cast<std::size_t>(Q - Data) + 1;
        continue;
      }
      In = State::Escape;
      ++I;
      continue;
    }
    if (!IsGlyph(B)) {
      Control(B);
      ++I;
      continue;
    }
    // A run of glyphs: those before column 80 only move the column; the
    // one that lands in column 80 ends the run.
    if (Pending) Moved(1);  // following: the terminal wraps before this glyph
    const std::size_t ToEdge = static_cast<std::size_t>(Columns - Col);
    const std::size_t Stop = std::min(Size, I + ToEdge + 1);
    std::size_t J = I + 1;
    while (J < Stop && IsGlyph(Data[J])) ++J;
    if (J - I <= ToEdge) {
      Col += static_cast<int>(J - I);
      I = J;
      continue;
    }
    if (Now == Mode::Wrap) {
      Col = 1;  // the CR LF after it
      Due = true;
      return J;
    }
    Col = Columns;
    Pending = true;
    I = J;
  }
  return Size;
}

void WrapColumn::Control(std::uint8_t B) {
  switch (B) {
    case '\r': Moved(1); break;
    case '\b': Moved(Col - 1); break;
    case '\t': Moved(NextTab(Col)); break;
    case '\n':
    case '\v': Pending = false; break;
    case '\f': Moved(FormFeedHomes ? 1 : Col); break;
    case Esc: In = State::Escape; break;
    case Can:
    case Sub: In = State::Ground; break;
    default: break;  // the other controls and DEL show nothing
  }
}

std::size_t WrapColumn::Sequence(std::uint8_t B) {
  if (B >= 0x80) {
    // Not part of any sequence: the sequence ends, and the byte is a glyph.
    In = State::Ground;
    return 0;
  }
  switch (In) {
    case State::Escape:
      if (B < 0x20 || B == 0x7F) break;
      In = State::Ground;
      switch (B) {
        case '[':
          In = State::Csi;
          Csi = AnsiAction();
          Reading = AnsiParamReader();
          Odd = false;
          break;
        case ']': case 'P': case '_': case '^': case 'X': In = State::String; break;
        case '7': Saved = Col; break;
        case '8': Moved(Saved); break;
        case 'E': Moved(1); break;  // next line
        case 'c': Saved = 1; Moved(1); break;  // reset
        case 'D': case 'M': Pending = false; break;  // index, reverse index
        default:
          if (B < 0x30) In = State::EscapeMore;  // an intermediate: the final byte is still to come
          break;
      }
      return 1;
    case State::EscapeMore:
      if (B < 0x20 || B == 0x7F) break;
      if (B >= 0x30) In = State::Ground;
      return 1;
    case State::Csi:
      if (B < 0x20 || B == 0x7F) break;
      // The local driver's grammar but for ':', which such a terminal
      // takes as a separator (of sub-parameters) too.
      switch (B == ':' ? CsiByte::Separator : CsiByteOf(B)) {
        case CsiByte::Digit: Reading.Digit(B - '0'); break;
        case CsiByte::Separator: Reading.Separator(Csi); break;
        case CsiByte::Marker:        // a private marker, or one out of place,
        case CsiByte::Intermediate:  // an intermediate: no cursor code of ours
          Odd = true;
          break;
        case CsiByte::Final:
        case CsiByte::Breaks:  // none is left: 80h-FFh and the controls are taken above
          In = State::Ground;
          Reading.End(Csi);
          Csi.Final = B;
          if (!Odd) CsiFinal(Csi);
          break;
      }
      return 1;
    case State::String:
      if (B == 0x07 || B == Can || B == Sub) In = State::Ground;
      else if (B == Esc) In = State::StringEscape;
      return 1;
    case State::StringEscape:
      if (B == '\\') {
        In = State::Ground;  // the string terminator
        return 1;
      }
      In = State::Escape;  // a new sequence: the byte after its ESC
      return 0;
    case State::Ground:
      return 0;
  }
  // A control inside a sequence acts as one; ESC starts afresh, CAN and SUB end it.
  Control(B);
  return 1;
}

void WrapColumn::CsiFinal(const AnsiAction& A) {
  const int N = A.Count(0);
  switch (A.Final) {
    case 'C': case 'a': Moved(Col + N); break;
    case 'D': Moved(Col - N); break;
    case 'G': case '`': Moved(N); break;
    case 'H': case 'f': Moved(A.Count(1)); break;
    case 'E': case 'F': Moved(1); break;
    case 'I': {
      int C = Col;
      for (int K = 0; K < N && C < Columns; ++K) C = NextTab(C);
      Moved(C);
      break;
    }
    case 'Z': {
      int C = Col;
      for (int K = 0; K < N && C > 1; ++K) C = PreviousTab(C);
      Moved(C);
      break;
    }
    case 's': Saved = Col; break;
    case 'u': Moved(Saved); break;
    case 'A': case 'B': case 'd': case 'e': Pending = false; break;  // up and down: the column stays
    default: break;  // ED, EL, colour codes and the rest leave the column
  }
}

std::string WrapQuestion() { return "\r\x1b[79C \x1b[6n"; }

std::string WrapErase(std::optional<bool> Defers) {
  // A terminal without ANSI shows at most ten characters of the questions
  // ("<-[79C <-[6n"); the charset question's, on the same row, fewer.
  return (Defers == false ? "\x1b[A\r" : "\r") + std::string(10, ' ') + "\r";
}

}  // namespace torvex::host
