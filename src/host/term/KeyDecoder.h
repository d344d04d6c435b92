// Turns the bytes a terminal sends for its keys into PC keyboard bytes:
// ordinary bytes as themselves, a UTF-8 character as its code page 437
// byte, function, cursor and Alt keys as a 0 byte followed by the PC scan
// code. Pure: bytes and the time they arrived go
// in, so a lone ESC (nothing after it within EscapeWaitMs) can be told from
// the start of a sequence without a real clock.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace torvex::host {

/// PC scan codes of the keys a terminal can send as a sequence.
namespace Scan {
inline constexpr std::uint8_t F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F, F6 = 0x40,
                              F7 = 0x41, F8 = 0x42, F9 = 0x43, F10 = 0x44, F11 = 0x85, F12 = 0x86;
inline constexpr std::uint8_t Home = 0x47, Up = 0x48, PgUp = 0x49, Left = 0x4B, Right = 0x4D,
                              End = 0x4F, Down = 0x50, PgDn = 0x51, Ins = 0x52, Del = 0x53;
}  // namespace Scan

/// A terminal's key sequence and the PC key it stands for.
using KeySequence = std::pair<std::string, std::uint8_t>;

/// The scan code of Alt with a letter or digit, 0 for any other byte.
std::uint8_t AltScanCode(std::uint8_t Ch);

class KeyDecoder {
 public:
  static constexpr std::uint64_t EscapeWaitMs = 50;

  /// Sequences are matched longest first; later entries with the same
  /// bytes as earlier ones are ignored.
  explicit KeyDecoder(std::vector<KeySequence> Sequences);

  /// Bytes read from the terminal at NowMs.
  void Feed(std::string_view Bytes, std::uint64_t NowMs);
  /// True when a key byte can be taken at NowMs.
  bool KeyReady(std::uint64_t NowMs);
  /// The next key byte; only after KeyReady said true.
  std::uint8_t Take();
  /// True while bytes wait to be told apart (an ESC not yet resolved).
  bool Undecided() const { return !Pending.empty(); }

 private:
  void Resolve(std::uint64_t NowMs);
  /// Pending starts with a byte of 80h or above: takes one UTF-8
  /// character (or the byte alone, when it starts none). False while the
  /// character is not whole and more of it may come.
  bool DecodeUtf8(bool TimedOut);
  /// Longest sequence that Pending starts with; its length, or 0.
  std::size_t MatchAt(std::uint8_t& ScanOut) const;
  bool IsPrefix() const;
  void Emit(std::uint8_t Scan) { Keys.push_back(0); Keys.push_back(Scan); }

  std::vector<KeySequence> Table;
  std::string Pending;
  std::uint64_t LastByteMs = 0;
  std::deque<std::uint8_t> Keys;
};

}  // namespace torvex::host
