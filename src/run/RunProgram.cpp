#include "run/RunProgram.h"

#include "kit/DebugLog.h"
#include "kit/Ending.h"
#include "kit/KitState.h"
#include "kit/KitWiring.h"
#include "link/FossilPort.h"
#include "link/TextOutput.h"
#include "session/ExitInfo.h"

namespace torvex {

namespace {

// One step of the exit procedure. An ending inside it cannot start a second
// pass: a run-time error becomes the pending error (the hook then logs it,
// with its number as the exit code), and the remaining steps still run. An
// EndProgram inside a step (the caller hanging up during the farewell, say)
// ends that step only; the board still gets the code of the first ending,
// the one the log entry names.
void ExitStep(const std::function<void()>& Step) {
  try {
    Step();
  } catch (const RunTimeError& E) {
    ExitState.ExitCode = E.Code;
    ExitState.ErrorPending = true;
    ExitState.ErrorSegment = E.Segment;
    ExitState.ErrorOffset = E.Offset;
  } catch (const ProgramEnd&) {
  }
}

}  // namespace

void KitExitProc() {
  if (ExitState.Ending) return;
  ExitState.Ending = true;
  // The board gets the caller's terminal back blinking, as it was before
  // a picture drawn for iCE colours.
  if (IceColorsOn) ExitStep([] { SetIceColors(false); });
  if (DoorSession.BbsRa004 && DoorSession.ReadExitinfo) ExitStep([] { RestoreRa004Exitinfo(); });
  if (DoorSession.QbbsExitinfoKept && DoorSession.ReadExitinfo) ExitStep([] { RestoreQbbsExitinfo(); });
  if (!KeepFossil) {
    ExitStep([] {
      WriteDebugLog("De-initializing FOSSIL");
      FossilStop();
    });
  }
  if (ExitHook) ExitStep(ExitHook);
}

int RunProgram(const std::function<void()>& Body) {
  try {
    Body();
    ExitState.ExitCode = 0;
  } catch (const ProgramEnd& E) {
    ExitState.ExitCode = E.Code;
  } catch (const RunTimeError& E) {
    ExitState.ExitCode = E.Code;
    ExitState.ErrorPending = true;
    ExitState.ErrorSegment = E.Segment;
    ExitState.ErrorOffset = E.Offset;
  }
  KitExitProc();
  return ExitState.ExitCode & 0xFF;
}

}  // namespace torvex
