// Vistorin's entry: the Linux services put in place, the door run through
// the kit's ending path, and the line and terminal given back on every ending.
#include <cstdio>
#include <cstring>

#include "app/DoorConfig.h"
#include "app/Viewer.h"
#include "host/DoorHost.h"
#include "kit/Ending.h"

namespace {

// VISTORIN_VERSION is the project's version, from CMakeLists.txt.
const char Version[] = "Vistorin " VISTORIN_VERSION " (Torvex door kit 3.2)";

void Usage() {
  std::printf(
      "usage: vistorin CONFIG\n"
      "       vistorin --help | --version\n"
      "\n"
      "A BBS door that shows the caller ANSI pictures. CONFIG is a three-line\n"
      "door configuration file: the node number, the drop-file directory and\n"
      "the drop file's name (DOOR.SYS, DORINFO1.DEF, SFDOORS.DAT, CURRUSER.BBS,\n"
      "CALLINFO.BBS or CHAIN.TXT). Start it from the door's directory: the\n"
      "screen files are read, and PROG_ERR.LOG written, there.\n"
      "\n"
      "  --help       this text\n"
      "  --version    the version\n"
      "\n"
      "FOSSIL_COM1..FOSSIL_COM4 say where the caller's port is: unset or stdio\n"
      "(standard input and output), a serial device path, fd:N or telnet:N.\n"
      "LOCAL_TTY names the sysop's terminal when stdio belongs to the caller.\n"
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
  torvex::host::DoorHost Host;
  for (int I = 1; I < argc; ++I) torvex::CommandLineArgs.emplace_back(argv[I]);
  int Code = torvex::RunProgram([] { torvex::VistorinMain(); });
  Host.Finish();
  return Code;
}
