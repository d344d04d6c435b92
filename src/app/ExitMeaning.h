// What each of the door's exit codes tells the board, in words a sysop
// reads: for the watcher's last line and for `make demo`.
#pragma once

#include <string>

namespace torvex {

std::string ExitMeaning(int ExitCode);

}  // namespace torvex
