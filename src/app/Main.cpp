// Vistorin's entry: the Linux services put in place, the door run through
// the kit's ending path, and the terminal given back on every ending.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/DoorConfig.h"
#include "app/Viewer.h"
#include "host/FossilDriver.h"
#include "host/HostWait.h"
#include "host/LocalConsole.h"
#include "host/PosixServices.h"
#include "kit/DebugLog.h"
#include "kit/EndSignal.h"
#include "kit/Ending.h"
#include "kit/KitState.h"
#include "kit/Services.h"

namespace {

using namespace torvex;

const char Version[] = "Vistorin 1.0 (Torvex door kit 3.2)";

void Usage() {
  std::printf(
      "usage: vistorin CONFIG\n"
      "\n"
      "A BBS door that shows the caller ANSI pictures. CONFIG is a three-line\n"
      "door configuration file: the node number, the drop-file directory and\n"
      "the drop file's name (DOOR.SYS, DORINFO1.DEF, SFDOORS.DAT, CURRUSER.BBS,\n"
      "CALLINFO.BBS or CHAIN.TXT).\n"
      "\n"
      "FOSSIL_COM1..FOSSIL_COM4 say where the caller's port is: unset or stdio\n"
      "(standard input and output), a serial device path, fd:N or telnet:N.\n"
      "LOCAL_TTY names the sysop's terminal when stdio belongs to the caller.\n"
      "The exit code tells the board why the door ended (see the README).\n");
}

void OnEndSignal(int Sig) {
  // Carrier lost, through the normal ending path; the session clock acts on it.
  EndSignalSeen = 1;
  if (Sig == SIGHUP) host::NoteHangupSignal();
}

void InstallSignals() {
  struct sigaction Sa {};
  Sa.sa_handler = OnEndSignal;
  sigemptyset(&Sa.sa_mask);
  Sa.sa_flags = 0;  // no restart: a wait in poll() wakes up at once
  sigaction(SIGHUP, &Sa, nullptr);
  sigaction(SIGTERM, &Sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    Usage();
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s\n", Version);
    return 0;
  }
  InstallSignals();

  host::PosixClock Clock;
  host::PosixEnv Env;
  host::PosixFiles Files;
  host::HostWait Wait;
  Os.Clock = &Clock;
  Os.Wait = &Wait;
  Os.Env = &Env;
  Os.Files = &Files;

  auto Fossil = host::MakeFossilDriver(Env, &Wait);
  Os.Fossil = Fossil.get();
  FossilFailureReason = [&] { return Fossil->LastError(); };

  host::LocalConsoleOptions ConsoleOptions;
  ConsoleOptions.LocalTty = Env.Get("LOCAL_TTY");
  ConsoleOptions.Term = Env.Get("TERM");
  ConsoleOptions.Clock = &Clock;
  ConsoleOptions.Wait = &Wait;
  host::LocalConsole Console;
  auto UseConsole = [&](host::LocalConsole C) {
    Console = std::move(C);
    Os.Screen = Console.Screen;
    Os.Keyboard = Console.Keyboard;
  };
  if (!ConsoleOptions.LocalTty.empty()) {
    // The sysop's own terminal: never standard input or output, which may be the caller's.
    ConsoleOptions.CallerFds = {STDIN_FILENO, STDOUT_FILENO};
    UseConsole(host::OpenLocalConsole(ConsoleOptions));
  } else {
    // Until the drop file says where the caller is, the screen is kept but
    // not painted: standard output may yet turn out to be the caller's line.
    ConsoleOptions.CallerFds = {STDIN_FILENO, STDOUT_FILENO};
    UseConsole(host::OpenLocalConsole(ConsoleOptions));
    PortChosenHook = [&] {
      if (Console.Painted) return;
      bool CallerOnStdio = !DoorSession.LocalMode && DoorSession.ComPort < 4 &&
                           host::NamesStandardStreams(Env.Get("FOSSIL_COM" + std::to_string(DoorSession.ComPort + 1)));
      if (CallerOnStdio) return;
      host::LocalConsoleOptions Sysop = ConsoleOptions;
      Sysop.CallerFds.clear();
      host::LocalConsole Painted = host::OpenLocalConsole(Sysop);
      if (!Painted.Painted) return;
      Painted.Console->Buffer() = Console.Console->Buffer();
      Painted.Console->SetClearAttr(Console.Console->ClearAttrNow());
      UseConsole(std::move(Painted));
    };
  }

  for (int I = 1; I < argc; ++I) CommandLineArgs.emplace_back(argv[I]);

  int Code = RunProgram([] { VistorinMain(); });

  Fossil->Shutdown();
  if (Console.Restore) Console.Restore();
  if (!Fossil->LastError().empty()) std::fprintf(stderr, "vistorin: %s\n", Fossil->LastError().c_str());
  return Code;
}
