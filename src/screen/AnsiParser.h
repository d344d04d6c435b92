// The parse state of the local ANSI driver: bytes in, one event out per
// byte. It knows nothing of the screen; AnsiInterpreter applies the events.
// A CSI sequence is gathered in place and read through Sequence() once its
// final byte has come, so the bytes of a sequence build nothing.
// Screen files are hostile input: parameters are capped and counted, so no
// sequence can make the driver loop long or grow memory.
#pragma once

#include <array>
#include <cstdint>

namespace torvex {

/// A complete ESC [ ... sequence.
struct AnsiAction {
  std::uint8_t Final = 0;
  /// '?', '=', '<' or '>' when the sequence began with one (private modes).
  std::uint8_t Private = 0;
  /// True when intermediate bytes (20h-2Fh) came before the final byte.
  bool Intermediate = false;
  int ParamCount = 0;
  /// Parameters as written; -1 where one was left empty ("ESC[;5H").
  std::array<int, 16> Params{};

  /// Parameter I, or Default when it is missing, empty or 0 (as ANSI.SYS reads counts).
  int Count(int I, int Default = 1) const {
    return I < ParamCount && Params[static_cast<std::size_t>(I)] > 0 ? Params[static_cast<std::size_t>(I)] : Default;
  }
  /// Parameter I, or Default when missing or empty.
  int Value(int I, int Default = 0) const {
    return I < ParamCount && Params[static_cast<std::size_t>(I)] >= 0 ? Params[static_cast<std::size_t>(I)] : Default;
  }
};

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
  /// Largest parameter value kept; anything larger reads as this.
  static constexpr int MaxParam = 9999;
  static constexpr int MaxParams = 16;

  /// One byte of the stream. A sequence may arrive split over any number of calls.
  AnsiEvent Step(std::uint8_t Byte);
  /// The sequence the last Csi event (or ParseCsi) ended.
  const AnsiAction& Sequence() const { return Seq; }
  /// A sequence of digits and ';' standing whole in a block: P is just
  /// after its ESC [, End the block's end. When its final byte comes before
  /// End, Sequence() holds it, as Step would have made it, and the byte
  /// after the final one is returned. Anything else (the sequence goes on
  /// past End; a private, intermediate or breaking byte) returns null and
  /// changes nothing that Step reads: the caller steps the bytes instead.
  /// Only between sequences.
  const std::uint8_t* ParseCsi(const std::uint8_t* P, const std::uint8_t* End) {
    int Count = 0;  // parameters begun
    int V = -1;     // the one being read; -1 while empty
    for (; P < End; ++P) {
      const std::uint8_t B = *P;
      if (static_cast<unsigned>(B - '0') <= 9) {
        if (Count == 0) Count = 1;
        V = (V < 0 ? 0 : V) * 10 + (B - '0');
        if (V > MaxParam) V = MaxParam;
      } else if (B == ';') {
        if (Count == 0) Count = 1;
        // Parameters past the sixteenth are read and dropped: the digits
        // that follow go on into the sixteenth, as Step has them.
        if (Count < MaxParams) {
          Seq.Params[static_cast<std::size_t>(Count - 1)] = V;
          ++Count;
          V = -1;
        }
      } else if (B >= 0x40 && B <= 0x7E) {
        if (Count > 0) Seq.Params[static_cast<std::size_t>(Count - 1)] = V;
        Seq.Final = B;
        Seq.Private = 0;
        Seq.Intermediate = false;
        Seq.ParamCount = Count;
        return P + 1;
      } else {
        return nullptr;
      }
    }
    return nullptr;
  }
  /// True in the middle of a sequence.
  bool InSequence() const { return State != Ground; }

 private:
  enum StateKind : std::uint8_t { Ground, Escape, CsiParams };
  StateKind State = Ground;
  AnsiAction Seq;
  bool ParamStarted = false;
};

}  // namespace torvex
