// Keys from the caller and the local keyboard, the hot keys, and the session clock.
#pragma once

namespace torvex {

/// An ordinary character from either side; hot keys and sysop keys run on the way.
char WaitKey();
/// WaitKey without the wait: the keys already typed on either side are
/// taken as WaitKey takes them (hot keys and sysop keys run and are used
/// up) until an ordinary character, which goes to Key (true); false when
/// none is left.
bool KeyIfAny(char& Key);
/// One key from either side, waiting if none is there; no hot keys.
char GetKey();
/// One step of the session clock: minutes, five-second checks, carrier.
void ClockTick();
/// The once-a-minute work of the clock.
void MinuteTick();
/// How long a key wait may sleep after a tick that read Second and
/// Hundredths: until just past the next five-second slot of ClockTick.
unsigned NextClockSlotMs(int Second, int Hundredths);
/// How far past the slot the wait ends, so that the tick after it is in the new slot.
inline constexpr unsigned SlotMarginMs = 10;

}  // namespace torvex
