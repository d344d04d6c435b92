#include "host/watch/Watcher.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/os/HostWait.h"
#include "host/os/OwnedFd.h"
#include "host/os/PosixServices.h"
#include "host/term/LocalConsole.h"
#include "host/watch/WatchProtocol.h"
#include "kit/OutsideText.h"

namespace torvex::host {

namespace {

// What a watcher prints comes from the watch directory's names, the
// environment and the doors: shown, never run (kit/OutsideText.h).
std::string Shown(std::string_view Text) {
  static const bool Utf8 = LocaleReadsUtf8();
  return EscapeControls(Text, Utf8);
}

void Say(std::FILE* To, const std::string& Line) { std::fprintf(To, "%s\n", Shown(Line).c_str()); }

std::string Octal(unsigned Mode) {
  char B[8];
  std::snprintf(B, sizeof B, "%04o", Mode & 07777);
  return B;
}

// The watcher's own user, or root: the only owners of a directory, a
// socket and a door it trusts. Anyone else may be serving fake nodes, to
// show the sysop their frames and texts and to read the keys typed.
bool Trusted(uid_t Uid) { return Uid == ::geteuid() || Uid == 0; }

const char NothingShown[] = "refused, nothing of it is shown and no key sent";

/// Why the watch directory Dir may not be trusted; "" when it may. Missing
/// says that nothing stands there (no door has offered a node there).
std::string DirectoryRefusal(const std::string& Dir, bool& Missing) {
  Missing = false;
  struct stat St {};
  if (::lstat(Dir.c_str(), &St) != 0) {
    Missing = errno == ENOENT || errno == ENOTDIR;
    return Missing ? "" : "vistorin: cannot look at " + Dir + ": " + std::strerror(errno);
  }
  const std::string Again = " and start the doors again";
  if (S_ISLNK(St.st_mode))
    return "vistorin: " + Dir + " is a link, not a directory of node sockets: " + NothingShown + "; fix: rm " + Dir +
           Again;
  if (!S_ISDIR(St.st_mode))
    return "vistorin: " + Dir + " is not a directory: " + NothingShown + "; fix: rm " + Dir + Again;
  if (!Trusted(St.st_uid))
    return "vistorin: " + Dir + " belongs to uid " + std::to_string(St.st_uid) + ", not to you (uid " +
           std::to_string(::geteuid()) + ") nor root: another user may have made it to show fake nodes; " +
           NothingShown + "; fix: remove it as root (rm -r " + Dir + ")" + Again;
  if ((St.st_mode & 077) != 0)
    return "vistorin: " + Dir + " has mode " + Octal(St.st_mode) + ": others may put sockets in it; " + NothingShown +
           "; fix: chmod 700 " + Dir;
  return "";
}

/// Why the node socket Path may not be trusted; "" when it may.
std::string SocketRefusal(const std::string& Path) {
  struct stat St {};
  if (::lstat(Path.c_str(), &St) != 0) return "";  // gone: the connect says so
  if (!S_ISSOCK(St.st_mode))
    return "vistorin: " + Path + " is " + (S_ISLNK(St.st_mode) ? "a link" : "a file") + ", not a door's socket: " +
           NothingShown + "; fix: rm " + Path;
  if (!Trusted(St.st_uid))
    return "vistorin: " + Path + " belongs to uid " + std::to_string(St.st_uid) + ", not to you (uid " +
           std::to_string(::geteuid()) + ") nor root: " + NothingShown + "; fix: rm " + Path;
  return "";
}

/// Why the door at the other end of Fd may not be trusted; "" when it may.
std::string PeerRefusal(int Fd, const std::string& Path) {
  ucred Peer{};
  socklen_t Len = sizeof Peer;
  if (::getsockopt(Fd, SOL_SOCKET, SO_PEERCRED, &Peer, &Len) != 0)
    return "vistorin: cannot tell who offers " + Path + ": " + NothingShown;
  if (!Trusted(Peer.uid))
    return "vistorin: the door at " + Path + " runs as uid " + std::to_string(Peer.uid) + ", not as you (uid " +
           std::to_string(::geteuid()) + ") nor root: " + NothingShown + "; fix: watch as the user that runs the doors";
  return "";
}

/// "A", "A or B", "A, B or C".
std::string Either(const std::vector<std::string>& Names) {
  std::string Out;
  for (std::size_t I = 0; I < Names.size(); ++I)
    Out += (I == 0 ? "" : I + 1 == Names.size() ? " or " : ", ") + Names[I];
  return Out;
}

/// A connected socket to Path, or none with errno set. Not waited for: a
/// door that takes no knock (stopped, hung) with its queue full is EAGAIN,
/// not a watcher held in the connect for good.
OwnedFd ConnectTo(const std::string& Path) {
  sockaddr_un A{};
  A.sun_family = AF_UNIX;
  if (Path.size() >= sizeof A.sun_path) {
    errno = ENAMETOOLONG;
    return OwnedFd();
  }
  std::memcpy(A.sun_path, Path.data(), Path.size());
  OwnedFd Fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (Fd && ::connect(Fd.Get(), reinterpret_cast<const sockaddr*>(&A), sizeof A) != 0) return OwnedFd();
  // Connected: the watcher's own sends wait for room as before.
  if (Fd && ::fcntl(Fd.Get(), F_SETFL, ::fcntl(Fd.Get(), F_GETFL) & ~O_NONBLOCK) != 0) return OwnedFd();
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

/// Every node whose door answers in Dir (a directory already found
/// trusted), by node number. A socket nobody answers on (a door that died)
/// is passed over; one that is not to be trusted is named in Refusals.
std::vector<RunningNode> RunningNodes(const std::string& Dir, std::vector<std::string>& Refusals) {
  std::vector<RunningNode> Out;
  DIR* D = ::opendir(Dir.c_str());
  if (!D) return Out;
  while (dirent* E = ::readdir(D)) {
    const int Node = watch::NodeOfSocketName(E->d_name);
    if (Node == 0) continue;
    const std::string Path = Dir + "/" + E->d_name;
    if (std::string Why = SocketRefusal(Path); !Why.empty()) {
      Refusals.push_back(Why);
      continue;
    }
    const OwnedFd Fd = ConnectTo(Path);
    if (!Fd) continue;
    if (std::string Why = PeerRefusal(Fd.Get(), Path); !Why.empty()) {
      Refusals.push_back(Why);
      continue;
    }
    RunningNode R;
    R.Path = Path;
    R.Info.Node = Node;
    watch::Reader In;
    watch::Msg Type;
    std::string Payload;
    bool Got = false;
    if (SendAll(Fd.Get(), watch::Pack(watch::Msg::Query, ""))) {
      // A busy door answers at its next look at the socket: within a frame
      // or two, or at once when it waits.
      for (int Tries = 0; Tries < 20 && !Got; ++Tries) {
        if (!ReadSome(Fd.Get(), In, 100)) break;
        while (In.Next(Type, Payload))
          if (Type == watch::Msg::Info && watch::ParseInfo(Payload, R.Info)) Got = true;
      }
    }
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
  // Every place a door of this user may offer its node: the one of this
  // XDG_RUNTIME_DIR, a login session's, and the one of a door started
  // without it (by cron or a board's service). A place that someone else
  // could have made is refused whole.
  const char* Xdg = std::getenv("XDG_RUNTIME_DIR");
  const std::vector<std::string> Places = watch::WatchDirectories(Xdg ? Xdg : "", ::geteuid());
  std::vector<std::string> Dirs, Refusals;
  for (const std::string& D : Places) {
    bool Missing = false;
    std::string Why = DirectoryRefusal(D, Missing);
    if (!Why.empty()) Refusals.push_back(Why);
    else if (!Missing) Dirs.push_back(D);
  }
  auto SayRefusals = [&Refusals] {
    for (const std::string& R : Refusals) Say(stderr, R);
  };
  std::string Path;
  if (Node > 0) {
    for (const std::string& D : Dirs) {
      const std::string P = watch::SocketPath(D, Node);
      struct stat St {};
      if (::lstat(P.c_str(), &St) != 0) continue;
      if (std::string Why = SocketRefusal(P); !Why.empty()) {
        Refusals.push_back(Why);
        continue;
      }
      // A socket nobody answers on (a door that died) gives way to one that
      // is answered on in another place.
      if (ConnectTo(P)) {
        Path = P;
        break;
      }
      if (Path.empty()) Path = P;
    }
    if (Path.empty()) {
      SayRefusals();
      Say(stderr, "vistorin: no door is running on node " + std::to_string(Node) + " (no node" +
                      std::to_string(Node) + ".sock in " + Either(Places) + ")");
      return 1;
    }
  } else {
    std::vector<RunningNode> Nodes;
    for (const std::string& D : Dirs) {
      std::vector<RunningNode> Here = RunningNodes(D, Refusals);
      Nodes.insert(Nodes.end(), Here.begin(), Here.end());
    }
    std::stable_sort(Nodes.begin(), Nodes.end(),
                     [](const RunningNode& A, const RunningNode& B) { return A.Info.Node < B.Info.Node; });
    SayRefusals();
    if (Nodes.empty()) {
      Say(stderr, "vistorin: no door is running (no node answers in " + Either(Places) + ")");
      return 1;
    }
    if (Nodes.size() > 1) {
      std::printf("%-5s %-35s %5s  %s\n", "node", "caller", "left", "started");
      for (const RunningNode& R : Nodes)
        std::printf("%-5d %-35s %5d  %s\n", R.Info.Node, Shown(R.Info.Caller).c_str(), R.Info.MinutesLeft,
                    Shown(R.Info.Started).c_str());
      std::printf("Watch one with: vistorin --watch NODE\n");
      return 0;
    }
    Node = Nodes.front().Info.Node;
    Path = Nodes.front().Path;
    Refusals.clear();  // said above
  }
  if (!::isatty(STDOUT_FILENO) || !::isatty(STDIN_FILENO)) {
    SayRefusals();
    std::fprintf(stderr, "vistorin: --watch needs a terminal on standard input and output\n");
    return 1;
  }
  OwnedFd Fd = ConnectTo(Path);
  if (!Fd) {
    const int E = errno;
    SayRefusals();
    Say(stderr, "vistorin: no door is running on node " + std::to_string(Node) + " (" + Path + ": " +
                    (E == EAGAIN ? std::string("the door there takes no connection: stopped or hung?")
                                 : std::string(std::strerror(E))) +
                    ")");
    return 1;
  }
  if (std::string Why = PeerRefusal(Fd.Get(), Path); !Why.empty()) {
    Refusals.push_back(Why);
    SayRefusals();
    return 1;
  }
  SayRefusals();
  if (!SendAll(Fd.Get(), watch::Pack(watch::Msg::Attach, ""))) {
    std::fprintf(stderr, "vistorin: node %d closed the connection\n", Node);
    return 1;
  }
  int Code = 0;
  std::string Text;
  const Outcome R = Watch(Fd.Get(), Code, Text);
  Fd.Close();  // the door sees the watcher gone before the outcome is said
  switch (R) {
    case Outcome::Detached:
      std::printf("vistorin: detached from node %d; the door goes on\n", Node);
      return 0;
    case Outcome::Ended:
      Say(stdout, "vistorin: the door on node " + std::to_string(Node) + " ended with exit code " +
                      std::to_string(Code) + ": " + Text);
      return 0;
    case Outcome::Refused:
      Say(stderr, Text);
      return 1;
    case Outcome::Vanished:
      break;
  }
  std::fprintf(stderr, "vistorin: node %d closed the connection without a reason (the door was killed?)\n", Node);
  return 1;
}

}  // namespace torvex::host
