#include "session/MultiNode.h"

#include <memory>
#include <vector>

#include "kit/DebugLog.h"
#include "kit/DosError.h"
#include "kit/DosFile.h"
#include "kit/Ending.h"
#include "kit/KitState.h"
#include "kit/Services.h"
#include "kit/Text.h"
#include "kit/TextHelpers.h"
#include "link/TextOutput.h"
#include "session/CheckDirectory.h"

namespace torvex {

namespace {
// ".\" of the board's directory texts: the current directory.
inline constexpr char CurrentDir[] = {'.', DirSep, '\0'};
}  // namespace

std::string GetSystemPath() {
  Text<45> D = Os.Env->Get("RA");
  if (D.empty()) D = Os.Env->Get("QUICK");
  if (D.empty()) {
    if (DoorSession.BbsQbbs275 || DoorSession.BbsRa1xx) {
      LocalWrite(0, 15, 0, "\xFE WARNING!  Environment Variable ");
      if (DoorSession.BbsQbbs275) LocalWrite(0, 14, 0, "QUICK ");
      if (DoorSession.BbsRa1xx) LocalWrite(0, 14, 0, "RA ");
      LocalWriteLine(0, 15, 0, "is not set.");
      LocalWriteLine(0, 13, 1, "\xFE Multi-Node FUNCTIONs have been disabled!");
      Os.Wait->Pause(2000);
      DoorSession.BbsRa1xx = false;
      DoorSession.BbsQbbs275 = false;
      DoorSession.MultiNode = false;
    }
    D = CurrentDir;
  }
  // The variable is kept to 45 characters; the separator CheckDirectory adds
  // is not cut off again, or a 45-character directory would run into the
  // file names composed after it.
  return CheckDirectory(D);
}

std::int16_t FindUseronNode() {
  if (!DoorSession.MultiNode || (!DoorSession.BbsRa1xx && !DoorSession.BbsQbbs275)) return 1;
  std::int16_t Result = -1;
  const std::string Name = GetSystemPath() + "useron.bbs";
  std::size_t RecordSize = 66;
  if (!DoorSession.BbsQbbs275) {
    // RemoteAccess 1.0x records are 67 bytes; a file that is no whole number
    // of them comes from 1.10, whose records are 104 bytes.
    DoorSession.BbsRa110 = FileSizeOf(Name) % 67 != 0;
    RecordSize = DoorSession.BbsRa110 ? 104 : 67;
  }
  std::unique_ptr<FileHandle> F;
  if (Os.Files->Open(Name, OpenMode::Read, F) != 0) return 0;
  const std::string Wanted = UpperCase(DoorSession.UserName);
  std::vector<std::uint8_t> Rec(RecordSize);
  for (std::int16_t Count = 1;; ++Count) {
    const std::size_t Have = ReadFullOrEnd(*F, Rec);
    if (Have == 0) break;
    if (Have < RecordSize) {
      F->Close();
      RunError(IoReadError);  // a last record cut short
    }
    // The name text at the start of the record; a corrupt length stays inside it.
    std::size_t Len = Rec[0] < RecordSize - 1 ? Rec[0] : RecordSize - 1;
    std::string_view RecName(reinterpret_cast<const char*>(Rec.data() + 1), Len);
    if (UpperCase(RecName) == Wanted) Result = Count;
  }
  CheckIo(F->Close());
  return Result;
}

void CheckOnlineMessage() {
  if (DoorSession.BbsRa1xx || DoorSession.BbsQbbs275)
    DoorSession.MessageWaiting = FileExists(DoorSession.OnlineMessageName);
  else
    DoorSession.MessageWaiting = false;
}

void CheckRaxit() {
  if (!DoorSession.BbsRa1xx || !DoorSession.RaxitCheck) return;
  Text<45> Name = DoorSession.SemaphorePath + "RAXIT";
  std::string_view Digits = DoorSession.NodeDigits;
  if (!Digits.empty() && Digits[0] == '0') Digits.remove_prefix(1);
  Name = Name + Digits;
  Name = Name + ".*";
  if (FileExists(Name)) EndProgram(8);
}

void AssignOnlineMessageName() {
  if (DoorSession.BbsRa1xx) WriteDebugLog("Assigning Online Message Name for RA 1.xx");
  if (DoorSession.BbsQbbs275) WriteDebugLog("Assigning Online Message Name for QBBS 2.75");
  DoorSession.OnlineMessageName = "";
  if (DoorSession.BbsRa1xx && DoorSession.MultiNode) {
    DoorSession.BbsRa110 = true;
    const std::string D = GetSystemPath();  // may turn multi-node off and give ".\"
    if (FileSizeOf(D + "useron.bbs") % 67 == 0) DoorSession.BbsRa110 = false;
    const std::string N = std::to_string(FindUseronNode());
    DoorSession.OnlineMessageName = D + "node0" + N + ".ra";
    if (DoorSession.BbsRa110) {
      const std::string S = DoorSession.SemaphorePath.empty() ? D : DoorSession.SemaphorePath.Str();
      DoorSession.OnlineMessageName = S + "node" + N + ".ra";
    }
  }
  if (DoorSession.BbsQbbs275 && DoorSession.MultiNode) {
    const std::string D = GetSystemPath();
    const std::string N = std::to_string(FindUseronNode());
    DoorSession.OnlineMessageName = D + "node0" + N + ".dat";
  }
  if (DoorSession.BbsQbbs275 || DoorSession.BbsRa1xx)
    WriteDebugLog("Message name = " + DoorSession.OnlineMessageName);
}

}  // namespace torvex
