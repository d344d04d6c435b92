#include "host/DoorHost.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "kit/DebugLog.h"
#include "kit/EndSignal.h"
#include "kit/KitState.h"

namespace torvex::host {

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
  // The drop file has been read: the caller's line and the node are known.
  PortChosenHook = [this] { PortChosen(); };
}

void DoorHost::PortChosen() {
  // A line the drop file handed over (DOOR32.SYS) stands for its port
  // unless FOSSIL_COMn names one.
  if (!DoorSession.LocalMode && SharedLine.Kind != SharedLineKind::None)
    Fossil->OfferLine(DoorSession.ComPort, SharedLine);
  ChooseConsole();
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
  if (DoorSession.LocalMode || !Fossil->CallerOnStandardStreams(DoorSession.ComPort)) return false;
  struct stat Err {};
  if (fstat(STDERR_FILENO, &Err) != 0) return false;
  for (int Fd : {STDIN_FILENO, STDOUT_FILENO}) {
    struct stat Caller {};
    if (fstat(Fd, &Caller) == 0 && Caller.st_dev == Err.st_dev && Caller.st_ino == Err.st_ino) return true;
  }
  return false;
}

void DoorHost::OfferWatch() {
  if (Watch || Env.Get("VISTORIN_WATCH") == "off") return;
  const int Node = std::atoi(DoorSession.NodeText.Str().c_str());
  const std::string Dir = watch::WatchDirectory(Env.Get("XDG_RUNTIME_DIR"), ::geteuid());
  auto W = std::make_unique<WatchServer>(Clock, &Wait);
  std::string Reason;
  if (Node < 1 || !PrepareWatchDirectory(Dir, ::geteuid(), Reason) || !W->Offer(Dir, Node, Reason)) {
    if (Node < 1) Reason = "node \"" + DoorSession.NodeText.Str() + "\" is no number";
    // The door goes on; only watching this node is not possible. A board
    // that runs the door on a pty has standard error there too: the caller
    // must not read it.
    if (!StderrIsCallers())
      std::fprintf(stderr, "vistorin: %s; this node cannot be watched\n", Reason.c_str());
    WriteDebugLog("Watch socket not offered: " + Reason);
    return;
  }
  W->SetScreen(&Console.Console->Buffer());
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
  Watched.Watch(nullptr);
  Watch.reset();
  if (Console.Restore) Console.Restore();
  if (Fossil && !Fossil->LastError().empty()) std::fprintf(stderr, "%s\n", Fossil->LastError().c_str());
  PortChosenHook = nullptr;
  FossilFailureReason = nullptr;
}

}  // namespace torvex::host
