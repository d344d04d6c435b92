// Everything a door built on the kit needs from Linux, set up in one place:
// the clock, waiting, environment and files, the FOSSIL driver behind
// FOSSIL_COM1..4, the sysop's console, and the signals that end a session.
// A door's main() makes one DoorHost, runs the door through RunProgram, and
// calls Finish, which gives the line and the terminal back on every ending.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/line/FossilDriver.h"
#include "host/os/HostWait.h"
#include "host/os/PosixServices.h"
#include "host/os/Signals.h"
#include "host/term/LocalConsole.h"
#include "host/watch/WatchServer.h"
#include "host/watch/WatchedConsole.h"

namespace torvex::host {

class DoorHost {
 public:
  /// Points Os at the Linux services. The sysop's console starts on
  /// LOCAL_TTY when that names a terminal; otherwise it is kept unpainted
  /// until the drop file has said whether standard input and output are the
  /// caller's line (a remote caller with FOSSIL_COMn unset or "stdio"), and
  /// paints on standard output only when they are not.
  DoorHost();
  ~DoorHost();

  /// Sends what the caller's line still holds, restores the line's and the
  /// terminal's modes, and reports on standard error why a port did not
  /// answer. Safe to call more than once. A door that SIGINT or SIGQUIT
  /// ended dies by that signal here (DieBySignal).
  void Finish();

  /// Tells the node's watchers how the door ended (ExitCode and what it
  /// means to the board) before Finish takes the socket away.
  void ReportEnd(int ExitCode, const std::string& Meaning);

  /// Text for the sysop before the drop file is read (the usage): written
  /// to standard error now, unless that is the same terminal or socket as
  /// standard input or output (which may be the caller's); then it goes to
  /// the debug log at the end.
  void EarlyNotice(const std::string& Text);

 private:
  /// The host's hooks in KitWiring, all of them (Finish takes them away):
  /// PortChosenHook (PortChosen), FossilFailureReason and FossilNote (the
  /// driver's), FossilNoteWaiting, SysopNotice (Notice).
  void Wire();
  /// Run once the drop file has named the port (the first time the hook
  /// runs): hands the driver the line
  /// the drop file shares, then chooses the sysop's console.
  void PortChosen();
  void ChooseConsole();
  void UseConsole(LocalConsole C);
  /// Offers the local screen on the node's watch socket, unless
  /// VISTORIN_WATCH is "off"; a reason on standard error when it cannot.
  void OfferWatch();
  /// Standard error is the caller's line (a board's pty on all three), or,
  /// before the drop file is read, may be: the same terminal or socket as
  /// standard input or output.
  bool StderrIsCallers();
  /// Text kept from standard error, into the debug log line by line.
  void WithheldFromStderr(const std::string& Text);
  /// A line for the sysop's standard error (SysopNotice).
  void Notice(const std::string& Line);
  /// Line as the sysop's terminal may show it: its control bytes escaped
  /// for the locale's character set.
  std::string Shown(const std::string& Line);

  PosixClock Clock;
  PosixEnv Env;
  PosixFiles Files;
  HostWait Wait{&Clock};
  std::unique_ptr<FossilDriver> Fossil;
  LocalConsoleOptions ConsoleOptions;
  LocalConsole Console;
  WatchedConsole Watched;
  std::unique_ptr<WatchServer> Watch;
  bool Finished = false;
  bool PortKnown = false;
  /// Sysop notices kept for the end: standard error is the painted terminal.
  std::vector<std::string> Notices;
  /// Early notices kept from standard error (EarlyNotice), for the debug log.
  std::string Early;
};

/// The text rows 1 to 25 of Screen show (1 to 23 with StatusRows), as
/// UTF-8 lines without trailing blanks; blank rows before the first and
/// after the last line of text are left out. Empty for a blank screen.
std::string ScreenText(const ScreenBuffer& Screen, bool StatusRows);

}  // namespace torvex::host
