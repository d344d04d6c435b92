#include "run/KitStartup.h"

#include "console/ScreenAccess.h"
#include "kit/DebugLog.h"
#include "kit/KitState.h"
#include "kit/KitWiring.h"
#include "kit/Services.h"
#include "kit/TextHelpers.h"
#include "link/FossilPort.h"
#include "link/TextOutput.h"
#include "session/CheckDirectory.h"
#include "session/MultiNode.h"

namespace torvex {

void CheckNodeFiles() {
  if (DoorSession.MessageCheck) CheckOnlineMessage();
  CheckRaxit();
}

void ReadEnvOptions() {
  OutputBuffered = false;
  std::string Out = Os.Env->Get("OUTBUFF").substr(0, 12);
  if (!Out.empty()) Out = UpperCase(Out);
  if (Out == "ON") OutputBuffered = true;
  // Without OUTBUFF every byte waits for room, so the modem must be allowed
  // to hold us back: hardware flow control, on COM1 since no drop file has
  // been read yet.
  if (!OutputBuffered) EnableFlowControl();
  DoorSession.SemaphorePath = Os.Env->Get("RASEM").substr(0, 45);
  DoorSession.SemaphorePath = CheckDirectory(DoorSession.SemaphorePath);
  // An unset RASEM comes back from the check as a lone separator: no directory.
  if (DoorSession.SemaphorePath.View() == std::string_view(&DirSep, 1)) DoorSession.SemaphorePath = "";
}

void ResetKitRecords() {
  // The hooks the host and the application set are in KitWiring, which
  // this leaves as it is.
  KitState = KitRecord{};
}

void WireRun() { KitWiring.Run = {.NodeCheckHook = CheckNodeFiles}; }

void SetKitDefaults() {
  // The start values are the records' initialisers (ResetKitRecords); these
  // are the ones that are not constants.
  DoorSession.StartDate = DateText();
  DoorSession.StartTime = TimeText();
  WireRun();
  // The exit procedure is RunProgram's; it is installed by construction.

  // DOS's file-sharing module and its retry count have no Linux
  // counterpart: Linux never refuses a second open of a file, so there is
  // nothing to retry and ShareLoaded stays false.

  DebugOn = UpperCase(Os.Env->Get("QZ_DEBUG")) == "ON";
  if (DebugOn) LocalWriteLine(0, 15, 0, "Debugging Log enabled - QZ_DEBUG.LOG");
}

void KitStartup() {
  ResetKitRecords();
  DetectVideo();
  DetectDesqView();
  ReadEnvOptions();
  SetKitDefaults();
  Os.Screen->SetClearAttr(0x07);
  Os.Screen->ClrScr();
  NewLine();
  LocalWriteLine(0, 15, 0, "\xFE Compiled Using Torvex Version 3.2 Feb 26, 1992");
}

}  // namespace torvex
