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
  /// The sequence the last Csi event ended.
  const AnsiAction& Sequence() const { return Seq; }
  /// True in the middle of a sequence.
  bool InSequence() const { return State != Ground; }

 private:
  enum StateKind : std::uint8_t { Ground, Escape, CsiParams };
  StateKind State = Ground;
  AnsiAction Seq;
  bool ParamStarted = false;
};

}  // namespace torvex
