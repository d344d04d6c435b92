// Puts every kit variable back to the value it has before start-up. The
// program runs once per process; tests run many sessions in one and call this
// between them. Start-up's own reset (ResetKitRecords) keeps the host's port
// hooks; this one forgets them too.
#pragma once

namespace torvex {
void ResetKitState();
}  // namespace torvex
