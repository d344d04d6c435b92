// `vistorin --watch [NODE]`: a running door's local screen on this
// terminal, and this terminal's keys as that node's local keyboard.
#pragma once

#include <string>
#include <vector>

namespace torvex::host {

/// The key that leaves a node (the door goes on): Ctrl-], as in telnet.
inline constexpr unsigned char DetachKey = 0x1D;

/// Args are what follows --watch: nothing or a node number. Without a
/// node it attaches when exactly one door runs and lists them otherwise.
/// The exit status: 0 after a detach, a door's end or a listing; 1 when
/// no door could be watched; 2 for a wrong argument.
int RunWatcher(const std::vector<std::string>& Args);

}  // namespace torvex::host
