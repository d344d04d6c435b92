#include "run/KitStartup.h"

#include "console/ScreenAccess.h"
#include "kit/DebugLog.h"
#include "kit/KitState.h"
#include "kit/Services.h"
#include "kit/TextHelpers.h"
#include "link/FossilPort.h"
#include "link/TextOutput.h"
#include "session/CheckDirectory.h"
#include "session/MultiNode.h"

namespace torvex {

void NoExitHook() {}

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

void SetKitDefaults() {
  DoorSession.RaxitCheck = false;
  DoorSession.MultiNode = false;
  for (auto& T : StatusTop) T = "";
  for (auto& T : StatusBottom) T = "";
  StatusPage = 1;
  DoorSession.UseDorinfo1 = true;
  DoorSession.BbsRa004 = DoorSession.BbsRa1xx = DoorSession.BbsRa110 = DoorSession.BbsQbbs275 = false;
  DoorSession.QbbsExitinfoKept = false;
  KeepFossil = true;
  DoorSession.SysopWindowAtStart = true;
  DoorSession.ExitinfoFile = "";
  DoorSession.ExitPath = "";
  ProgramName = "";
  ExplodeDelay = 100;
  DoorSession.TimeLeft = 5;
  LastSlot = 0;
  LastMinuteStamp = 0;
  DoorSession.GraphicsMode = 0;
  DoorSession.LocalMode = true;
  StatusLineOn = false;
  DoorSession.ReadExitinfo = true;
  DoorSession.UseDoorSys = false;
  DoorSession.MessageCheck = false;
  DoorSession.ScreenLength = 24;
  DoorSession.NodeText = "1";
  DoorSession.NodeDigits = "01";
  CurBack = 0;
  CurFore = 15;
  CurBlink = 0;
  FossilPresent = false;
  DoorSession.ComPort = 0;
  IdleLimit = 5;
  IdleLeft = IdleLimit;
  SnoopOn = true;
  AcceptSpecialChars = false;
  PendingKey = 0;
  OutputAborted = false;
  AbortKeysOn = false;
  AbortKeys.fill(false);
  AbortKeys[0] = true;
  DoorSession.StartDate = DateText();
  DoorSession.StartTime = TimeText();
  ExtendedKey = false;
  SysopKeysOn = false;
  UserKeysOn = false;
  ExitHook = NoExitHook;
  NodeCheckHook = CheckNodeFiles;
  // The exit procedure is RunProgram's; it is installed by construction.

  // DOS's file-sharing module and its retry count have no Linux
  // counterpart: Linux never refuses a second open of a file, so there is
  // nothing to retry and ShareLoaded stays false.
  ShareLoaded = false;

  DebugOn = UpperCase(Os.Env->Get("QZ_DEBUG")) == "ON";
  if (DebugOn) LocalWriteLine(0, 15, 0, "Debugging Log enabled - QZ_DEBUG.LOG");
}

void KitStartup() {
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
