// Runs a built door the way a board does: a board directory, the caller on
// one end of a socketpair handed over as descriptor 3 (or on a pty, as the
// door's standard streams or as a serial device), keys typed into it, every
// byte the caller receives kept, and the exit code at the end.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/ScratchDir.h"

namespace e2e {

/// A temporary board directory, removed afterwards.
class Board : public testdirs::ScratchDir {
 public:
  Board() : ScratchDir("vistorin-board") {}
};

/// How the caller's line reaches the door.
enum class CallerLine {
  Socket,     ///< a socketpair end as descriptor 3 (FOSSIL_COM1 as the test sets it)
  StdioPty,   ///< a pty's slave as standard input and output, FOSSIL_COM1=stdio
  DevicePty,  ///< a pty's slave by its path, FOSSIL_COM1=/dev/pts/N, as a serial port
  BoardPty,   ///< a pty's slave as standard input and output, FOSSIL_COM1 as the test sets it
  Accept,     ///< the door connects to ListenFd; the accepted connection is the caller's end
};

struct DoorOptions {
  std::string Program;                       ///< path of the built program
  std::vector<std::string> Args;             ///< arguments after the program name
  std::filesystem::path Cwd;                 ///< the board directory
  std::map<std::string, std::string> Env;    ///< added to a clean environment (VISTORIN_WATCH=off unless set here)
  bool CallerOnSocket = true;                ///< there is a caller's line at all
  CallerLine Line = CallerLine::Socket;
  /// On a pty as standard streams: standard error too, as boards run doors.
  bool StderrOnLine = false;
  /// Socket: the descriptor the caller's socket is handed over as.
  int SocketFd = 3;
  /// A second socket left open to the door as this descriptor (-1: none):
  /// the board's own copy of a connection it relays (WWIV and Magicka leave
  /// it so when they run the door on a pty). Nothing may reach it.
  int ExtraSocketFd = -1;
  int ListenFd = -1;                         ///< Accept: a listening socket of the test's
  /// Standard output to this file ("/dev/full") instead of LocalOut; standard error is still kept.
  std::string StdoutTo;
};

class DoorProcess {
 public:
  explicit DoorProcess(const DoorOptions& Options);
  ~DoorProcess();

  /// Types bytes as the caller.
  void Type(const std::string& Bytes);
  /// Reads what the caller receives until Want has arrived at or after
  /// byte From of Received (true) or TimeoutMs passes (false).
  bool ReadUntil(const std::string& Want, int TimeoutMs = 10000, std::size_t From = 0);
  /// Reads until the caller has received Bytes bytes (true) or TimeoutMs
  /// passes (false); no byte beyond them is read, so a door sending more
  /// is held up by the line, however fast it is.
  bool ReadAtLeast(std::size_t Bytes, int TimeoutMs = 10000);
  /// Bytes that have come to the caller's end and are not read yet.
  std::size_t Waiting() const;
  /// Reads until the door closes its end or TimeoutMs passes.
  void ReadToEnd(int TimeoutMs = 10000);
  /// Waits for the door to end; its exit code, or -1 on time-out (then it is killed),
  /// or 128 + signal when a signal ended it. A sanitizer's report in the
  /// door's output, or its exit code, fails the test.
  int Wait(int TimeoutMs = 15000);
  /// Hangs up: the caller closes its end of the line.
  void HangUp();
  void Signal(int Sig);
  int Pid() const { return ChildPid; }
  /// The caller has seen the door's end of the line close (or hung up).
  bool LineClosed() const { return Sock < 0; }
  /// What came on the ExtraSocketFd socket so far (not waiting for more).
  std::string ExtraReceived();

  std::string Received;  ///< every byte the caller got
  std::string LocalOut;  ///< what the door wrote to its standard output and error (after Wait)

 private:
  /// Reads what has come (at most Max bytes), waiting up to TimeoutMs for the first.
  void Pump(int TimeoutMs, std::size_t Max = static_cast<std::size_t>(-1));
  /// Fails the test when the ended door's output or exit status is a sanitizer's.
  void CheckSanitizers(int Code) const;
  std::string Program;
  int Sock = -1;        ///< the caller's end: the socket or the pty master
  int HeldSlave = -1;   ///< DevicePty: the slave kept open until the door has opened it too
  int ExtraPeer = -1;   ///< the test's end of the ExtraSocketFd socket
  int ChildPid = -1;
  std::filesystem::path OutFile;
  bool Reaped = false;
  int Status = 0;
};

std::string BuildPath(const std::string& Name);

/// A program of the sanitizer build that finds a fault ends with one of
/// these, never with an exit code of the door's own (AddressSanitizer's and
/// UBSan's default, 1, is "Carrier Lost"): every program a test starts gets
/// them in ASAN_OPTIONS and UBSAN_OPTIONS, with halt_on_error=1.
inline constexpr int AsanExitCode = 86;   ///< AddressSanitizer and LeakSanitizer
inline constexpr int UbsanExitCode = 87;  ///< UndefinedBehaviorSanitizer

/// Given (the options already set, or null) with halt_on_error=1 and
/// exitcode=ExitCode after it: a developer's own options are kept, and ours
/// are the ones that count where both name the same one.
std::string SanitizerOptions(const char* Given, int ExitCode);

/// The lines of a sanitizer's report in a program's output; empty if none.
std::string SanitizerReport(const std::string& Output);

}  // namespace e2e
