#include "link/Playback.h"

#include <algorithm>

#include "kit/KitState.h"
#include "kit/Services.h"
#include "link/FossilPort.h"
#include "link/KeyInput.h"

namespace torvex {

namespace {

constexpr char Esc = 27;
constexpr std::uint64_t BitsPerByte = 10;  // a start bit, eight data bits, a stop bit
/// A schedule behind by more than this many steps (the line or the sysop
/// held the door up) goes on from where it is instead of catching up.
constexpr std::uint64_t MaxStepsBehind = Playback::MaxWaitMs / Playback::StepMs;

}  // namespace

Playback::Playback(std::uint32_t B) : Mode(B ? State::Paced : State::Full), Bps(B) {
  StepBytes = std::max<std::uint64_t>(1, std::uint64_t{Bps} * StepMs / (1000 * BitsPerByte));
}

std::uint64_t Playback::DueBy(std::uint64_t NowMs) const {
  return StepBytes + (NowMs - StartMs) * Bps / (1000 * BitsPerByte);
}

std::size_t Playback::Allow(std::size_t Want) {
  if (Mode == State::Full) return Want;
  if (Mode == State::Ended || Want == 0) return 0;
  if (!Started) {
    Started = true;
    StartMs = Os.Clock->MonotonicMs();
  }
  for (;;) {
    const std::uint64_t Now = Os.Clock->MonotonicMs();
    std::uint64_t Due = DueBy(Now);
    if (Due > Sent) {
      if (Due - Sent > MaxStepsBehind * StepBytes) {
        // The schedule starts again here with one step.
        StartMs = Now - std::min<std::uint64_t>(Now, Sent * 1000 * BitsPerByte / Bps);
        Due = Sent + StepBytes;
      }
      const std::size_t Take = static_cast<std::size_t>(std::min<std::uint64_t>(Want, Due - Sent));
      Sent += Take;
      return Take;
    }
    // The next step is due when a whole step's bytes are.
    const std::uint64_t NextMs = StartMs + (Sent * 1000 * BitsPerByte + Bps - 1) / Bps;
    const unsigned WaitMs = static_cast<unsigned>(std::clamp<std::uint64_t>(NextMs > Now ? NextMs - Now : 1, 1, MaxWaitMs));
    ClockTick();
    TakeKeys();
    if (Mode == State::Full) return Want;
    if (Mode == State::Ended) return 0;
    Os.Wait->IdleWait(WaitMs);
  }
}

void Playback::TakeKeys() {
  char Key;
  if (!KeyIfAny(Key)) return;
  if (Key != Esc) {
    Mode = State::Full;
    return;
  }
  if (!KeyFromKeyboard && !DoorSession.LocalMode && CharWaiting()) {
    // A cursor or function key of the caller's terminal is ESC and a
    // sequence sent in one piece (ESC [ A, ESC O P): a key like any other,
    // taken whole so that none of it is left for the next prompt.
    const std::uint8_t Next = ReceiveChar();
    if (Next == '[' || Next == 'O') {
      for (int I = 0; I < 16 && CharWaiting(); ++I) {
        const std::uint8_t C = ReceiveChar();
        if (C >= 0x40 && C <= 0x7E) break;  // its final byte
      }
      Mode = State::Full;
      return;
    }
    // ESC and another key at once: an Alt key of a terminal that sends
    // ESC before the key; taken as the Escape it starts with.
  }
  Mode = State::Ended;
}

}  // namespace torvex
