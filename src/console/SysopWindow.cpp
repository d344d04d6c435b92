#include "console/SysopWindow.h"

#include <string>

#include "console/ScreenAccess.h"
#include "kit/KitState.h"
#include "kit/Services.h"
#include "kit/TextHelpers.h"

namespace torvex {

namespace {

// The connection speed: the word before the first space of BaudText, at
// most six characters; a BaudText of one word ('LOCAL') shows nothing.
std::string BaudWord(std::string_view Baud) {
  const std::size_t Space = Baud.find(' ');
  if (Space == std::string_view::npos) return std::string();
  return std::string(Baud.substr(0, Space < 6 ? Space : 6));
}

void ClearLocal() {
  if (!Os.Screen) return;
  Os.Screen->ClrScr();
  Os.Screen->GotoXY(1, 1);
}

}  // namespace

void ShowSysopWindow() {
  const DoorSessionRecord& D = DoorSession;
  const std::uint8_t White = MakeAttr(15, 0), Title = MakeAttr(12, 0);
  const std::uint8_t Label = MakeAttr(14, 0), Value = MakeAttr(2, 0);

  ClearLocal();
  ExplodeWindow(1, 2, 79, 14, 15, 0, 2);
  WriteAt(5, 2, White, "\xB9");
  WriteAt(6, 2, Title, " Torvex 3.2 ");
  WriteAt(18, 2, White, "\xCC");

  const char* LeftLabels[] = {"User:", "Location:", "Baud:", "Security:", "Time:",
                              "A-Flags:", "B-Flags:", "C-Flags:", "D-Flags:"};
  const std::string LeftValues[] = {
      D.UserName.Str(), D.UserLocation.Str(), BaudWord(D.BaudText), std::to_string(D.SecurityLevel),
      std::to_string(D.TimeLeft), D.UserFlags[0].Str(), D.UserFlags[1].Str(), D.UserFlags[2].Str(),
      D.UserFlags[3].Str()};
  const char* RightLabels[] = {"BBS Type:", "Buffers:", "Sysop Keys:", "User Keys:", "Local Mode:",
                               "Exit Path:", "Start Time:", "Start Date:", "Node:"};

  // Each column is written whole before the next, so a value that runs on
  // is cut by the next column's labels or values, and an ExitPath runs over
  // the frame into the rows below.
  for (int I = 0; I < 9; ++I) WriteAt(3, static_cast<std::uint8_t>(4 + I), Label, LeftLabels[I]);
  for (int I = 0; I < 9; ++I) WriteAt(13, static_cast<std::uint8_t>(4 + I), Value, LeftValues[I]);
  for (int I = 0; I < 9; ++I) WriteAt(42, static_cast<std::uint8_t>(4 + I), Label, RightLabels[I]);

  // More than one BBS-type flag may be true: each text overwrites the last.
  const std::pair<bool, const char*> BbsTypes[] = {{D.BbsRa004, "RemoteAccess V0.04"},
                                                   {D.BbsRa1xx, "RemoteAccess V1.0x"},
                                                   {D.BbsRa110, "RemoteAccess V1.10"},
                                                   {D.BbsQbbs275, "QuickBBS V2.75"}};
  for (const auto& [On, Name] : BbsTypes)
    if (On) WriteAt(54, 4, Value, Name);
  const std::string RightValues[] = {OnOff(OutputBuffered), OnOff(SysopKeysOn), OnOff(UserKeysOn),
                                     OnOff(D.LocalMode),    D.ExitPath.Str(),   D.StartTime.Str(),
                                     D.StartDate.Str(),     D.NodeText.Str()};
  for (int I = 0; I < 8; ++I) WriteAt(54, static_cast<std::uint8_t>(5 + I), Value, RightValues[I]);

  if (Os.Wait) Os.Wait->Pause(500);
  ClearLocal();
}

}  // namespace torvex
