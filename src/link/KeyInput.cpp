// Placeholder until the terminal I/O work lands.
#include "link/KeyInput.h"
namespace torvex {
char WaitKey() { return 13; }
char GetKey() { return 13; }
void ClockTick() {}
void MinuteTick() {}
}  // namespace torvex
