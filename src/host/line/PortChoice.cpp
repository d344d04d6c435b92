#include "host/line/PortChoice.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace torvex::host {

namespace {

// Digits only, no sign, no blank, fits an int.
bool ParseNumber(std::string_view S, long& Out) {
  if (S.empty() || S.size() > 9) return false;
  long V = 0;
  for (char C : S) {
    if (C < '0' || C > '9') return false;
    V = V * 10 + (C - '0');
  }
  Out = V;
  return true;
}

}  // namespace

std::vector<int> OpenDescriptors() {
  std::vector<int> Fds;
  if (DIR* D = opendir("/proc/self/fd")) {
    const int Listing = dirfd(D);
    while (const struct dirent* E = readdir(D)) {
      char* End = nullptr;
      const long N = std::strtol(E->d_name, &End, 10);
      if (End != E->d_name && *End == '\0' && N != Listing && N >= 0 && N <= INT_MAX)
        Fds.push_back(static_cast<int>(N));
    }
    closedir(D);
  } else {
    for (int Fd = 0; Fd < 1024; ++Fd)
      if (fcntl(Fd, F_GETFD) != -1) Fds.push_back(Fd);
  }
  std::sort(Fds.begin(), Fds.end());
  return Fds;
}

int HandedOverDescriptor(std::string_view Value, const SharedLineRecord& Shared) {
  if (Value.empty())
    return Shared.Kind == SharedLineKind::Telnet || Shared.Kind == SharedLineKind::Serial ||
                   Shared.Kind == SharedLineKind::Raw
               ? Shared.Handle
               : -1;
  long N = -1;
  for (std::string_view Kind : {"fd:", "telnet:"})
    if (Value.starts_with(Kind) && ParseNumber(Value.substr(Kind.size()), N) && N > 2 && N <= INT_MAX)
      return static_cast<int>(N);
  return -1;
}

namespace {

// Fd is a socket the process was started with: open, without close-on-exec
// (the door's own descriptors all have it), and one of OpenAtStart when
// that is given.
bool HandedOverSocket(int Fd, const std::vector<int>* OpenAtStart) {
  if (Fd <= 2) return false;
  if (OpenAtStart && !std::binary_search(OpenAtStart->begin(), OpenAtStart->end(), Fd)) return false;
  const int Flags = fcntl(Fd, F_GETFD);
  struct stat St {};
  return Flags >= 0 && !(Flags & FD_CLOEXEC) && fstat(Fd, &St) == 0 && S_ISSOCK(St.st_mode);
}

}  // namespace

SharedLineRecord ChooseSharedLine(SharedLineRecord Line, const std::vector<int>* OpenAtStart) {
  // DOOR32.SYS comm type 0 with a handle: WWIV hands its telnet socket over
  // so; a board that relays the caller through a pty leaves a number there
  // that is no socket of the door's.
  if (Line.StdioUnlessSocket && !HandedOverSocket(Line.Handle, OpenAtStart)) Line.Kind = SharedLineKind::Stdio;
  return Line;
}

FossilSettings ReadFossilSettings(EnvService& Env) {
  FossilSettings S;
  for (int I = 0; I < FossilPortCount; ++I) S.Lines[I] = Env.Get("FOSSIL_COM" + std::to_string(I + 1));
  long Ms;
  if (ParseNumber(Env.Get("FOSSIL_TX_TIMEOUT_MS"), Ms) && Ms > 0) S.TxTimeoutMs = static_cast<unsigned>(Ms);
  const std::string Charset = Env.Get("CALLER_CHARSET");
  if (auto C = ParseCallerCharset(Charset)) S.Charset = *C;
  else S.BadCharset = Charset;
  const std::string Wrap = Env.Get("CALLER_WRAP");
  if (Wrap.empty()) S.Wrap.reset();
  else if (auto W = ParseCallerWrap(Wrap)) S.Wrap = *W;
  else S.BadWrap = Wrap;
  return S;
}

bool NamesStandardStreams(const std::string& Value) { return Value.empty() || Value == "stdio"; }

std::unique_ptr<LineChannel> MakeLineChannel(const std::string& Value, std::string& Error) {
  if (NamesStandardStreams(Value)) return MakeStdioChannel();
  std::string_view V = Value;
  bool Telnet = V.starts_with("telnet:");
  if (Telnet || V.starts_with("fd:")) {
    long N;
    if (!ParseNumber(V.substr(Telnet ? 7 : 3), N)) {
      Error = "\"" + Value + "\" names no descriptor (fd:N or telnet:N, N a number)";
      return nullptr;
    }
    // Standard input and output are the caller's only through "stdio";
    // otherwise they belong to the local screen and keyboard, and fd:0
    // would read the sysop's keys as the caller's.
    if (N <= 2) {
      Error = "\"" + Value + "\" names a standard stream; \"stdio\" puts the caller there";
      return nullptr;
    }
    return Telnet ? MakeTelnetChannel(static_cast<int>(N)) : MakeDescriptorChannel(static_cast<int>(N));
  }
  if (V.starts_with("tcp:")) {
    // The port is after the last colon, so that an IPv6 address in
    // brackets ("tcp:[::1]:2323") keeps its own colons.
    std::string_view Where = V.substr(4);
    std::size_t Colon = Where.rfind(':');
    long PortNumber = 0;
    std::string_view Host = Colon == std::string_view::npos ? std::string_view() : Where.substr(0, Colon);
    if (Host.size() >= 2 && Host.front() == '[' && Host.back() == ']') Host = Host.substr(1, Host.size() - 2);
    if (Host.empty() || !ParseNumber(Where.substr(Colon + 1), PortNumber) || PortNumber < 1 || PortNumber > 65535) {
      Error = "\"" + Value + "\" names no host and port (tcp:HOST:PORT, PORT 1 to 65535)";
      return nullptr;
    }
    return MakeTcpChannel(std::string(Host), static_cast<int>(PortNumber));
  }
  if (Value.find('/') != std::string::npos) return MakeSerialChannel(Value);
  Error = "\"" + Value + "\" is not stdio, a device path, fd:N, telnet:N or tcp:HOST:PORT";
  return nullptr;
}

std::unique_ptr<LineChannel> MakeSharedLineChannel(const SharedLineRecord& Line, std::string& Error) {
  switch (Line.Kind) {
    case SharedLineKind::None:
    case SharedLineKind::Stdio:
      return MakeStdioChannel();
    case SharedLineKind::Telnet:
    case SharedLineKind::Serial:
    case SharedLineKind::Raw:
      break;
  }
  // As with fd:N: standard input and output are the caller's only when the
  // board says so with -1 or 0.
  if (Line.Handle <= 2) {
    Error = "descriptor " + std::to_string(Line.Handle) +
            " is a standard stream (a board that puts the caller on standard input and output writes -1 or 0)";
    return nullptr;
  }
  if (Line.Kind == SharedLineKind::Telnet) return MakeTelnetChannel(Line.Handle);
  // A board that does the telnet itself: the socket's bytes are the caller's.
  if (Line.Kind == SharedLineKind::Raw) return MakeDescriptorChannel(Line.Handle);
  // A board on Linux may hand a serial caller over on a socket or pipe as
  // well as on a terminal; only a terminal has modem lines.
  if (isatty(Line.Handle)) return MakeSerialChannel(Line.Handle);
  return MakeDescriptorChannel(Line.Handle);
}

namespace {

std::string SharedLineText(const SharedLineRecord& Line) {
  const std::string Comm0 = Line.StdioUnlessSocket ? "comm type 0, " : "";
  switch (Line.Kind) {
    case SharedLineKind::Telnet: return "DOOR32.SYS " + Comm0 + "line 2: telnet socket " + std::to_string(Line.Handle);
    case SharedLineKind::Raw:
      return "DOOR32.SYS " + Comm0 + "line 2: socket " + std::to_string(Line.Handle) + " of raw bytes" +
             (Line.Board.empty() ? std::string() : " (" + Line.Board + " does the telnet)");
    case SharedLineKind::Serial: return "DOOR32.SYS line 2: serial line " + std::to_string(Line.Handle);
    default:
      if (Line.StdioUnlessSocket)
        return "DOOR32.SYS comm type 0, line 2: " + std::to_string(Line.Handle) +
               " is no socket the door was given, so standard input and output";
      return "DOOR32.SYS line 2: standard input and output";
  }
}

}  // namespace

std::unique_ptr<LineChannel> MakePortChannel(int Number, const std::string& Value, const SharedLineRecord& Shared,
                                             std::string& From, std::string& Error) {
  const bool UseShared = Value.empty() && Shared.Kind != SharedLineKind::None;
  From = UseShared ? SharedLineText(Shared)
                   : "FOSSIL_COM" + std::to_string(Number + 1) + "=" + (Value.empty() ? "stdio" : Value);
  return UseShared ? MakeSharedLineChannel(Shared, Error) : MakeLineChannel(Value, Error);
}

std::string TerminalProblem(const FossilSettings& S) {
  if (S.BadCharset) return "CALLER_CHARSET=\"" + *S.BadCharset + "\" is not cp437, utf-8 or auto";
  if (S.BadWrap) return "CALLER_WRAP=\"" + *S.BadWrap + "\" is not bbs, xterm or auto";
  return std::string();
}

bool ProbePortLine(const FossilSettings& S, int Number, const SharedLineRecord& Shared, std::string& From,
                   std::string& Found, std::string& Error) {
  static const std::string Unset;
  const std::string& Value = Number >= 0 && Number < FossilPortCount ? S.Lines[static_cast<std::size_t>(Number)] : Unset;
  std::unique_ptr<LineChannel> Line = MakePortChannel(Number, Value, Shared, From, Error);
  if (S.BadCharset || S.BadWrap) {
    Error = TerminalProblem(S);
    return false;
  }
  return Line && Line->Probe(Found, Error);
}

}  // namespace torvex::host
