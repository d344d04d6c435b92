#include "host/DoorHost.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/term/Cp437.h"
#include "kit/DebugLog.h"
#include "kit/EndSignal.h"
#include "kit/KitState.h"
#include "kit/KitWiring.h"
#include "kit/OutsideText.h"

namespace torvex::host {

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

DoorHost::DoorHost() {
  InstallEndSignals();
  Os.Clock = &Clock;
  Os.Wait = &Wait;
  Os.Env = &Env;
  Os.Files = &Files;

  Fossil = MakeFossilDriver(Env, &Wait);
  Os.Fossil = Fossil.get();
  Fossil->OnNote([] { FossilNoteWaiting = true; });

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
  Wire();
}

void DoorHost::Wire() {
  KitWiring.Host = {
      // The drop file has been read: the caller's line and the node are known.
      .PortChosenHook = [this] { PortChosen(); },
      .FossilFailureReason = [this] { return Fossil->LastError(); },
      .FossilNote = [this](std::string& Line) { return Fossil->TakeNote(Line); },
      .FossilNoteWaiting = FossilNoteWaiting,
      .SysopNotice = [this](const std::string& Line) { Notice(Line); },
  };
}

void DoorHost::PortChosen() {
  // Once: the drop file's reader and FossilStart both say so.
  if (PortKnown) return;
  PortKnown = true;
  // A line the drop file handed over (DOOR32.SYS) stands for its port
  // unless FOSSIL_COMn names one.
  if (!DoorSession.LocalMode && SharedLine.Kind != SharedLineKind::None)
    Fossil->OfferLine(DoorSession.ComPort, SharedLine);
  ChooseConsole();
  if (!Console.LocalTtyProblem.empty()) {
    // A sysop who set LOCAL_TTY looks there; an empty pane says nothing.
    const std::string Why = Console.LocalTtyProblem + "; the sysop's screen is " +
                            (Console.Painted ? "standard output" : "not shown (the door runs headless)");
    Notice("vistorin: " + Why);
    WriteDebugLog(Why);
  }
  OfferWatch();
}

DoorHost::~DoorHost() { Finish(); }

void DoorHost::UseConsole(LocalConsole C) {
  Console = std::move(C);
  Watched.Use(Console.Screen, Console.Keyboard);
  Os.Screen = &Watched;
  Os.Keyboard = &Watched;
  if (Watch) Watch->SetScreen(&Console.Console->Buffer());
}

bool DoorHost::StderrIsCallers() {
  // Until the drop file has said where the caller is, standard input and
  // output may be the caller's line: standard error on the same terminal or
  // socket (a board's pty on all three) may be the caller's too.
  if (PortKnown && (DoorSession.LocalMode || !Fossil->CallerOnStandardStreams(DoorSession.ComPort))) return false;
  struct stat Err {};
  if (fstat(STDERR_FILENO, &Err) != 0) return false;
  // A caller's line is a terminal, a socket or a pipe; a file that standard
  // output and error share (a log) is none.
  if (!S_ISCHR(Err.st_mode) && !S_ISSOCK(Err.st_mode) && !S_ISFIFO(Err.st_mode)) return false;
  for (int Fd : {STDIN_FILENO, STDOUT_FILENO}) {
    struct stat Caller {};
    if (fstat(Fd, &Caller) == 0 && Caller.st_dev == Err.st_dev && Caller.st_ino == Err.st_ino) return true;
  }
  return false;
}

void DoorHost::WithheldFromStderr(const std::string& Text) {
  // Standard error is the caller's line: the sysop reads it in the debug
  // log instead (QZ_DEBUG=ON).
  std::size_t At = 0;
  while (At < Text.size()) {
    std::size_t End = Text.find('\n', At);
    if (End == std::string::npos) End = Text.size();
    // After the kit's run: a debug log that cannot be written (the run
    // ended on it) is passed over, as nothing would catch its error here.
    if (End > At) TryWriteDebugLog("Not written to standard error, the caller's line: " + Text.substr(At, End - At));
    At = End + 1;
  }
}

void DoorHost::EarlyNotice(const std::string& Text) {
  if (StderrIsCallers()) Early += Text;
  else std::fputs(Text.c_str(), stderr);
}

void DoorHost::OfferWatch() {
  if (Watch || Env.Get("VISTORIN_WATCH") == "off") return;
  const int Node = std::atoi(DoorSession.NodeText.Str().c_str());
  const std::string Dir = watch::WatchDirectory(Env.Get("XDG_RUNTIME_DIR"), ::geteuid());
  auto W = std::make_unique<WatchServer>(Clock, &Wait);
  std::string Reason;
  if (Node < 1 || !PrepareWatchDirectory(Dir, ::geteuid(), Reason) || !W->Offer(Dir, Node, Reason)) {
    if (Node < 1) Reason = "node \"" + DoorSession.NodeText.Str() + "\" is no number";
    // The door goes on; only watching this node is not possible. Said as
    // every sysop notice is: not where the caller reads it (a board that
    // runs the door on a pty has standard error there too), and not over
    // the screen the door has painted on this terminal (a second door on
    // the node in the sysop's own terminal), where it waits for the end.
    Notice("vistorin: " + Reason + "; this node cannot be watched");
    WriteDebugLog("Watch socket not offered: " + Reason);
    return;
  }
  W->SetScreen(&Console.Console->Buffer());
  W->SetBeforeFrame([this] { Console.Console->Settle(); });
  W->SetStatusRows(ConsoleOptions.KeepBottomInView);
  W->SetInfo([Node] {
    return watch::NodeInfo{Node, DoorSession.UserName.Str(), DoorSession.TimeLeft, DoorSession.StartTime.Str()};
  });
  Watch = std::move(W);
  // Before the door sleeps, watchers get the screen as it is now; their
  // keys keep a wait from sleeping.
  Wait.AddBeforeWait([this] {
    if (Watch) Watch->Service(true);
  });
  Wait.AddPendingCheck([this] { return Watch && Watch->KeyPressed(); });
  Wait.AddWaitLimit([this] { return Watch ? Watch->WaitLimitMs() : HostWait::NoLimit; });
  Watched.Watch(Watch.get());
}

void DoorHost::ReportEnd(int ExitCode, const std::string& Meaning) {
  if (Watch) Watch->Ended(ExitCode, Meaning);
}

void DoorHost::ChooseConsole() {
  if (Console.Painted) return;
  bool CallerOnStdio = !DoorSession.LocalMode && Fossil->CallerOnStandardStreams(DoorSession.ComPort);
  if (CallerOnStdio) return;
  LocalConsoleOptions Sysop = ConsoleOptions;
  Sysop.CallerFds.clear();
  LocalConsole Painted = OpenLocalConsole(Sysop);
  if (!Painted.Painted) {
    Console.LocalTtyProblem = Painted.LocalTtyProblem;
    return;
  }
  // Everything written while the console was undecided shows now, whole.
  Painted.Console->Buffer() = Console.Console->Buffer();
  Painted.Console->SetClearAttr(Console.Console->ClearAttrNow());
  UseConsole(std::move(Painted));
  Console.Paint();
}

std::string DoorHost::Shown(const std::string& Line) {
  return EscapeControls(Line, LocaleReadsUtf8());
}

void DoorHost::Notice(const std::string& Line) {
  // A board that runs the door on a pty has standard error there too: the
  // caller must not read it; the debug log has the line.
  if (StderrIsCallers()) return;
  // On the terminal the door paints, a line written now would land in the
  // middle of the picture; it waits for the terminal to be given back.
  if (Console.Painted && SameTerminal(STDERR_FILENO, Console.OutFd)) {
    if (Notices.size() < 100) Notices.push_back(Line);
    return;
  }
  std::fprintf(stderr, "%s\n", Shown(Line).c_str());
}

void DoorHost::Finish() {
  if (Finished) return;
  Finished = true;
  if (Fossil) Fossil->Shutdown();
  Watched.Watch(nullptr);
  Watch.reset();
  // Taken before the terminal is given back, as the last paint shows it.
  const std::string Ending = SessionStarted ? std::string() : ScreenText(Console.Console->Buffer(), StatusLineOn);
  if (Console.Restore) Console.Restore();
  // An ending before the caller's session began (no configuration file, a
  // wrong RASEM or RA, no driver on the port) is the sysop's to read. While
  // standard output may still have been the caller's line nothing was
  // painted there, and a painted alternate screen is gone once the door
  // has left it: its text goes to standard error as well, unless that is,
  // or before the drop file is read may be, the caller's line (the debug
  // log has it then).
  const bool Callers = StderrIsCallers();
  if (!Early.empty()) WithheldFromStderr(Early);
  Early.clear();
  if (!Ending.empty() && !Callers) std::fputs(Ending.c_str(), stderr);
  else if (!Ending.empty()) WithheldFromStderr(Ending);
  // Notices name files and hold what the caller typed: shown, not run.
  for (const std::string& Line : Notices) std::fprintf(stderr, "%s\n", Shown(Line).c_str());
  Notices.clear();
  if (Fossil && !Fossil->LastError().empty()) {
    if (!Callers) std::fprintf(stderr, "%s\n", Shown(Fossil->LastError()).c_str());
    else WithheldFromStderr(Fossil->LastError());
  }
  KitWiring.Host = {};
  // Ended by SIGINT or SIGQUIT: its entry is written and everything given
  // back; the process now dies by that signal, as the board expects.
  DieBySignal();
}

}  // namespace torvex::host
