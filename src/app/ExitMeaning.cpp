#include "app/ExitMeaning.h"

namespace torvex {

std::string ExitMeaning(int Code) {
  switch (Code) {
    case 0: return "normal end (also Ctrl-C quick exit, F10 sysop return, no FOSSIL, configuration file unreadable)";
    case 1: return "carrier lost (or SIGHUP, SIGTERM or another signal that ends the door)";
    case 2: return "time limit exceeded";
    case 3: return "five minutes without a key";
    case 4: return "DORINFO1.DEF not found";
    case 5: return "EXITINFO.BBS not found";
    case 6: return "a directory could not be entered (drop-file directory, RA, QUICK or RASEM)";
    case 7: return "the caller's line took no data (transmit time-out)";
    case 8: return "RAXIT semaphore found";
    case 9: return "DOOR.SYS not found";
    case 10: return "no configuration file named on the command line (or an unknown option)";
    case 75: return "the caller answered N to the ANSI question";
    case 77: return "F9 forced exit: the sysop hung up on the caller";
    // The door's entry says 130 or 131; the board sees the process die by the signal.
    case 128 + 2: return "interrupted by SIGINT: the entry written, the door died by the signal";
    case 128 + 3: return "quit by SIGQUIT: the entry written, the door died by the signal";
    default: return "run-time error (DOS error " + std::to_string(Code) + ", see PROG_ERR.LOG)";
  }
}

std::string ExitCodeMeaning(int Code) {
  // A run-time error ends the door with its DOS error number, and two of
  // them are the door's own: 2, a drop file (DOOR32.SYS, one to convert)
  // that is not there, and 5, a file it may not read or write. 5 is never
  // the kit's EXITINFO.BBS code, as Vistorin reads no EXITINFO.BBS.
  if (Code == 2) return ExitMeaning(2) + ", or run-time error 2 (file not found, see PROG_ERR.LOG)";
  if (Code == 5)
    return "run-time error 5 (access denied, see PROG_ERR.LOG); as the kit's code, " + ExitMeaning(5) +
           ", which Vistorin does not read";
  return ExitMeaning(Code);
}

}  // namespace torvex
