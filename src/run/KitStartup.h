// The kit's start-up: every kit variable in a known state before the
// application's first statement, and the banner on the local screen.
#pragma once

namespace torvex {

/// Runs once, first of all the program's code. May end the program with 6
/// when RASEM names a directory that does not exist.
void KitStartup();
/// OUTBUFF, RASEM and the flow-control switch.
void ReadEnvOptions();
/// Every kit record back to its start values (KitState); the hooks in
/// KitWiring stay as the host and the application set them.
void ResetKitRecords();
/// The start values that are not constants (the start date and time, the
/// run layer's hooks); then QZ_DEBUG.
void SetKitDefaults();
/// The run layer's hooks in KitWiring, all of them: NodeCheckHook.
void WireRun();
/// NodeCheckHook: the on-line message file when MessageCheck is on, then
/// the RAXIT semaphore.
void CheckNodeFiles();

}  // namespace torvex
