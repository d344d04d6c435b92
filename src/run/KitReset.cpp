#include "run/KitReset.h"

#include "kit/Ending.h"
#include "kit/KitState.h"
#include "kit/KitWiring.h"
#include "run/KitStartup.h"

namespace torvex {

void ResetKitState() {
  KitState = KitRecord{};
  KitWiring = KitWiringRecord{};
  WireRun();
  ResetExitState();
}

}  // namespace torvex
