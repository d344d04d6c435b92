#include "run/KitReset.h"

#include "kit/Ending.h"
#include "kit/KitState.h"
#include "run/KitStartup.h"

namespace torvex {

void ResetKitState() {
  DoorSession = DoorSessionRecord{};
  PortChosenHook = nullptr;
  FossilFailureReason = nullptr;
  ExitHook = nullptr;
  NodeCheckHook = CheckNodeFiles;
  ProgramName = "";
  KeepFossil = true;
  OutputBuffered = false;
  ShareLoaded = false;
  DebugOn = false;
  FossilPresent = false;
  FossilInitFunction = 0;
  CurBack = 0; CurFore = 15; CurBlink = 0;
  SnoopOn = true;
  PendingKey = 0;
  OutputAborted = false;
  AbortKeysOn = false;
  AbortKeys.fill(false);
  AbortKeys[0] = true;
  DropAbortKey = false;
  ExtendedKey = false;
  KeyFromKeyboard = false;
  SysopKeysOn = UserKeysOn = false;
  for (auto& K : SysopKeys) K = "";
  for (auto& K : UserKeys) K = "";
  for (auto& A : SysopKeyActions) A = nullptr;
  for (auto& A : UserKeyActions) A = nullptr;
  IdleLimit = 5;
  IdleLeft = 5;
  IdleCounting = false;
  ClockHour = ClockMinute = ClockSecond = ClockHundredths = 0;
  LastMinuteStamp = 0;
  LastSlot = 0;
  AcceptSpecialChars = false;
  InputBuffer = "";
  StatusLineOn = false;
  StatusPage = 1;
  for (auto& T : StatusTop) T = "";
  for (auto& T : StatusBottom) T = "";
  ExplodeDelay = 100;
  SnowCheck = false;
  UnderDesqView = false;
  VideoAdapterSegment = 0;
  VideoSegment = VideoOffset = 0;
  ScreenError = 0;
  ScreenErrorReport = false;
  ResetExitState();
}

}  // namespace torvex
