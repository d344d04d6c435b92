#include "kit/DebugLog.h"

#include "kit/DosFile.h"
#include "kit/Ending.h"
#include "kit/KitState.h"
#include "kit/OutsideText.h"
#include "kit/Text.h"

namespace torvex {

namespace {
std::string TwoDigits(int V) {
  std::string S = std::to_string(V);
  return S.size() == 1 ? "0" + S : S;
}
}  // namespace

std::string TimeText() {
  DateTime Now = Os.Clock->Now();
  return TwoDigits(Now.Hour) + ":" + TwoDigits(Now.Minute) + ":" + TwoDigits(Now.Second);
}

std::string DateText() {
  DateTime Now = Os.Clock->Now();
  std::string Year = TwoDigits(Now.Year);
  Year.erase(0, Year.size() >= 2 ? 2 : 0);  // 1992 gives 92, 2005 gives 05
  return TwoDigits(Now.Month) + "-" + TwoDigits(Now.Day) + "-" + Year;
}

void WriteDebugLog(std::string_view Message) {
  if (!DebugOn) return;
  // Doors of several nodes trace into one file: each line goes in whole,
  // and a log another door has just created is appended to, not emptied.
  TextWriter Log;
  bool Created;
  CheckIo(Log.AppendOrCreate("QZ_Debug.Log", Created));
  // Messages carry names from drop files and what the caller typed: their
  // control bytes are shown, never written raw for a sysop's `cat` to run.
  std::string Line = Cut255(DateText() + "  " + TimeText() + "   " + EscapeControls(Message));
  CheckIo(Log.WriteWhole(Line + "\r\n"));
  CheckIo(Log.Close());
}

bool TryWriteDebugLog(std::string_view Message) {
  try {
    WriteDebugLog(Message);
    return true;
  } catch (const RunTimeError&) {
    return false;
  }
}

}  // namespace torvex
