#include "e2e/DoorProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace e2e {

std::string BuildPath(const std::string& Name) { return std::string(BUILD_DIR) + "/" + Name; }

std::string SanitizerOptions(const char* Given, int ExitCode) {
  std::string Options = Given ? Given : "";
  if (!Options.empty() && Options.back() != ':') Options += ':';
  return Options + "halt_on_error=1:exitcode=" + std::to_string(ExitCode);
}

std::string SanitizerReport(const std::string& Output) {
  std::size_t First = std::string::npos;
  for (const char* Mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "AddressSanitizer:DEADLYSIGNAL",
                           ": runtime error: ", "SUMMARY: UndefinedBehaviorSanitizer"})
    First = std::min(First, Output.find(Mark));
  if (First == std::string::npos) return "";
  const std::size_t Line = Output.rfind('\n', First);
  return Output.substr(Line == std::string::npos ? 0 : Line + 1, 8000);
}

namespace {
// Every door offers its screen on its node's socket in the sysop's watch
// directory, and a second door on the same node says so on standard error:
// tests that run at the same time, most of them as node 3, would see each
// other's doors. Doors started through a shell (tmux panes) inherit this;
// the watch tests switch it on for their own doors, with a directory of
// their own.
const bool WatchOffForTests = [] { return setenv("VISTORIN_WATCH", "off", 0) == 0; }();

// Every program a test starts (here, through a shell or in a tmux pane)
// ends on a sanitizer's report with a code that no door gives.
const bool SanitizersSeen = [] {
  return setenv("ASAN_OPTIONS", SanitizerOptions(getenv("ASAN_OPTIONS"), AsanExitCode).c_str(), 1) == 0 &&
         setenv("UBSAN_OPTIONS", SanitizerOptions(getenv("UBSAN_OPTIONS"), UbsanExitCode).c_str(), 1) == 0;
}();

std::string ReadAll(const std::filesystem::path& P) {
  std::ifstream In(P, std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}
}  // namespace

DoorProcess::DoorProcess(const DoorOptions& O) : Program(O.Program) {
  signal(SIGPIPE, SIG_IGN);
  int Pair[2] = {-1, -1};
  const bool OnSocket = O.CallerOnSocket && O.Line == CallerLine::Socket;
  const bool OnPty = O.CallerOnSocket && O.Line != CallerLine::Socket && O.Line != CallerLine::Accept;
  const bool StdioPty = O.Line == CallerLine::StdioPty || O.Line == CallerLine::BoardPty;
  if (OnSocket && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Pair) != 0)
    throw std::runtime_error("socketpair failed");
  int Extra[2] = {-1, -1};
  if (O.ExtraSocketFd >= 0 && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Extra) != 0)
    throw std::runtime_error("socketpair failed");
  std::map<std::string, std::string> Vars = O.Env;
  if (OnPty) {
    // Pair[0] the master (the caller's end), Pair[1] the slave (the door's).
    if (openpty(&Pair[0], &Pair[1], nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    fcntl(Pair[0], F_SETFD, FD_CLOEXEC);
    fcntl(Pair[1], F_SETFD, FD_CLOEXEC);
    if (O.Line == CallerLine::StdioPty) Vars["FOSSIL_COM1"] = "stdio";
    if (O.Line == CallerLine::DevicePty) Vars["FOSSIL_COM1"] = ttyname(Pair[1]);
  }
  // The door's own output is kept outside the board directory, which the
  // tests compare file by file.
  std::string OutTempl = (std::filesystem::temp_directory_path() / "vistorin-out-XXXXXX").string();
  std::vector<char> OutBuf(OutTempl.begin(), OutTempl.end());
  OutBuf.push_back('\0');
  int OutFd = mkstemp(OutBuf.data());
  if (OutFd < 0) throw std::runtime_error("mkstemp failed");
  close(OutFd);
  OutFile = OutBuf.data();
  std::vector<std::string> Env;
  Env.push_back("PATH=/usr/bin:/bin");
  // One of each name: the first of two would win. A test's own sanitizer
  // options stand in for the inherited ones.
  if (!Vars.count("TERM")) Env.push_back("TERM=dumb");
  if (const char* Asan = getenv("ASAN_OPTIONS"); Asan && !Vars.count("ASAN_OPTIONS"))
    Env.push_back(std::string("ASAN_OPTIONS=") + Asan);
  if (const char* Ubsan = getenv("UBSAN_OPTIONS"); Ubsan && !Vars.count("UBSAN_OPTIONS"))
    Env.push_back(std::string("UBSAN_OPTIONS=") + Ubsan);
  if (!Vars.count("VISTORIN_WATCH")) Env.push_back("VISTORIN_WATCH=off");
  // A test's own sanitizer options still end on a report with the codes
  // the harness tells from the door's own.
  for (const auto& [K, V] : Vars)
    Env.push_back(K + "=" +
                  (K == "ASAN_OPTIONS"    ? SanitizerOptions(V.c_str(), AsanExitCode)
                   : K == "UBSAN_OPTIONS" ? SanitizerOptions(V.c_str(), UbsanExitCode)
                                          : V));
  ChildPid = fork();
  if (ChildPid < 0) throw std::runtime_error("fork failed");
  if (ChildPid == 0) {
    if (chdir(O.Cwd.c_str()) != 0) _exit(126);
    int Null = open("/dev/null", O_RDONLY);
    dup2(Null, 0);
    int Out = open(OutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(Out, 1);
    dup2(Out, 2);
    if (!O.StdoutTo.empty()) {
      const int To = open(O.StdoutTo.c_str(), O_WRONLY);
      if (To < 0) _exit(126);
      dup2(To, 1);
    }
    // Out of the way of the numbers they are handed over as first.
    const int Caller = OnSocket ? fcntl(Pair[1], F_DUPFD_CLOEXEC, 200) : -1;
    const int Board = Extra[1] >= 0 ? fcntl(Extra[1], F_DUPFD_CLOEXEC, 200) : -1;
    if (OnSocket) dup2(Caller, O.SocketFd);  // dup2 clears close-on-exec on the copy
    if (Board >= 0) dup2(Board, O.ExtraSocketFd);
    if (StdioPty && OnPty) {
      dup2(Pair[1], 0);
      dup2(Pair[1], 1);
      if (O.StderrOnLine) dup2(Pair[1], 2);
    }
    // A board hands over only the descriptors it means to: none of the
    // test's (nor the test runner's) reaches the door.
    unsigned From = 3;
    for (int Keep : {std::min(OnSocket ? O.SocketFd : -1, Board >= 0 ? O.ExtraSocketFd : -1),
                     std::max(OnSocket ? O.SocketFd : -1, Board >= 0 ? O.ExtraSocketFd : -1)}) {
      if (Keep < static_cast<int>(From)) continue;
      if (Keep > static_cast<int>(From)) close_range(From, static_cast<unsigned>(Keep) - 1, 0);
      From = static_cast<unsigned>(Keep) + 1;
    }
    close_range(From, ~0U, 0);
    setsid();  // no controlling terminal: the door is headless
    std::vector<char*> Argv;
    Argv.push_back(const_cast<char*>(O.Program.c_str()));
    for (const auto& A : O.Args) Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    std::vector<char*> Envp;
    for (auto& E : Env) Envp.push_back(E.data());
    Envp.push_back(nullptr);
    execve(O.Program.c_str(), Argv.data(), Envp.data());
    _exit(127);
  }
  if (Extra[0] >= 0) {
    close(Extra[1]);
    ExtraPeer = Extra[0];
    fcntl(ExtraPeer, F_SETFL, fcntl(ExtraPeer, F_GETFL) | O_NONBLOCK);
  }
  if (O.CallerOnSocket && O.Line == CallerLine::Accept) {
    // The door connects once it has read its drop file.
    struct pollfd P{O.ListenFd, POLLIN, 0};
    if (poll(&P, 1, 10000) == 1) Sock = accept4(O.ListenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (Sock >= 0) fcntl(Sock, F_SETFL, fcntl(Sock, F_GETFL) | O_NONBLOCK);
  } else if (O.CallerOnSocket) {
    // A pty master with no slave open reads as hung up: the device's slave
    // stays open here until the door has opened its own.
    if (O.Line == CallerLine::DevicePty) HeldSlave = Pair[1];
    else close(Pair[1]);
    Sock = Pair[0];
    fcntl(Sock, F_SETFL, fcntl(Sock, F_GETFL) | O_NONBLOCK);
  }
}

DoorProcess::~DoorProcess() {
  if (!Reaped && ChildPid > 0) {
    // Never waited for: a door that had already ended on a report still fails.
    kill(ChildPid, SIGKILL);
    waitpid(ChildPid, &Status, 0);
    Reaped = true;
    LocalOut = ReadAll(OutFile);
    CheckSanitizers(WIFEXITED(Status) ? WEXITSTATUS(Status) : -1);
  }
  if (Sock >= 0) close(Sock);
  if (HeldSlave >= 0) close(HeldSlave);
  if (ExtraPeer >= 0) close(ExtraPeer);
  std::error_code Ec;
  std::filesystem::remove(OutFile, Ec);
}

std::string DoorProcess::ExtraReceived() {
  std::string Got;
  char Buf[4096];
  for (ssize_t N; ExtraPeer >= 0 && (N = read(ExtraPeer, Buf, sizeof Buf)) > 0;) Got.append(Buf, static_cast<std::size_t>(N));
  return Got;
}

void DoorProcess::Type(const std::string& Bytes) {
  if (Sock < 0) return;
  std::size_t Done = 0;
  while (Done < Bytes.size()) {
    ssize_t N = write(Sock, Bytes.data() + Done, Bytes.size() - Done);  // SIGPIPE is ignored
    if (N > 0) { Done += static_cast<std::size_t>(N); continue; }
    if (N < 0 && (errno == EAGAIN || errno == EINTR)) { Pump(10); continue; }
    return;
  }
}

void DoorProcess::Pump(int TimeoutMs, std::size_t Max) {
  if (Sock < 0 || Max == 0) return;
  struct pollfd P{Sock, POLLIN, 0};
  if (poll(&P, 1, TimeoutMs) <= 0) return;
  char Buf[65536];
  for (;;) {
    ssize_t N = read(Sock, Buf, std::min(sizeof Buf, Max));
    if (N > 0) {
      Received.append(Buf, static_cast<std::size_t>(N));
      Max -= static_cast<std::size_t>(N);
      if (Max == 0) return;
      continue;
    }
    // A pty master reads EIO once the door's side is closed.
    if (N == 0 || (N < 0 && errno == EIO)) { close(Sock); Sock = -1; }
    return;
  }
}

bool DoorProcess::ReadUntil(const std::string& Want, int TimeoutMs, std::size_t From) {
  auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (Received.find(Want, From) == std::string::npos) {
    if (Sock < 0 || std::chrono::steady_clock::now() >= End) return false;
    Pump(20);
  }
  return true;
}

bool DoorProcess::ReadAtLeast(std::size_t Bytes, int TimeoutMs) {
  auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (Received.size() < Bytes) {
    if (Sock < 0 || std::chrono::steady_clock::now() >= End) return false;
    Pump(20, Bytes - Received.size());
  }
  return true;
}

std::size_t DoorProcess::Waiting() const {
  int N = 0;
  if (Sock < 0 || ioctl(Sock, FIONREAD, &N) != 0 || N < 0) return 0;
  return static_cast<std::size_t>(N);
}

void DoorProcess::ReadToEnd(int TimeoutMs) {
  auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (Sock >= 0 && std::chrono::steady_clock::now() < End) Pump(20);
}

void DoorProcess::HangUp() {
  if (Sock >= 0) { close(Sock); Sock = -1; }
}

void DoorProcess::Signal(int Sig) {
  if (!Reaped) kill(ChildPid, Sig);
}

int DoorProcess::Wait(int TimeoutMs) {
  auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (!Reaped) {
    pid_t R = waitpid(ChildPid, &Status, WNOHANG);
    if (R == ChildPid) { Reaped = true; break; }
    if (std::chrono::steady_clock::now() >= End) {
      kill(ChildPid, SIGKILL);
      waitpid(ChildPid, &Status, 0);
      Reaped = true;
      Status = -1;
      break;
    }
    Pump(10);
  }
  // What is left in the socket after the door ended is the caller's too.
  while (Sock >= 0) {
    char Buf[65536];
    ssize_t N = read(Sock, Buf, sizeof Buf);  // the descriptor does not block
    if (N > 0) Received.append(Buf, static_cast<std::size_t>(N));
    else break;
  }
  LocalOut = ReadAll(OutFile);
  int Code = -1;
  if (Status != -1 && WIFEXITED(Status)) Code = WEXITSTATUS(Status);
  else if (Status != -1 && WIFSIGNALED(Status)) Code = 128 + WTERMSIG(Status);
  CheckSanitizers(Code);
  return Code;
}

void DoorProcess::CheckSanitizers(int Code) const {
  // Standard error may be the caller's line (a pty board's doors).
  std::string Report = SanitizerReport(LocalOut);
  if (Report.empty()) Report = SanitizerReport(Received);
  if (Report.empty() && Code != AsanExitCode && Code != UbsanExitCode) return;
  ADD_FAILURE() << Program << " ended with " << Code << " on a sanitizer's report:\n"
                << (Report.empty() ? LocalOut.substr(0, 8000) : Report);
}

}  // namespace e2e
