// Pointing the kit's services at stand-ins: the unit tests' fixture, the
// fuzz targets' kit and the benchmarks start a kit with StartKit and end it
// with EndKit.
#pragma once

#include "kit/Services.h"
#include "run/KitReset.h"

namespace torvex::testing {

/// The kit back to its start state, and Os pointed at Using (what it leaves
/// null stays null).
inline void StartKit(const Services& Using) {
  ResetKitState();
  Os = Using;
}

/// Os pointed at nothing, and the kit back to its start state.
inline void EndKit() {
  Os = Services{};
  ResetKitState();
}

}  // namespace torvex::testing
