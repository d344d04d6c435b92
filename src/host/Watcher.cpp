#include "host/Watcher.h"

#include <dirent.h>
#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/HostWait.h"
#include "host/LocalConsole.h"
#include "host/PosixServices.h"
#include "host/WatchProtocol.h"

namespace torvex::host {

namespace {

/// A connected socket to Path, or -1 with errno set.
int ConnectTo(const std::string& Path) {
  sockaddr_un A{};
  A.sun_family = AF_UNIX;
  if (Path.size() >= sizeof A.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(A.sun_path, Path.data(), Path.size());
  int Fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (Fd < 0) return -1;
  if (::connect(Fd, reinterpret_cast<const sockaddr*>(&A), sizeof A) != 0) {
    const int E = errno;
    ::close(Fd);
    errno = E;
    return -1;
  }
  return Fd;
}

bool SendAll(int Fd, const std::string& Bytes) {
  std::size_t Done = 0;
  while (Done < Bytes.size()) {
    ssize_t W = ::send(Fd, Bytes.data() + Done, Bytes.size() - Done, MSG_NOSIGNAL);
    if (W < 0 && errno == EINTR) continue;
    if (W <= 0) return false;
    Done += static_cast<std::size_t>(W);
  }
  return true;
}

/// Reads what is there (waiting at most TimeoutMs for the first byte);
/// false when the door has closed the connection.
bool ReadSome(int Fd, watch::Reader& In, int TimeoutMs) {
  pollfd P{Fd, POLLIN, 0};
  if (::poll(&P, 1, TimeoutMs) <= 0) return true;
  char Buf[16384];
  ssize_t N = ::recv(Fd, Buf, sizeof Buf, MSG_DONTWAIT);
  if (N < 0) return errno == EINTR || errno == EAGAIN;
  if (N == 0) return false;
  In.Feed(std::string_view(Buf, static_cast<std::size_t>(N)));
  return true;
}

struct RunningNode {
  watch::NodeInfo Info;
  std::string Path;
};

/// Every node whose door answers, by node number. A socket nobody answers
/// on (a door that died) is passed over.
std::vector<RunningNode> RunningNodes(const std::string& Dir) {
  std::vector<RunningNode> Out;
  DIR* D = ::opendir(Dir.c_str());
  if (!D) return Out;
  while (dirent* E = ::readdir(D)) {
    const int Node = watch::NodeOfSocketName(E->d_name);
    if (Node == 0) continue;
    const std::string Path = Dir + "/" + E->d_name;
    int Fd = ConnectTo(Path);
    if (Fd < 0) continue;
    RunningNode R;
    R.Path = Path;
    R.Info.Node = Node;
    watch::Reader In;
    watch::Msg Type;
    std::string Payload;
    bool Got = false;
    if (SendAll(Fd, watch::Pack(watch::Msg::Query, ""))) {
      // A busy door answers at its next look at the socket: within a frame
      // or two, or at once when it waits.
      for (int Tries = 0; Tries < 20 && !Got; ++Tries) {
        if (!ReadSome(Fd, In, 100)) break;
        while (In.Next(Type, Payload))
          if (Type == watch::Msg::Info && watch::ParseInfo(Payload, R.Info)) Got = true;
      }
    }
    ::close(Fd);
    if (Got) Out.push_back(R);
  }
  ::closedir(D);
  std::sort(Out.begin(), Out.end(), [](const RunningNode& A, const RunningNode& B) { return A.Info.Node < B.Info.Node; });
  return Out;
}

enum class Outcome { Detached, Ended, Refused, Vanished };

/// Paints the node's frames and sends this terminal's keys until the sysop
/// detaches or the door ends.
Outcome Watch(int Fd, int& ExitCode, std::string& Text) {
  PosixClock Clock;
  HostWait Wait;
  LocalConsoleOptions O;
  if (const char* T = std::getenv("TERM")) O.Term = T;
  O.Clock = &Clock;
  O.Wait = &Wait;
  // A terminal smaller than the screen keeps the node's status lines in
  // view, as the node's own console does, while they are on there.
  bool StatusRows = false;
  O.KeepBottomInView = [&StatusRows] { return StatusRows; };
  O.SayWhenSmall = true;
  LocalConsole Console = OpenLocalConsole(O);
  Wait.AddInputFd(Fd);
  watch::Reader In;
  Outcome Result = Outcome::Vanished;
  bool Done = false;
  auto* Terminal = dynamic_cast<TerminalConsole*>(Console.Console.get());
  while (!Done) {
    // Asleep until the door sends or a key comes; a lone ESC is told from
    // a sequence within the decoder's short wait.
    Wait.IdleWait(Terminal && Terminal->KeysUndecided() ? KeyDecoder::EscapeWaitMs : 60000);
    if (!ReadSome(Fd, In, 0)) Done = true;
    watch::Msg Type;
    std::string Payload;
    while (In.Next(Type, Payload)) {
      if (Type == watch::Msg::Frame) {
        watch::ParseFrame(Payload, Console.Console->Buffer(), StatusRows);
      } else if (Type == watch::Msg::End && watch::ParseEnd(Payload, ExitCode, Text)) {
        Result = Outcome::Ended;
      } else if (Type == watch::Msg::Refused) {
        Text = Payload;
        Result = Outcome::Refused;
        Done = true;
      }
    }
    if (In.Broken()) Done = true;
    std::string Keys;
    while (!Done && Console.Keyboard->KeyPressed()) {
      const std::uint8_t K = Console.Keyboard->ReadKey();
      if (K == DetachKey) {
        Result = Outcome::Detached;
        Done = true;
        break;
      }
      Keys.push_back(static_cast<char>(K));
      // A key without a character code travels whole, with its scan code.
      if (K == 0) Keys.push_back(static_cast<char>(Console.Keyboard->ReadKey()));
    }
    if (!Keys.empty() && !SendAll(Fd, watch::Pack(watch::Msg::Keys, Keys))) Done = true;
    if (Terminal) Terminal->PaintNow();
  }
  if (Console.Restore) Console.Restore();
  return Result;
}

}  // namespace

int RunWatcher(const std::vector<std::string>& Args) {
  int Node = 0;
  if (Args.size() > 1 ||
      (Args.size() == 1 && (std::from_chars(Args[0].data(), Args[0].data() + Args[0].size(), Node).ptr !=
                                Args[0].data() + Args[0].size() ||
                            Node < 1))) {
    std::fprintf(stderr, "usage: vistorin --watch [NODE]\n");
    return 2;
  }
  const char* Xdg = std::getenv("XDG_RUNTIME_DIR");
  const std::string Dir = watch::WatchDirectory(Xdg ? Xdg : "", ::geteuid());
  std::string Path;
  if (Node > 0) {
    Path = watch::SocketPath(Dir, Node);
  } else {
    const std::vector<RunningNode> Nodes = RunningNodes(Dir);
    if (Nodes.empty()) {
      std::fprintf(stderr, "vistorin: no door is running (no node answers in %s)\n", Dir.c_str());
      return 1;
    }
    if (Nodes.size() > 1) {
      std::printf("%-5s %-35s %5s  %s\n", "node", "caller", "left", "started");
      for (const RunningNode& R : Nodes)
        std::printf("%-5d %-35s %5d  %s\n", R.Info.Node, R.Info.Caller.c_str(), R.Info.MinutesLeft,
                    R.Info.Started.c_str());
      std::printf("Watch one with: vistorin --watch NODE\n");
      return 0;
    }
    Node = Nodes.front().Info.Node;
    Path = Nodes.front().Path;
  }
  if (!::isatty(STDOUT_FILENO) || !::isatty(STDIN_FILENO)) {
    std::fprintf(stderr, "vistorin: --watch needs a terminal on standard input and output\n");
    return 1;
  }
  int Fd = ConnectTo(Path);
  if (Fd < 0) {
    std::fprintf(stderr, "vistorin: no door is running on node %d (%s: %s)\n", Node, Path.c_str(),
                 std::strerror(errno));
    return 1;
  }
  if (!SendAll(Fd, watch::Pack(watch::Msg::Attach, ""))) {
    std::fprintf(stderr, "vistorin: node %d closed the connection\n", Node);
    ::close(Fd);
    return 1;
  }
  int Code = 0;
  std::string Text;
  const Outcome R = Watch(Fd, Code, Text);
  ::close(Fd);
  switch (R) {
    case Outcome::Detached:
      std::printf("vistorin: detached from node %d; the door goes on\n", Node);
      return 0;
    case Outcome::Ended:
      std::printf("vistorin: the door on node %d ended with exit code %d: %s\n", Node, Code, Text.c_str());
      return 0;
    case Outcome::Refused:
      std::fprintf(stderr, "%s\n", Text.c_str());
      return 1;
    case Outcome::Vanished:
      break;
  }
  std::fprintf(stderr, "vistorin: node %d closed the connection without a reason (the door was killed?)\n", Node);
  return 1;
}

}  // namespace torvex::host
