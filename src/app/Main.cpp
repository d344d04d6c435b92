// Vistorin's entry: the Linux services put in place, the door run through
// the kit's ending path, and the line and terminal given back on every ending.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/DoorCheck.h"
#include "app/DoorConfig.h"
#include "app/ExitMeaning.h"
#include "app/MenuWriter.h"
#include "app/Viewer.h"
#include "host/DoorHost.h"
#include "host/line/FossilDriver.h"
#include "host/os/PosixServices.h"
#include "host/term/BufferedScreen.h"
#include "host/watch/Watcher.h"
#include "kit/Ending.h"
#include "kit/OutsideText.h"
#include "run/RunProgram.h"

namespace {

// VISTORIN_VERSION is the project's version, from CMakeLists.txt.
const char Version[] = "Vistorin " VISTORIN_VERSION " (Torvex door kit 3.2)";

const char UsageText[] =
      "usage: vistorin CONFIG\n"
      "       vistorin --check CONFIG\n"
      "       vistorin --menu [--force] [DIR]\n"
      "       vistorin --watch [NODE]\n"
      "       vistorin --exit-code CODE\n"
      "       vistorin -h | --help | --version\n"
      "\n"
      "A BBS door that shows the caller ANSI pictures. CONFIG is a three-line\n"
      "door configuration file: the node number, the drop-file directory and\n"
      "the drop file's name (DOOR.SYS, DOOR32.SYS, DORINFO1.DEF..DORINFO9.DEF,\n"
      "DORINFOX.DEF, SFDOORS.DAT, CURRUSER.BBS, CALLINFO.BBS or CHAIN.TXT). Start\n"
      "it from the door's directory: the screen files are read, and PROG_ERR.LOG\n"
      "written, there.\n"
      "\n"
      "  --check CONFIG    check the set-up without a caller, changing no file:\n"
      "                    the configuration, drop file, caller's line, screen\n"
      "                    files, logs, RA/QUICK and RASEM; run it from the door's\n"
      "                    directory with the board's environment. Exit 0 when\n"
      "                    the door would start and show its title, 1 otherwise\n"
      "  --menu [--force] [DIR]\n"
      "                    write DIR/menu.ans (DIR: the current directory), the\n"
      "                    door's menu of its pictures 1.ans..999.ans with their\n"
      "                    SAUCE titles and authors; --force replaces a menu.ans\n"
      "  --watch [NODE]    show a running door's local screen on this terminal\n"
      "  --exit-code CODE  say in one line what the door's exit code CODE means\n"
      "  -h, --help        this text\n"
      "  --version         the version\n"
      "\n"
      "FOSSIL_COM1..FOSSIL_COM99 say where the drop file's port COM1..COM99 is:\n"
      "unset or stdio (standard input and output), a serial device path, fd:N or\n"
      "telnet:N (an inherited descriptor), or tcp:HOST:PORT (a board listening\n"
      "for the door). Unset, FOSSIL_COM1 is the line a DOOR32.SYS names on its\n"
      "line 2 (raw bytes from Synchronet, which does the telnet itself).\n"
      "CALLER_CHARSET says what the caller's terminal speaks: cp437 (the\n"
      "default: bytes as they are), utf-8 (code page 437 sent and read as\n"
      "UTF-8, form feed sent as ESC[2J ESC[H) or auto (the terminal is asked).\n"
      "CALLER_WRAP says how it wraps at column 80: bbs (bytes as they are),\n"
      "xterm (CR LF sent after each glyph in column 80, for a terminal that\n"
      "waits there) or auto (the terminal is asked); unset, xterm for a UTF-8\n"
      "caller and bbs otherwise.\n"
      "VISTORIN_BPS=N shows the screen files at N bits a second (300 to 115200),\n"
      "as a modem of that speed did (ANSImations play as drawn); unset or 0 is\n"
      "full speed. While a file is paced, the caller's key shows the rest at\n"
      "once and Escape ends it.\n"
      "LOCAL_TTY names the sysop's terminal when stdio belongs to the caller;\n"
      "leave that terminal idle (run `sleep infinity` in it), or a shell there\n"
      "takes half the keys.\n"
      "\n"
      "--watch [NODE] shows a running door's local screen on this terminal, with\n"
      "its status lines, and sends this terminal's keys to it as the sysop's\n"
      "keyboard (F1-F10, Alt-D, F9, F10, Ctrl-C, text); Ctrl-] detaches and the\n"
      "door goes on. Without NODE it attaches when one door runs and lists the\n"
      "running nodes otherwise. Each door offers its screen on a socket in\n"
      "$XDG_RUNTIME_DIR/vistorin (or /tmp/vistorin-UID) that only its own user\n"
      "and root may open; VISTORIN_WATCH=off offers none. The watcher looks in\n"
      "both (and /run/user/UID/vistorin) and refuses a directory, socket or door\n"
      "of another user's.\n"
      "\n"
      "Also read: FOSSIL_TX_TIMEOUT_MS, TERM, OUTBUFF, QZ_DEBUG, RA, QUICK, RASEM,\n"
      "and LC_ALL, LC_CTYPE, LANG (whether the sysop's terminal reads UTF-8).\n"
      "The exit code tells the board why the door ended: see vistorin(1).\n";

// vistorin --check CONFIG: the Linux services for reading, a local screen
// that is never painted, and the machine's looks at lines and files.
int RunCheck(const std::string& Config) {
  namespace host = torvex::host;
  host::PosixClock Clock;
  host::PosixEnv Env;
  host::PosixFiles Files;
  host::BufferedScreen Screen;
  torvex::Os.Clock = &Clock;
  torvex::Os.Env = &Env;
  torvex::Os.Files = &Files;
  torvex::Os.Screen = &Screen;
  torvex::Os.Keyboard = &Screen;
  torvex::SetupProbes Probes;
  Probes.Line = [&Env](int Number, const torvex::SharedLineRecord& Handed) {
    torvex::LineProbe P;
    host::FossilSettings Settings = host::ReadFossilSettings(Env);
    static const std::string Unset;
    const std::string& Value =
        Number >= 0 && Number < host::FossilPortCount ? Settings.Lines[static_cast<std::size_t>(Number)] : Unset;
    // As the driver takes it: a comm type 0 handle that is no socket of
    // this process's is standard input and output.
    const torvex::SharedLineRecord Shared = host::ChooseSharedLine(Handed);
    P.Stdio = Value.empty() ? Shared.Kind == torvex::SharedLineKind::None || Shared.Kind == torvex::SharedLineKind::Stdio
                            : Value == "stdio";
    P.Opens = host::ProbePortLine(Settings, Number, Shared, P.From, P.Found, P.Error);
    // A bad CALLER_CHARSET or CALLER_WRAP keeps standard input and output shut too.
    if (!host::TerminalProblem(Settings).empty()) P.Stdio = false;
    return P;
  };
  Probes.AppendProblem = host::AppendProblem;
  Probes.ReplaceProblem = host::ReplaceProblem;
  Probes.Link = [](const std::string& Name) {
    const host::LinkLook L = host::LookAtLink(Name);
    return torvex::LinkProbe{L.IsLink, L.Target, L.Trusted, L.Owner};
  };
  std::string Report;
  int Code = torvex::CheckSetup(Config, Probes, Report);
  // The whole report, whatever bytes it holds: a NUL in a caller's name
  // (escaped by the report, and never an end here) cuts nothing off.
  if (std::fwrite(Report.data(), 1, Report.size(), stdout) != Report.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "vistorin: the report could not be written: %s\n", std::strerror(errno));
    return 1;
  }
  return Code;
}

// vistorin --menu [--force] [DIR]: the files on disk, nothing else.
int RunMenu(int argc, char** argv) {
  bool Force = false;
  std::string Dir;
  bool HaveDir = false;
  for (int I = 2; I < argc; ++I) {
    if (std::strcmp(argv[I], "--force") == 0 && !Force) {
      Force = true;
    } else if (!HaveDir && std::strncmp(argv[I], "--", 2) != 0) {
      Dir = argv[I];
      HaveDir = true;
    } else {
      std::fprintf(stderr, "usage: vistorin --menu [--force] [DIR]\n");
      return 2;
    }
  }
  torvex::host::PosixFiles Files;
  torvex::Os.Files = &Files;
  std::string Report;
  const int Code = torvex::WriteMenu(Dir, Force, Report);
  std::fprintf(Code == 0 ? stdout : stderr, "vistorin: %s\n", Report.c_str());
  return Code;
}

// The answer of a mode that prints one (the usage, the version, what an
// exit code means, the running nodes): one that could not be written (a
// full disk, standard output closed) is a failure said on standard error,
// not a success that said nothing.
int Answered(int Code) {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return Code;
  const int Err = errno;
  std::fprintf(stderr, "vistorin: standard output could not be written: %s\n",
               Err ? std::strerror(Err) : "write error");
  return 1;
}

bool IsHelp(const char* Arg) { return std::strcmp(Arg, "--help") == 0 || std::strcmp(Arg, "-h") == 0; }
bool IsVersion(const char* Arg) { return std::strcmp(Arg, "--version") == 0; }

}  // namespace

int main(int argc, char** argv) {
  // No configuration file can be named like these. Asked for together
  // (`vistorin --version --help`), the usage wins; --version takes nothing
  // else after it.
  if (argc >= 2 && (IsHelp(argv[1]) || IsVersion(argv[1]))) {
    if (std::any_of(argv + 1, argv + argc, IsHelp)) {
      std::fputs(UsageText, stdout);
      return Answered(0);
    }
    if (!std::all_of(argv + 1, argv + argc, IsVersion)) {
      std::fprintf(stderr, "vistorin: --version takes no argument\n");
      std::fputs(UsageText, stderr);
      return 2;
    }
    std::printf("%s\n", Version);
    return Answered(0);
  }
  if (argc >= 2 && std::strcmp(argv[1], "--check") == 0) {
    if (argc != 3) {
      std::fprintf(stderr, "usage: vistorin --check CONFIG\n");
      return 1;
    }
    return RunCheck(argv[2]);
  }
  if (argc >= 2 && std::strcmp(argv[1], "--menu") == 0) return RunMenu(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "--exit-code") == 0) {
    int Code = -1;
    if (argc == 3) Code = std::atoi(argv[2]);
    if (argc != 3 || Code < 0 || Code > 255 || std::to_string(Code) != argv[2]) {
      std::fprintf(stderr, "usage: vistorin --exit-code CODE (0 to 255)\n");
      return 2;
    }
    std::string Why = torvex::ExitCodeMeaning(Code);
    // A shell reports a door a signal ended as 128 + the signal.
    if (Code > 128 && Code <= 192 && Code != 128 + 2 && Code != 128 + 3) Why += ", or ended by signal " + std::to_string(Code - 128);
    std::printf("%s\n", Why.c_str());
    return Answered(0);
  }
  if (argc >= 2 && std::strcmp(argv[1], "--watch") == 0)
    return Answered(torvex::host::RunWatcher(std::vector<std::string>(argv + 2, argv + argc)));
  // Without a configuration file the door still ends the board's way
  // (exit code 10 and its log entry); the sysop who tried it by hand is
  // told how to start it.
  // A mistyped option ("--hlep", or "-v" for the version) names no
  // configuration file either: the same ending, told why, rather than a
  // search for a file of that name (no board names its door's
  // configuration file with a leading dash; a lone "-" stays a name).
  // Standard error may be the caller's terminal (a board's pty), which
  // must not read it: the host writes it there only when it is not.
  const bool UnknownOption = argc >= 2 && argv[1][0] == '-' && argv[1][1] != '\0';
  torvex::host::DoorHost Host;
  if (UnknownOption) {
    // The board's command line, as the sysop's terminal may show it.
    Host.EarlyNotice("vistorin: unknown option " +
                     torvex::EscapeControls(argv[1], torvex::host::LocaleReadsUtf8()) + "\n");
  }
  if (argc < 2 || UnknownOption) Host.EarlyNotice(UsageText);
  if (!UnknownOption)
    for (int I = 1; I < argc; ++I) torvex::CommandLineArgs.emplace_back(argv[I]);
  int Code = torvex::RunProgram([] { torvex::VistorinMain(); });
  Host.ReportEnd(Code, torvex::ExitMeaning(Code));
  Host.Finish();
  return Code;
}
