// The grammar of the local ANSI driver's stream, read in this one place.
// A control sequence is ESC '[', then
//   - a private marker ('<', '=', '>' or '?') as its first byte, if any;
//   - its parameters: decimal digits, separated by ';' (an empty one is
//     missing: "ESC[;5H");
//   - intermediate bytes (20h-2Fh, and ':', which the PC's driver knows no
//     use for) and misplaced private markers, which make it one to ignore;
//   - a final byte, 40h-7Eh, which ends it and says what it does.
// Any other byte breaks it off: the sequence is dropped and the byte counts
// on its own (an ESC starts a new one). ESC and any byte but '[' is no
// sequence of this driver: both go.
//
// Two readers share it: AnsiParser, a byte at a time, for a sequence cut
// across blocks or of any form; ReadPlainSequence, for one standing whole
// in a block in the plain form art is made of (digits and ';' alone), in
// one pass. Both fill the same AnsiAction through the same steps
// (AnsiParamReader), so a handler sees the same sequence whichever read
// it. Besides the driver (AnsiInterpreter), its cursor tracker and what
// passes over a block (AnsiTracker, AnsiPassOver) read the stream through
// them, and so do the caller's line's iCE colour rewrite and its line
// wrap's plain sequences (host/line/).
// Screen files are hostile input: parameters are capped and counted, so no
// sequence can make the driver loop long or grow memory.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace torvex {

/// A complete ESC [ ... sequence.
struct AnsiAction {
  /// Largest parameter value kept; anything larger reads as this.
  static constexpr int MaxParam = 9999;
  /// Parameters kept; the digits of any past the last run into it.
  static constexpr int MaxParams = 16;

  std::uint8_t Final = 0;
  /// '?', '=', '<' or '>' when the sequence began with one (private modes).
  std::uint8_t Private = 0;
  /// True when intermediate bytes (20h-2Fh, ':') or a misplaced private
  /// marker came: a sequence this driver ignores.
  bool Intermediate = false;
  /// True when more than MaxParams parameters came.
  bool Overflow = false;
  int ParamCount = 0;
  /// Parameters as written; -1 where one was left empty ("ESC[;5H").
  /// Only the first ParamCount are set (the rest are left unwritten: a
  /// sequence is read every few bytes of art).
  std::array<int, MaxParams> Params;

  /// Made a fresh one, to read a sequence into (Params left as they are).
  void Begin() {
    Final = Private = 0;
    Intermediate = Overflow = false;
    ParamCount = 0;
  }

  /// Parameter I, or Default when it is missing, empty or 0 (as ANSI.SYS reads counts).
  int Count(int I, int Default = 1) const {
    return I < ParamCount && Params[static_cast<std::size_t>(I)] > 0 ? Params[static_cast<std::size_t>(I)] : Default;
  }
  /// Parameter I, or Default when missing or empty.
  int Value(int I, int Default = 0) const {
    return I < ParamCount && Params[static_cast<std::size_t>(I)] >= 0 ? Params[static_cast<std::size_t>(I)] : Default;
  }
};

/// The parameter bytes of a sequence as they come, read into an action:
/// Digit and Separator for each, then End at the final byte (only then
/// are its ParamCount and Params the sequence's). The parameter being read
/// and the count so far are kept here, apart from the action, so that a
/// sequence read in one pass keeps them in registers. Separator and End
/// hand each parameter the action keeps to Each as it is kept, in order.
struct AnsiParamReader {
  int Last = -1;  ///< the parameter being read; -1 while empty
  int Ended = 0;  ///< parameters ended by ';' (and kept)

  struct Ignore {
    void operator()(int) const {}
  };

  /// A decimal digit (0-9) of the parameter being read.
  void Digit(int D) { Last = std::min((Last < 0 ? 0 : Last) * 10 + D, AnsiAction::MaxParam); }
  /// A ';': the parameter being read ends (an empty one before a first ';').
  template <typename F = Ignore>
  void Separator(AnsiAction& A, F&& Each = {}) {
    if (Ended < AnsiAction::MaxParams - 1) {
      Each(Last);
      A.Params[static_cast<std::size_t>(Ended++)] = Last;
      Last = -1;
    } else {
      A.Overflow = true;  // read and dropped: the digits after it run into the last one kept
    }
  }
  /// The final byte: the last parameter ends, unless no parameter byte came at all.
  template <typename F = Ignore>
  void End(AnsiAction& A, F&& Each = {}) const {
    int N = Ended;
    if ((N | (Last + 1)) != 0) {  // a ';' or a digit came (Last is -1 or more)
      Each(Last);
      A.Params[static_cast<std::size_t>(N++)] = Last;
    }
    A.ParamCount = N;
  }
};

/// What a byte is inside a sequence, after its ESC '[' (the kinds a
/// sequence goes on through first).
enum class CsiByte : std::uint8_t {
  Digit,         ///< 0-9
  Separator,     ///< ';'
  Marker,        ///< < = > ?: private as the first byte, misplaced after
  Intermediate,  ///< 20h-2Fh and ':'
  Final,         ///< 40h-7Eh: the sequence ends
  Breaks,        ///< a control, DEL or 80h-FFh: the sequence is broken off
};

namespace Detail {
constexpr CsiByte ClassifyCsiByte(int B) {
  if (B >= '0' && B <= '9') return CsiByte::Digit;
  if (B == ';') return CsiByte::Separator;
  if (B >= 0x3C && B <= 0x3F) return CsiByte::Marker;
  if (B == ':' || (B >= 0x20 && B <= 0x2F)) return CsiByte::Intermediate;
  if (B >= 0x40 && B <= 0x7E) return CsiByte::Final;
  return CsiByte::Breaks;
}
constexpr std::array<CsiByte, 256> MakeCsiBytes() {
  std::array<CsiByte, 256> T{};
  for (int B = 0; B < 256; ++B) T[static_cast<std::size_t>(B)] = ClassifyCsiByte(B);
  return T;
}
inline constexpr std::array<CsiByte, 256> CsiBytes = MakeCsiBytes();
}  // namespace Detail

inline constexpr CsiByte CsiByteOf(std::uint8_t B) { return Detail::CsiBytes[B]; }

/// A byte of a plain sequence's parameters: a digit or ';'.
inline constexpr bool IsPlainParam(std::uint8_t B) { return CsiByteOf(B) <= CsiByte::Separator; }
/// A byte a sequence goes on through: parameters, markers, intermediates (20h-3Fh).
inline constexpr bool IsSequenceBody(std::uint8_t B) { return B >= 0x20 && B <= 0x3F; }
/// A byte that ends a sequence.
inline constexpr bool IsFinalByte(std::uint8_t B) { return B >= 0x40 && B <= 0x7E; }

namespace Detail {
// The tests above, as ranges, are the grammar's kinds.
constexpr bool RangesAreTheKinds() {
  for (int B = 0; B < 256; ++B) {
    const auto C = static_cast<std::uint8_t>(B);
    if (IsSequenceBody(C) != (CsiByteOf(C) < CsiByte::Final)) return false;
    if (IsFinalByte(C) != (CsiByteOf(C) == CsiByte::Final)) return false;
  }
  return true;
}
static_assert(RangesAreTheKinds());
}  // namespace Detail

/// A plain sequence's parameter bytes From-To (digits and ';') read into A
/// (a fresh one) as the parser reads them, up to its End.
inline void ReadPlainParams(const std::uint8_t* From, const std::uint8_t* To, AnsiAction& A) {
  AnsiParamReader R;
  for (; From < To; ++From) {
    if (*From == ';') R.Separator(A);
    else R.Digit(*From - '0');
  }
  R.End(A);
}

/// P at an ESC: when a plain sequence (ESC '[', digits and ';', a final
/// byte) stands whole before End, its final byte, and A (a fresh one) what
/// the parser would make of it; Each is given its parameters as they are
/// read (AnsiParamReader), before the final byte is known. Null for any
/// other: one cut off by End or of another form goes to the parser byte by
/// byte (A then half read).
template <typename F = AnsiParamReader::Ignore>
[[gnu::always_inline]] inline const std::uint8_t* ReadPlainSequence(const std::uint8_t* P, const std::uint8_t* End,
                                                                  AnsiAction& A, F&& Each = {}) {
  if (End - P < 3 || P[1] != '[') return nullptr;
  AnsiParamReader R;
  for (const std::uint8_t* Q = P + 2; Q < End; ++Q) {
    const unsigned D = static_cast<unsigned>(*Q - '0');
    if (D <= 9) {
      R.Digit(static_cast<int>(D));
    } else if (*Q == ';') {
      R.Separator(A, Each);
    } else {
      if (!IsFinalByte(*Q)) return nullptr;
      A.Final = *Q;
      R.End(A, Each);
      return Q;
    }
  }
  return nullptr;
}

/// P at an ESC: the final byte of a plain sequence standing whole before
/// End, found without reading its parameters; null as ReadPlainSequence.
inline const std::uint8_t* PlainSequenceEnd(const std::uint8_t* P, const std::uint8_t* End) {
  if (End - P < 3 || P[1] != '[') return nullptr;
  const std::uint8_t* Q = P + 2;
  while (Q < End && IsPlainParam(*Q)) ++Q;
  return Q < End && IsFinalByte(*Q) ? Q : nullptr;
}

/// Where the plain sequence whose final byte is B[I] starts (its ESC), or
/// npos when that byte ends none. Every ESC starts a sequence afresh
/// whatever came before it, so this is known from the bytes before I
/// alone, read back from it.
inline std::size_t PlainSequenceStart(const std::uint8_t* B, std::size_t I) {
  std::size_t J = I;
  while (J > 0 && IsPlainParam(B[J - 1])) --J;
  return J >= 2 && B[J - 1] == '[' && B[J - 2] == 27 ? J - 2 : std::string_view::npos;
}

/// What one byte of the stream is.
enum class AnsiEvent : std::uint8_t {
  None,     ///< byte consumed (part of a sequence, or swallowed)
  Print,    ///< show the byte as its glyph
  Control,  ///< C0 control byte: CR, LF, BS, TAB, BEL, NUL
  Csi,      ///< the byte ended a sequence: Sequence() holds it
};

/// True for the bytes that are controls of the stream (shown as nothing)
/// or start a sequence; every other byte is a glyph.
inline constexpr bool IsAnsiSpecial(std::uint8_t B) {
  return B <= 27 && (B == 0 || B == 7 || B == 8 || B == 9 || B == 10 || B == 13 || B == 27);
}

class AnsiParser {
 public:
  /// One byte of the stream. A sequence may arrive split over any number of calls.
  [[gnu::always_inline]] inline AnsiEvent Step(std::uint8_t Byte);
  /// The sequence the last Csi event ended.
  const AnsiAction& Sequence() const { return Seq; }
  /// True in the middle of a sequence.
  bool InSequence() const { return State != Ground; }

 private:
  enum StateKind : std::uint8_t { Ground, Escape, CsiParams };
  StateKind State = Ground;
  AnsiAction Seq{};  // zeroed once: a copy of it never reads an unwritten parameter
  AnsiParamReader Reading;
  bool ParamStarted = false;
};

AnsiEvent AnsiParser::Step(std::uint8_t B) {
  if (State == CsiParams) {
    const CsiByte Kind = CsiByteOf(B);
    if (Kind == CsiByte::Digit) {
      Reading.Digit(B - '0');
      ParamStarted = true;
      return AnsiEvent::None;
    }
    if (Kind == CsiByte::Separator) {
      Reading.Separator(Seq);
      ParamStarted = true;
      return AnsiEvent::None;
    }
    if (Kind == CsiByte::Final) {
      State = Ground;
      Seq.Final = B;
      Reading.End(Seq);
      return AnsiEvent::Csi;
    }
    if (Kind == CsiByte::Marker) {
      if (!ParamStarted && Seq.Private == 0) Seq.Private = B;
      else Seq.Intermediate = true;  // misplaced: the sequence will be ignored
      ParamStarted = true;
      return AnsiEvent::None;
    }
    if (Kind == CsiByte::Intermediate) {
      Seq.Intermediate = true;
      return AnsiEvent::None;
    }
    // A control byte or a glyph inside the parameters breaks the
    // sequence: it is dropped, and the byte counts on its own (below).
    State = Ground;
  } else if (State == Escape) {
    if (B == '[') {
      State = CsiParams;
      Seq.Begin();
      Reading = AnsiParamReader();
      ParamStarted = false;
      return AnsiEvent::None;
    }
    // ESC followed by anything else is no sequence this driver knows:
    // both bytes go. A second ESC starts over.
    State = B == 27 ? Escape : Ground;
    return AnsiEvent::None;
  }
  if (B == 27) {
    State = Escape;
    return AnsiEvent::None;
  }
  return IsAnsiSpecial(B) ? AnsiEvent::Control : AnsiEvent::Print;
}

}  // namespace torvex
