// The parse state of the local ANSI driver: bytes in, one action out per
// byte. It knows nothing of the screen; AnsiInterpreter applies the actions.
// Screen files are hostile input: parameters are capped and counted, so no
// sequence can make the driver loop long or grow memory.
#pragma once

#include <array>
#include <cstdint>

namespace torvex {

struct AnsiAction {
  enum Kind : std::uint8_t {
    None,     ///< byte consumed (part of a sequence, or swallowed)
    Print,    ///< show Byte as its glyph
    Control,  ///< C0 control byte: CR, LF, BS, TAB, BEL, NUL
    Csi,      ///< a complete ESC [ ... sequence ending in Final
  };
  Kind What = None;
  std::uint8_t Byte = 0;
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

class AnsiParser {
 public:
  /// Largest parameter value kept; anything larger reads as this.
  static constexpr int MaxParam = 9999;
  static constexpr int MaxParams = 16;

  /// One byte of the stream. A sequence may arrive split over any number of calls.
  AnsiAction Step(std::uint8_t Byte);
  /// True in the middle of a sequence.
  bool InSequence() const { return State != Ground; }

 private:
  enum StateKind : std::uint8_t { Ground, Escape, CsiParams };
  StateKind State = Ground;
  AnsiAction Seq;
  bool ParamStarted = false;
};

}  // namespace torvex
