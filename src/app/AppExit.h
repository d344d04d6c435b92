// How Vistorin ends: the error log PROG_ERR.LOG, the farewell texts, and
// the three hot-key actions.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/AppState.h"

namespace torvex {

/// Text and a line end to the caller and the local screen in AppBack/AppFore.
void AppWriteLine(std::string_view Text);
/// The same without a line end.
void AppWrite(std::string_view Text);

/// The exit hook: log entry, farewell, pause.
void AppExit();
/// The farewell text of an exit code (taken as one byte).
void Farewell(int Code);
/// Ctrl-C: exit code 0.
void QuickExit();
/// F9: hangs up on the caller, exit code 77.
void ForcedExit();
/// F10: back to the board, exit code 0.
void SysopReturn();

}  // namespace torvex
