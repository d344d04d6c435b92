#include "host/DoorHost.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/Cp437.h"

#include "kit/EndSignal.h"
#include "kit/KitState.h"

namespace torvex::host {

namespace {

void OnEndSignal(int Sig) {
  // The session clock ends the door at its next tick; a wait in poll()
  // wakes at once because the handler does not restart it.
  EndSignalSeen = 1;
  if (Sig == SIGHUP) NoteHangupSignal();
}

}  // namespace

std::string ScreenText(const ScreenBuffer& Screen, bool StatusRows) {
  const int Last = StatusRows ? ScreenRows - 2 : ScreenRows;
  std::vector<std::string> Rows;
  for (int Row = 1; Row <= Last; ++Row) {
    std::string Line;
    for (int Col = 1; Col <= ScreenColumns; ++Col) {
      const std::uint8_t Ch = Screen.At(Col, Row).Ch;
      // Control codes stand for glyphs on the PC screen; in a line of text
      // they would act, so they read as blanks here.
      if (Ch < 0x20 || Ch == 0x7F) Line.push_back(' ');
      else AppendGlyphUtf8(Ch, Line);
    }
    while (!Line.empty() && Line.back() == ' ') Line.pop_back();
    Rows.push_back(std::move(Line));
  }
  while (!Rows.empty() && Rows.back().empty()) Rows.pop_back();
  std::size_t First = 0;
  while (First < Rows.size() && Rows[First].empty()) ++First;
  std::string Text;
  for (std::size_t I = First; I < Rows.size(); ++I) Text += Rows[I] + "\n";
  return Text;
}

void InstallEndSignals() {
  struct sigaction Sa {};
  Sa.sa_handler = OnEndSignal;
  sigemptyset(&Sa.sa_mask);
  Sa.sa_flags = 0;
  sigaction(SIGHUP, &Sa, nullptr);
  sigaction(SIGTERM, &Sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

DoorHost::DoorHost() {
  InstallEndSignals();
  Os.Clock = &Clock;
  Os.Wait = &Wait;
  Os.Env = &Env;
  Os.Files = &Files;

  Fossil = MakeFossilDriver(Env, &Wait);
  Os.Fossil = Fossil.get();
  FossilFailureReason = [this] { return Fossil->LastError(); };

  ConsoleOptions.LocalTty = Env.Get("LOCAL_TTY");
  ConsoleOptions.Term = Env.Get("TERM");
  ConsoleOptions.Clock = &Clock;
  ConsoleOptions.Wait = &Wait;
  // The status lines hold the F9 and F10 hints: on a terminal too short
  // for the whole screen they stay, and the top of the picture goes.
  ConsoleOptions.KeepBottomInView = [] { return StatusLineOn; };
  ConsoleOptions.SayWhenSmall = true;
  // Standard input and output may belong to the caller: not the sysop's
  // terminal until the drop file says otherwise.
  ConsoleOptions.CallerFds = {STDIN_FILENO, STDOUT_FILENO};
  UseConsole(OpenLocalConsole(ConsoleOptions));
  PortChosenHook = [this] { ChooseConsole(); };
  SysopNotice = [this](const std::string& Line) { Notice(Line); };
}

DoorHost::~DoorHost() { Finish(); }

void DoorHost::UseConsole(LocalConsole C) {
  Console = std::move(C);
  Os.Screen = Console.Screen;
  Os.Keyboard = Console.Keyboard;
}

void DoorHost::ChooseConsole() {
  if (PortChosen) return;
  PortChosen = true;
  if (Console.Painted) return;
  bool CallerOnStdio = !DoorSession.LocalMode && DoorSession.ComPort < 4 &&
                       NamesStandardStreams(Env.Get("FOSSIL_COM" + std::to_string(DoorSession.ComPort + 1)));
  if (CallerOnStdio) return;
  LocalConsoleOptions Sysop = ConsoleOptions;
  Sysop.CallerFds.clear();
  LocalConsole Painted = OpenLocalConsole(Sysop);
  if (!Painted.Painted) return;
  // Everything written while the console was undecided shows now, whole.
  Painted.Console->Buffer() = Console.Console->Buffer();
  Painted.Console->SetClearAttr(Console.Console->ClearAttrNow());
  UseConsole(std::move(Painted));
  Console.Paint();
}

void DoorHost::Notice(const std::string& Line) {
  // On the terminal the door paints, a line written now would land in the
  // middle of the picture; it waits for the terminal to be given back.
  if (Console.Painted && SameTerminal(STDERR_FILENO, Console.OutFd)) {
    if (Notices.size() < 100) Notices.push_back(Line);
    return;
  }
  std::fprintf(stderr, "%s\n", Line.c_str());
}

void DoorHost::Finish() {
  if (Finished) return;
  Finished = true;
  if (Fossil) Fossil->Shutdown();
  // Taken before the terminal is given back, as the last paint shows it.
  const std::string Ending = SessionStarted ? std::string() : ScreenText(Console.Console->Buffer(), StatusLineOn);
  if (Console.Restore) Console.Restore();
  // An ending before the caller's session began (no configuration file, a
  // wrong RASEM or RA, no driver on the port) is the sysop's to read. While
  // standard output may still have been the caller's line nothing was
  // painted there, and a painted alternate screen is gone once the door
  // has left it: its text goes to standard error as well.
  if (!Ending.empty()) std::fputs(Ending.c_str(), stderr);
  for (const std::string& Line : Notices) std::fprintf(stderr, "%s\n", Line.c_str());
  Notices.clear();
  if (Fossil && !Fossil->LastError().empty()) std::fprintf(stderr, "%s\n", Fossil->LastError().c_str());
  PortChosenHook = nullptr;
  FossilFailureReason = nullptr;
  SysopNotice = nullptr;
}

}  // namespace torvex::host
