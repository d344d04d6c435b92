// The program's entry path: the door's body runs inside RunProgram, every
// ending unwinds to it, and the kit's exit procedure runs exactly once.
#pragma once

#include <functional>

namespace torvex {

/// Runs Body (the program), catches every ending, runs KitExitProc exactly
/// once and returns the process exit code (0..255).
int RunProgram(const std::function<void()>& Body);

/// The kit's exit procedure: EXITINFO.BBS restores, the port's release, the
/// application's hook. Runs once per process; RunProgram calls it.
void KitExitProc();

}  // namespace torvex
