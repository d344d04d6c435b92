// The kit's start-up: every kit variable in a known state before the
// application's first statement, and the banner on the local screen.
#pragma once

namespace torvex {

/// Runs once, first of all the program's code. May end the program with 6
/// when RASEM names a directory that does not exist.
void KitStartup();
/// OUTBUFF, RASEM and the flow-control switch.
void ReadEnvOptions();
/// Every kit record back to its start values; the host's port hooks stay.
void ResetKitRecords();
/// The start values that are not constants (the start date and time, the
/// hooks); then QZ_DEBUG.
void SetKitDefaults();
/// The default exit hook: nothing.
void NoExitHook();
/// NodeCheckHook: the on-line message file when MessageCheck is on, then
/// the RAXIT semaphore.
void CheckNodeFiles();

}  // namespace torvex
