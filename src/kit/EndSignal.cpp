#include "kit/EndSignal.h"

#include "kit/Ending.h"

namespace torvex {

void CheckEndSignal() {
  if (!EndSignalSeen || ExitState.Ending) return;
  const int Code = EndSignalSeen;
  EndSignalSeen = 0;
  EndProgram(Code);
}

}  // namespace torvex
