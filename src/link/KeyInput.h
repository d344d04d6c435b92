// Keys from the caller and the local keyboard, the hot keys, and the session clock.
#pragma once

namespace torvex {

/// An ordinary character from either side; hot keys and sysop keys run on the way.
char WaitKey();
/// One key from either side, waiting if none is there; no hot keys.
char GetKey();
/// One step of the session clock: minutes, five-second checks, carrier.
void ClockTick();
/// The once-a-minute work of the clock.
void MinuteTick();

}  // namespace torvex
