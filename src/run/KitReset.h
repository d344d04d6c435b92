// Puts every kit variable back to the value it has before start-up. The
// program runs once per process; tests run many sessions in one and call this
// between them. Start-up's own reset (ResetKitRecords) keeps the hooks in
// KitWiring; this one forgets them too, and wires the run layer again.
#pragma once

namespace torvex {
void ResetKitState();
}  // namespace torvex
