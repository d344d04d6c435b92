// Which channel each port is: FOSSIL_COM1..FOSSIL_COM99 name it,
//
//   unset or "stdio"  standard input and output
//   a path            that serial device (must contain a "/")
//   "fd:N"            inherited descriptor N (3 and up): socket, tty, pty, pipe
//   "telnet:N"        inherited socket N carrying the telnet protocol
//   "tcp:HOST:PORT"   a TCP connection the door makes at start (a board
//                     that listens for its door), raw bytes
//
// and when the variable is unset, a line the drop file hands over
// (DOOR32.SYS lines 1 and 2, through FossilDriver::OfferLine) stands for
// the port instead. Also the driver's settings as the environment gives
// them, and the look at a port's line that `--check` takes.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/line/CallerCharset.h"
#include "host/line/CallerWrap.h"
#include "host/line/LineChannel.h"
#include "kit/KitState.h"
#include "kit/Services.h"

namespace torvex::host {

/// Ports COM1 to COM99: a board with more than four lines names them all
/// in its drop files.
inline constexpr int FossilPortCount = 99;

struct FossilSettings {
  /// FOSSIL_COM1..FOSSIL_COM99 as set; empty is unset.
  std::array<std::string, FossilPortCount> Lines;
  /// How long a transmit may make no progress, with carrier present, before
  /// function 01h answers the time-out bit (the door then ends with 7).
  unsigned TxTimeoutMs = 60000;
  /// CALLER_CHARSET: what the caller's terminal speaks.
  CallerCharset Charset = CallerCharset::Cp437;
  /// CALLER_CHARSET as set, when it names no character set; then no port
  /// answers its initialisation, and the reason names the value.
  std::optional<std::string> BadCharset;
  /// CALLER_WRAP: how the caller's terminal wraps at column 80; unset,
  /// xterm for a caller the door speaks UTF-8 to and bbs otherwise.
  std::optional<CallerWrap> Wrap;
  /// CALLER_WRAP as set, when it names no kind of terminal: as BadCharset.
  std::optional<std::string> BadWrap;
  /// The clock of flush ages, looks at the line and time-outs; null is the
  /// coarse monotonic clock (CoarseClock). Tests give a manual one.
  ClockService* Clock = nullptr;
};

/// Reads FOSSIL_COM1..FOSSIL_COM99, FOSSIL_TX_TIMEOUT_MS (milliseconds,
/// digits only, more than 0; anything else keeps 60000), CALLER_CHARSET and
/// CALLER_WRAP.
/// The time-out setting exists so that tests of a stalled line need not
/// wait a minute.
FossilSettings ReadFossilSettings(EnvService& Env);

/// The channel a FOSSIL_COMn value names, or null with Error saying why.
std::unique_ptr<LineChannel> MakeLineChannel(const std::string& Value, std::string& Error);

/// True when the value puts the caller on standard input and output; then
/// the local screen and keyboard must not use them.
bool NamesStandardStreams(const std::string& Value);

/// A line a drop file hands over, as it stands for the door: a comm type 0
/// handle (StdioUnlessSocket) is the caller's line only when it is a
/// socket the process was started with (an open descriptor without
/// close-on-exec; OpenAtStart, when given, the descriptors the process had
/// then); otherwise the caller is on standard input and output.
SharedLineRecord ChooseSharedLine(SharedLineRecord Line, const std::vector<int>* OpenAtStart = nullptr);

/// The channel for a line a drop file hands over: standard input and
/// output, a telnet socket, a socket of raw bytes, or a serial line (a
/// terminal descriptor as a serial device, any other descriptor as raw
/// bytes). Null, with Error saying why, for a handle that names a standard
/// stream.
std::unique_ptr<LineChannel> MakeSharedLineChannel(const SharedLineRecord& Line, std::string& Error);

/// The channel of port Number (0 is COM1), as the driver chooses it: the
/// FOSSIL_COMn value, or the line the drop file hands over when the value
/// is empty. From says which ("FOSSIL_COM1=fd:3", "DOOR32.SYS line 2:
/// telnet socket 5"); null with Error saying why.
std::unique_ptr<LineChannel> MakePortChannel(int Number, const std::string& Value, const SharedLineRecord& Shared,
                                             std::string& From, std::string& Error);

/// Whether the driver would open port Number with these settings, looked at
/// without changing anything (LineChannel::Probe): Found says what the line
/// is, Error why not.
bool ProbePortLine(const FossilSettings& S, int Number, const SharedLineRecord& Shared, std::string& From,
                   std::string& Found, std::string& Error);

/// Why the settings' CALLER_CHARSET or CALLER_WRAP keeps every port shut;
/// empty when both are good.
std::string TerminalProblem(const FossilSettings& S);

/// The descriptors open now, in order. A descriptor a board hands over (a
/// DOOR32.SYS handle, fd:N, telnet:N) is one of these or none: a number the
/// door opened later for itself (the sysop's terminal, the watch socket) is
/// no caller's line. (The door's own from before, its wake-up pipe, are
/// told apart by close-on-exec.)
std::vector<int> OpenDescriptors();

/// The descriptor the board says it handed over for a port: N of fd:N or
/// telnet:N, else the drop file's handle when FOSSIL_COMn is unset; -1 for
/// a line the door opens itself or standard input and output.
int HandedOverDescriptor(std::string_view Value, const SharedLineRecord& Shared);

}  // namespace torvex::host
