#include "kit/EndSignal.h"

#include "kit/Ending.h"

namespace torvex {

void CheckEndSignal() {
  if (!EndSignalSeen || ExitState.Ending) return;
  EndSignalSeen = 0;
  EndProgram(1);
}

}  // namespace torvex
