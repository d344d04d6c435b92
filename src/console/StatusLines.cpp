#include "console/StatusLines.h"

#include "console/ScreenAccess.h"
#include "kit/DebugLog.h"
#include "kit/KitState.h"
#include "kit/KitWiring.h"
#include "kit/Services.h"
#include "kit/TextHelpers.h"

namespace torvex {

namespace {

// Black on light grey, over both rows.
constexpr std::uint8_t StatusAttr = 0x70;
constexpr std::size_t StatusWidth = 78;

// The live values of the macros, taken once per redraw so that both rows
// show the same moment.
struct MacroValues {
  std::string R, S, C, A, B;
};

MacroValues TakeMacroValues() {
  const DoorSessionRecord& D = DoorSession;
  MacroValues V;
  V.R = PadRight(LongToText(D.TimeLeft) + " Min", 8);
  V.S = PadRight(std::to_string(D.SecurityLevel), 5);
  V.C = TimeText().substr(0, 5);
  V.A = D.GraphicsMode == 1 ? "[ANSI]" : "      ";
  V.B = PadRight(FirstWords(1, ProperCase(D.BaudText)) + " Bps", 10);
  return V;
}

void Expand(Text<78>& Line, const MacroValues& V) {
  const std::pair<char, const std::string*> Macros[] = {
      {'R', &V.R}, {'S', &V.S}, {'C', &V.C}, {'A', &V.A}, {'B', &V.B}};
  std::string S = Line.Str();
  // Each pass settles the first "~": whatever stands there afterwards is a
  // value's first character or "?", so the passes move strictly rightwards
  // and end within 78 of them, even when a value (the caller's BaudText)
  // brings a "~" of its own.
  for (std::size_t P = S.find('~'); P != std::string::npos; P = S.find('~')) {
    for (const auto& [Letter, Value] : Macros) {
      if (P + 1 < S.size() && S[P + 1] == Letter) {
        S.replace(P, 2, *Value);
        if (S.size() > StatusWidth) S.resize(StatusWidth);
      }
    }
    if (S[P] == '~') S[P] = '?';
  }
  Line = S;
}


void BuildPageThree() {
  const DoorSessionRecord& D = DoorSession;
  StatusTop[2] = "Program started on: " + D.StartDate + " at " + D.StartTime.Str().substr(0, 5) +
                 "   Current Time : ~C   ~R Left";
  if (D.ReadExitinfo)
    StatusBottom[2] = "Flags:  A:[" + D.UserFlags[0] + "]  B:[" + D.UserFlags[1] + "]  C:[" + D.UserFlags[2] +
                      "]  D:[" + D.UserFlags[3] + "]   [Snoop " + OnOff(SnoopOn) + "]";
  else
    StatusBottom[2] = "Flags:  A:[        ]  B:[        ]  C:[        ]  D:[        ]   [Snoop " + OnOff(SnoopOn) + "]";
}

}  // namespace

void ExpandStatusMacros(Text<78>& Line) { Expand(Line, TakeMacroValues()); }

void RefreshStatus() {
  if (NodeCheckHook) NodeCheckHook();  // may end the program with 8

  const int X = Os.Screen ? Os.Screen->WhereX() : 1;
  const int Y = Os.Screen ? Os.Screen->WhereY() : 1;
  DrawWindow(1, 24, 80, 25, 0, 7, 0);  // a frame of spaces is the whole two-row window

  const MacroValues V = TakeMacroValues();
  BuildPageThree();
  if (RebuildStatusPages) RebuildStatusPages();
  // StatusPage is a plain global an application may set to anything; a page
  // outside 1-10 has no texts, so it shows as the bare bar.
  Text<78> Top, Bottom;
  if (StatusPage >= 1 && StatusPage <= StatusTop.size()) {
    Top = StatusTop[StatusPage - 1u];
    Bottom = StatusBottom[StatusPage - 1u];
  }
  Expand(Top, V);
  Expand(Bottom, V);
  WriteAt(2, 24, StatusAttr, Top);
  WriteAt(2, 25, StatusAttr, Bottom);

  if (Os.Screen) Os.Screen->GotoXY(X, Y);
}

void FillStatusPages() {
  const DoorSessionRecord& D = DoorSession;
  const int Spaces = 50 - static_cast<int>(D.UserLocation.size()) - static_cast<int>(D.UserName.size());
  StatusTop[0] = ProperCase(D.UserName) + " of " + ProperCase(D.UserLocation) + " at ~B" + RepeatChar(Spaces, ' ') +
                 "[Line " + D.NodeDigits + "]";

  std::string Name = ProgramName.Str();
  while (!Name.empty() && Name.back() == ' ') Name.pop_back();
  StatusBottom[0] = "Security: ~S  Time : ~R     ~A              " + PadLeft(Name, 20);

  StatusTop[1] = "BBS Name:   " + ProperCase(D.BbsName);
  StatusBottom[1] = "Sysop Name: " + ProperCase(D.SysopName);
}

void SelectStatusPage(std::uint8_t Page) {
  StatusLineOn = true;
  StatusPage = Page;
  if (Page == 10) {
    StatusLineOn = false;
    if (Os.Screen) {
      LocalScreenService& L = *Os.Screen;
      const int X = L.WhereX(), Y = L.WhereY();
      L.GotoXY(1, 24);
      L.ClrEol();
      L.GotoXY(1, 25);
      L.ClrEol();
      L.GotoXY(X, Y);
    }
  }
  if (StatusLineOn) RefreshStatus();
}

std::string FirstWords(int Count, std::string_view Text) {
  std::string Result;
  for (int Taken = 0; Taken < Count && !Text.empty(); ++Taken) {
    const std::size_t Space = Text.find(' ');
    const std::string_view Word = Text.substr(0, Space);
    Result.append(Word);
    Result.push_back(' ');
    Text.remove_prefix(Space == std::string_view::npos ? Text.size() : Space + 1);
  }
  if (!Result.empty()) Result.pop_back();
  return Cut255(std::move(Result));
}

}  // namespace torvex
