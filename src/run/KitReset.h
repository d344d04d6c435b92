// Puts every kit variable back to the value it has before start-up. The
// program runs once per process; tests run many sessions in one and call this
// between them. SetKitDefaults then assigns the start values in its order.
#pragma once

namespace torvex {
void ResetKitState();
}  // namespace torvex
