// What each of the door's exit codes tells the board, in words a sysop
// reads: the one table for the watcher's last line, `vistorin --exit-code`,
// `make demo` and the trial board.
#pragma once

#include <string>

namespace torvex {

std::string ExitMeaning(int ExitCode);

/// What `vistorin --exit-code` says of a code it is given alone: the
/// ending, and where the code is also a run-time error the door ends
/// with, that error too.
std::string ExitCodeMeaning(int ExitCode);

}  // namespace torvex
