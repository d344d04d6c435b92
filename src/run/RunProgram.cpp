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
    PendRunTimeError(E);
  } catch (const ProgramEnd&) {
  }
}

// Where a run-time error happened, for the sysop and the developer: in the
// debug log and the sysop's notice. The board's log (the exit hook's entry)
// keeps the DOS-style address alone. A debug log that cannot be written is
// passed over here: it is the error itself, or the first one stands.
void NotePendingError() {
  const std::string Note = PendingErrorNote();
  TryWriteDebugLog(Note);
  if (SysopNotice) SysopNotice(Note);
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
  if (ExitState.ErrorPending) NotePendingError();
  if (ExitHook) ExitStep(ExitHook);
}

int RunProgram(const std::function<void()>& Body) {
  try {
    Body();
    ExitState.ExitCode = 0;
  } catch (const ProgramEnd& E) {
    ExitState.ExitCode = E.Code;
  } catch (const RunTimeError& E) {
    PendRunTimeError(E);
  }
  KitExitProc();
  return ExitState.ExitCode & 0xFF;
}

}  // namespace torvex
