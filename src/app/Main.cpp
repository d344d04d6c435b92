// Vistorin's entry: the Linux services put in place, the door run through
// the kit's ending path, and the line and terminal given back on every ending.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/DoorConfig.h"
#include "app/ExitMeaning.h"
#include "app/Viewer.h"
#include "host/DoorHost.h"
#include "host/Watcher.h"
#include "kit/Ending.h"
#include "run/RunProgram.h"

namespace {

// VISTORIN_VERSION is the project's version, from CMakeLists.txt.
const char Version[] = "Vistorin " VISTORIN_VERSION " (Torvex door kit 3.2)";

void Usage() {
  std::printf(
      "usage: vistorin CONFIG\n"
      "       vistorin --watch [NODE]\n"
      "       vistorin --help | --version\n"
      "\n"
      "A BBS door that shows the caller ANSI pictures. CONFIG is a three-line\n"
      "door configuration file: the node number, the drop-file directory and\n"
      "the drop file's name (DOOR.SYS, DOOR32.SYS, DORINFO1.DEF..DORINFO9.DEF,\n"
      "SFDOORS.DAT, CURRUSER.BBS, CALLINFO.BBS or CHAIN.TXT). Start it from the\n"
      "door's directory: the screen files are read, and PROG_ERR.LOG written, there.\n"
      "\n"
      "  --watch [NODE]  show a running door's local screen on this terminal\n"
      "  --help          this text\n"
      "  --version       the version\n"
      "\n"
      "FOSSIL_COM1..FOSSIL_COM4 say where the caller's port is: unset or stdio\n"
      "(standard input and output), a serial device path, fd:N or telnet:N (an\n"
      "inherited descriptor), or tcp:HOST:PORT (a board listening for the door).\n"
      "Unset, FOSSIL_COM1 is the line a DOOR32.SYS names on its line 2.\n"
      "CALLER_CHARSET says what the caller's terminal speaks: cp437 (the\n"
      "default: bytes as they are), utf-8 (code page 437 sent and read as\n"
      "UTF-8, form feed sent as ESC[2J ESC[H) or auto (the terminal is asked).\n"
      "LOCAL_TTY names the sysop's terminal when stdio belongs to the caller.\n"
      "\n"
      "--watch [NODE] shows a running door's local screen on this terminal, with\n"
      "its status lines, and sends this terminal's keys to it as the sysop's\n"
      "keyboard (F1-F10, Alt-D, F9, F10, Ctrl-C, text); Ctrl-] detaches and the\n"
      "door goes on. Without NODE it attaches when one door runs and lists the\n"
      "running nodes otherwise. Each door offers its screen on a socket in\n"
      "$XDG_RUNTIME_DIR/vistorin (or /tmp/vistorin-UID) that only its own user\n"
      "and root may open; VISTORIN_WATCH=off offers none.\n"
      "\n"
      "Also read: FOSSIL_TX_TIMEOUT_MS, TERM, OUTBUFF, QZ_DEBUG, RA, QUICK, RASEM.\n"
      "The exit code tells the board why the door ended: see vistorin(1).\n");
}

}  // namespace

int main(int argc, char** argv) {
  // No configuration file can be named like these.
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    Usage();
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s\n", Version);
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--watch") == 0)
    return torvex::host::RunWatcher(std::vector<std::string>(argv + 2, argv + argc));
  torvex::host::DoorHost Host;
  for (int I = 1; I < argc; ++I) torvex::CommandLineArgs.emplace_back(argv[I]);
  int Code = torvex::RunProgram([] { torvex::VistorinMain(); });
  Host.ReportEnd(Code, torvex::ExitMeaning(Code));
  Host.Finish();
  return Code;
}
