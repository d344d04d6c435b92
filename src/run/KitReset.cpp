#include "run/KitReset.h"

#include "kit/Ending.h"
#include "kit/KitState.h"
#include "run/KitStartup.h"

namespace torvex {

void ResetKitState() {
  KitState = KitRecord{};
  NodeCheckHook = CheckNodeFiles;
  ResetExitState();
}

}  // namespace torvex
