// Screen files at a modem's speed: an ANSImation drawn to be watched as it
// arrives shows only its last frame at today's speeds, and many art boards
// want the feel of the old lines for every picture.
//
// The bytes go out in small even steps at a set number of bits a second
// (10 bits a byte, as a modem sent them), the session clock ticking and the
// door asleep in the host's wait between steps, as in any wait. A key from
// either side shows the rest at full speed and is used up by that; Escape
// ends the file where it is. Hot keys and the sysop's keys act as they do
// at any key wait.
#pragma once

#include <cstddef>
#include <cstdint>

namespace torvex {

class Playback {
 public:
  /// The slowest and fastest speeds a modem line had (VISTORIN_BPS).
  static constexpr std::uint32_t MinBps = 300, MaxBps = 115200;
  /// A step: the bytes of this long go together (at least one byte).
  static constexpr unsigned StepMs = 20;
  /// No wait between steps is longer than this.
  static constexpr unsigned MaxWaitMs = 100;

  /// Bps 0: full speed, nothing paced.
  explicit Playback(std::uint32_t Bps);

  /// The bytes are being paced (no key has come yet).
  bool Paced() const { return Mode == State::Paced; }
  /// Escape has ended the file: the rest is not sent.
  bool Ended() const { return Mode == State::Ended; }

  /// How many of Want bytes go now; they count as sent. While paced,
  /// waits for the next step when no byte is due, taking the keys typed
  /// meanwhile: at least one byte, or Want once a key has sped the file
  /// up, or 0 once Escape has ended it. At full speed, Want.
  std::size_t Allow(std::size_t Want);

 private:
  enum class State : std::uint8_t { Full, Paced, Ended };
  /// Bytes due by now (from the step that starts the file on).
  std::uint64_t DueBy(std::uint64_t NowMs) const;
  /// The keys typed since the last look.
  void TakeKeys();

  State Mode;
  std::uint32_t Bps;
  std::uint64_t StepBytes = 1;   ///< a step's bytes
  std::uint64_t StartMs = 0;     ///< when the schedule began (moved on after a hold-up)
  std::uint64_t Sent = 0;        ///< bytes let go so far
  bool Started = false;
};

}  // namespace torvex
