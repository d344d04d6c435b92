#include "host/DoorHost.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "kit/EndSignal.h"
#include "kit/KitState.h"

namespace torvex::host {

namespace {

void OnEndSignal(int Sig) {
  // The session clock ends the door at its next tick; a wait in poll()
  // wakes at once because the handler does not restart it.
  EndSignalSeen = 1;
  if (Sig == SIGHUP) NoteHangupSignal();
  HostWait::WakeFromSignal();
}

}  // namespace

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
  // Standard input and output may belong to the caller: not the sysop's
  // terminal until the drop file says otherwise.
  ConsoleOptions.CallerFds = {STDIN_FILENO, STDOUT_FILENO};
  UseConsole(OpenLocalConsole(ConsoleOptions));
  if (!Console.Painted) PortChosenHook = [this] { ChooseConsole(); };
}

DoorHost::~DoorHost() { Finish(); }

void DoorHost::UseConsole(LocalConsole C) {
  Console = std::move(C);
  Os.Screen = Console.Screen;
  Os.Keyboard = Console.Keyboard;
}

void DoorHost::ChooseConsole() {
  if (Console.Painted) return;
  bool CallerOnStdio = !DoorSession.LocalMode && DoorSession.ComPort < 4 &&
                       NamesStandardStreams(Env.Get("FOSSIL_COM" + std::to_string(DoorSession.ComPort + 1)));
  if (CallerOnStdio) return;
  LocalConsoleOptions Sysop = ConsoleOptions;
  Sysop.CallerFds.clear();
  LocalConsole Painted = OpenLocalConsole(Sysop);
  if (!Painted.Painted) return;
  // What was written so far shows at the first paint.
  Painted.Console->Buffer() = Console.Console->Buffer();
  Painted.Console->SetClearAttr(Console.Console->ClearAttrNow());
  UseConsole(std::move(Painted));
}

void DoorHost::Finish() {
  if (Finished) return;
  Finished = true;
  if (Fossil) Fossil->Shutdown();
  if (Console.Restore) Console.Restore();
  if (Fossil && !Fossil->LastError().empty()) std::fprintf(stderr, "%s\n", Fossil->LastError().c_str());
  PortChosenHook = nullptr;
  FossilFailureReason = nullptr;
}

}  // namespace torvex::host
