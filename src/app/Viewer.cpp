#include "app/Viewer.h"

#include "app/AppExit.h"
#include "app/DoorConfig.h"
#include "app/Pictures.h"
#include "console/StatusLines.h"
#include "kit/Ending.h"
#include "kit/KitState.h"
#include "kit/KitWiring.h"
#include "kit/Services.h"
#include "kit/TextHelpers.h"
#include "link/FossilPort.h"
#include "link/KeyInput.h"
#include "link/LineInput.h"
#include "link/ShowFile.h"
#include "link/TextOutput.h"
#include "run/KitStartup.h"
#include "session/DropFile.h"

namespace torvex {

void BuildStatusTexts() {
  StatusTop[0] = PadRight(DoorSession.UserName, 20) + PadRight(DoorSession.BaudText, 5) +
                 CentreText("Vistorin v1.0", 41) +
                 PadLeft("Time Left: " + LongToText(DoorSession.TimeLeft), 21);
  StatusBottom[0] = PadRight("[F9] Twit User", 21) + CentreText("Thanks for Supporting Shareware", 30) +
                    PadLeft("[F10] Return to BBS", 26);
}

void AskAnsi() {
  AppBack = 0;
  AppFore = 15;
  ClearScreen();
  CursorTo(1, 1);
  AppWriteLine("[Must have ANSI color for this game] ");
  AppWrite("Do you have ANSI.SYS installed [Y/N] ? ");
  AnsiAnswer = LineInput("", 0, 40);
  if (AnsiAnswer == "N" || AnsiAnswer == "n") EndProgram(75);
  DoorSession.GraphicsMode = 1;
}

void ShowTitle() {
  AppBack = 0;
  ShowFile(TitleFile);
  AppFore = 14;
  AppBack = 0;
  CursorTo(22, 1);
  AppWrite("Press [");
  AppFore = 15;
  AppWrite("ANY KEY");
  AppFore = 14;
  AppWrite("] to continue..");
  WaitKey();
  AppFore = 12;
  AppBack = 0;
}

void ShowMenu() {
  AppBack = 0;
  ShowFile(MenuFile);
}

void ShowPicture() {
  if (PictureChoice.empty()) return;
  std::string Name = PictureChoice + ".ans";
  // The answer names a picture in the current directory and nothing else:
  // a path or a drive opens no file and reads as a missing picture.
  if (Name.find_first_of("\\/:") != std::string::npos) {
    DoorWriteLine(0, 14, 0, "Error :2 File Not Found...");
  } else {
    ShowFile(Name);
  }
  WaitKey();
}

void WireViewer() {
  // Page 1 shows the time left as text, not as a macro: it is rebuilt at
  // every redraw, so it follows the minutes as page 3 does.
  KitWiring.App = {.ExitHook = AppExit, .RebuildStatusPages = BuildStatusTexts};
}

void SetUpViewer() {
  WireViewer();
  SysopKeysOn = true;
  UserKeysOn = true;
  UserKeys[0] = std::string(1, '\x03');
  UserKeyActions[0] = QuickExit;
  SysopKeys[0] = std::string("\0C", 2);  // F9
  SysopKeyActions[0] = ForcedExit;
  SysopKeys[1] = std::string("\0D", 2);  // F10
  SysopKeyActions[1] = SysopReturn;
  DoorSession.ReadExitinfo = false;
  DoorSession.UserName = "";
  StatusLineOn = true;
  AcceptSpecialChars = true;
  DoorSession.MultiNode = true;
}

void VistorinMain() {
  KitStartup();
  ClearScreen();
  SetUpViewer();
  SetUpPlayback();

  BuildStatusTexts();
  ReadDoorConfig();
  if (DropConverted) WriteDoorSys();
  GetDorinfo(DoorSession.NodeText, DropPath);
  BuildStatusTexts();

  if (!FossilStart()) {
    LocalWrite(CurBack, CurFore, CurBlink, "\x07");
    LocalWriteLine(CurBack, CurFore, CurBlink, "WARNING!  Fossil not detected!");
    // Boards throw the door's standard error away: without an entry in
    // PROG_ERR.LOG the sysop sees callers bounce and nothing else.
    LineNotOpened = true;
    LineProblem = FossilFailureReason ? FossilFailureReason() : std::string();
    EndProgram(0);
  }
  LocalWriteLine(CurBack, CurFore, CurBlink, "Fossil detected");

  RefreshStatus();
  StatusPage = 1;
  SetColor(0, 12, 0);

  AskAnsi();
  ShowTitle();
  for (;;) {
    ShowMenu();
    AppFore = 14;
    AppWrite(" ");
    AppWrite("Enter number of picture you'd like to view, [");
    AppFore = 15;
    AppWrite("ENTER");
    AppFore = 14;
    AppWrite("] to quit ? ");
    PictureChoice = LineInput("", 0, 3);
    ShowPicture();
    if (PictureChoice.empty() || PictureChoice == " ") break;
  }
  EndProgram(0);
}

}  // namespace torvex
