#include "host/watch/WatchServer.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "host/os/HostWait.h"

namespace torvex::host {

namespace {

bool FillAddress(const std::string& Path, sockaddr_un& A) {
  std::memset(&A, 0, sizeof A);
  A.sun_family = AF_UNIX;
  if (Path.size() >= sizeof A.sun_path) return false;
  std::memcpy(A.sun_path, Path.data(), Path.size());
  return true;
}

std::string Octal(unsigned Mode) {
  char B[8];
  std::snprintf(B, sizeof B, "%04o", Mode & 07777);
  return B;
}

// A socket someone answers on belongs to a running door. Asked without
// waiting: a door that takes no knock (stopped, hung) with its queue full
// would hold this one in the connect for good; it listens all the same.
bool SomeoneListens(const sockaddr_un& A) {
  const OwnedFd Fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  return Fd && (::connect(Fd.Get(), reinterpret_cast<const sockaddr*>(&A), sizeof A) == 0 || errno == EAGAIN);
}

}  // namespace

bool PrepareWatchDirectory(const std::string& Dir, unsigned Uid, std::string& Reason) {
  if (::mkdir(Dir.c_str(), 0700) != 0 && errno != EEXIST) {
    Reason = "cannot make the watch directory " + Dir + ": " + std::strerror(errno);
    return false;
  }
  struct stat St {};
  if (::lstat(Dir.c_str(), &St) != 0) {
    Reason = "cannot look at the watch directory " + Dir + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(St.st_mode)) {
    Reason = "the watch directory " + Dir + " is not a directory (a link or a file stands there)";
    return false;
  }
  if (St.st_uid != Uid) {
    Reason = "the watch directory " + Dir + " belongs to uid " + std::to_string(St.st_uid) + ", not to uid " +
             std::to_string(Uid) + " that runs the door";
    return false;
  }
  if ((St.st_mode & 077) != 0) {
    Reason = "the watch directory " + Dir + " has mode " + Octal(St.st_mode) +
             ": others may enter it; it must be 0700 (chmod 700 " + Dir + ")";
    return false;
  }
  return true;
}

WatchServer::~WatchServer() { Close(); }

bool WatchServer::Offer(const std::string& Directory, int Node, std::string& Reason) {
  Close();
  Uid = ::geteuid();
  const std::string P = watch::SocketPath(Directory, Node);
  sockaddr_un A;
  if (!FillAddress(P, A)) {
    Reason = "the socket path " + P + " is too long for a Unix socket";
    return false;
  }
  OwnedFd Fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!Fd) {
    Reason = std::string("cannot make a socket: ") + std::strerror(errno);
    return false;
  }
  // The socket is made with no access for anyone but its owner from the
  // start; the directory already keeps others out.
  const mode_t Old = ::umask(077);
  int Rc = ::bind(Fd.Get(), reinterpret_cast<const sockaddr*>(&A), sizeof A);
  if (Rc != 0 && errno == EADDRINUSE) {
    // What stands there is looked at, not followed: a link is not a socket
    // of this directory's, whatever it leads to.
    struct stat St {};
    const bool Seen = ::lstat(P.c_str(), &St) == 0;
    std::string What;
    if (Seen && S_ISLNK(St.st_mode)) What = "a link";
    else if (Seen && S_ISDIR(St.st_mode)) What = "a directory";
    else if (Seen && !S_ISSOCK(St.st_mode)) What = "a file";
    if (!What.empty()) {
      ::umask(Old);
      Reason = What + " stands at " + P + " where the node's socket goes, not a socket (remove it: rm " + P + ")";
      return false;
    }
    if (SomeoneListens(A)) {
      ::umask(Old);
      Reason = "another running door already offers node " + std::to_string(Node) + " at " + P;
      return false;
    }
    // Left by a door that died: replaced.
    if (::unlink(P.c_str()) == 0) Rc = ::bind(Fd.Get(), reinterpret_cast<const sockaddr*>(&A), sizeof A);
  }
  const int BindErr = errno;
  ::umask(Old);
  struct stat Bound {};
  if (Rc != 0 || ::lstat(P.c_str(), &Bound) != 0 || ::listen(Fd.Get(), 8) != 0) {
    Reason = "cannot listen at " + P + ": " + std::strerror(Rc != 0 ? BindErr : errno);
    Fd.Close();
    if (Rc == 0) ::unlink(P.c_str());
    return false;
  }
  ListenFd = std::move(Fd);
  Path = P;
  BoundDev = Bound.st_dev;
  BoundIno = Bound.st_ino;
  // A watcher knocking wakes an idle door at once; with nobody there the
  // socket costs no wake-up at all.
  if (Wait) Wait->AddInputFd(ListenFd.Get());
  return true;
}

void WatchServer::Close() {
  for (std::size_t I = Clients.size(); I-- > 0;) Drop(I);
  if (ListenFd) {
    if (Wait) Wait->RemoveInputFd(ListenFd.Get());
    ListenFd.Close();
    // Only the socket this door bound: a door that offers the node since
    // (this one was taken for dead) keeps its own.
    struct stat St {};
    if (::lstat(Path.c_str(), &St) == 0 && S_ISSOCK(St.st_mode) && St.st_dev == BoundDev && St.st_ino == BoundIno)
      ::unlink(Path.c_str());
  }
}

std::size_t WatchServer::Held() const {
  std::size_t N = Keys.size();
  for (const Client& C : Clients) N += C.In.Held() + C.Out.size();
  return N;
}

int WatchServer::Watchers() const {
  int N = 0;
  for (const Client& C : Clients) N += C.Attached;
  return N;
}

void WatchServer::Drop(std::size_t I) {
  if (Wait) Wait->RemoveInputFd(Clients[I].Fd.Get());
  Clients.erase(Clients.begin() + static_cast<std::ptrdiff_t>(I));
}

void WatchServer::Accept() {
  for (int Taken = 0; Taken < AcceptPerLook; ++Taken) {
    OwnedFd Fd(::accept4(ListenFd.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!Fd) {
      if (errno == EINTR) continue;
      return;
    }
    // The directory's mode keeps others out; the peer's own credentials
    // decide all the same (a directory someone loosened later, a socket
    // reached through a descriptor passed on).
    ucred Peer{};
    socklen_t Len = sizeof Peer;
    std::string Refusal;
    if (::getsockopt(Fd.Get(), SOL_SOCKET, SO_PEERCRED, &Peer, &Len) != 0) {
      if (errno == EINTR) --Taken;  // not likely, but no reason to refuse
      Refusal = "vistorin: cannot tell who you are; only uid " + std::to_string(Uid) + " and root may watch";
    } else if (Peer.uid != Uid && Peer.uid != 0)
      Refusal = "vistorin: uid " + std::to_string(Peer.uid) + " may not watch this node; only uid " +
                std::to_string(Uid) + " (the door's user) and root may";
    else if (Clients.size() >= MaxWatchers)
      Refusal = "vistorin: " + std::to_string(MaxWatchers) + " watchers are on this node already";
    if (!Refusal.empty()) {
      const std::string M = watch::Pack(watch::Msg::Refused, Refusal);
      [[maybe_unused]] ssize_t W = ::send(Fd.Get(), M.data(), M.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      continue;
    }
    if (Wait) Wait->AddInputFd(Fd.Get());
    Client C;
    C.Fd = std::move(Fd);
    C.ConnectedMs = Clock.MonotonicMs();
    Clients.push_back(std::move(C));
  }
}

void WatchServer::ReadFrom(Client& C) {
  // At most ReadPerLook bytes, taken as they come: a peer that sends
  // without end is read again at the next look, the caller meanwhile.
  char Buf[8192];
  for (std::size_t Read = 0; Read < ReadPerLook && !C.Gone;) {
    ssize_t N = ::recv(C.Fd.Get(), Buf, sizeof Buf, MSG_DONTWAIT);
    if (N < 0 && errno == EINTR) continue;
    if (N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (N <= 0) {
      C.Gone = true;  // dropped by Service
      return;
    }
    Read += static_cast<std::size_t>(N);
    C.In.Feed(std::string_view(Buf, static_cast<std::size_t>(N)));
    Take(C);
    if (static_cast<std::size_t>(N) < sizeof Buf) break;
  }
}

void WatchServer::Take(Client& C) {
  watch::Msg Type;
  std::string Payload;
  while (!C.Gone && C.In.Next(Type, Payload)) {
    switch (Type) {
      case watch::Msg::Attach:
        C.Attached = true;
        C.SentAny = false;
        break;
      case watch::Msg::Query:
        if (!Info) break;
        C.Out += watch::Pack(watch::Msg::Info, watch::InfoPayload(Info()));
        ++C.Replies;
        Flush(C);
        // Asking without reading: the answers would pile up here.
        if (C.Replies > MaxQueuedReplies) C.Gone = true;
        break;
      case watch::Msg::Keys:
        // Whole messages of whole keys, while there is room: keys beyond
        // it are lost, as a PC's keyboard buffer beeped them away.
        if (C.Attached && Keys.size() + Payload.size() <= MaxKeys)
          for (char K : Payload) Keys.push_back(static_cast<std::uint8_t>(K));
        break;
      default:
        break;  // a door's own message from a watcher: ignored
    }
  }
  if (C.In.Broken()) C.Gone = true;
}

void WatchServer::Flush(Client& C) {
  while (!C.Out.empty() && !C.Gone) {
    ssize_t W = ::send(C.Fd.Get(), C.Out.data(), C.Out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (W < 0 && errno == EINTR) continue;
    if (W < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (W <= 0) {
      C.Gone = true;
      return;
    }
    C.Out.erase(0, static_cast<std::size_t>(W));
  }
  if (C.Out.empty()) C.Replies = 0;
}

void WatchServer::SendFrames() {
  for (Client& C : Clients) {
    if (C.Gone) continue;
    Flush(C);
    // A watcher still holding part of the last frame skips this one: the
    // frame it gets once it has read is whole and current.
    if (!C.Attached || !C.Out.empty()) continue;
    QueueFrame(C, false);
    Flush(C);
  }
}

unsigned WatchServer::WaitLimitMs() const {
  unsigned Limit = HostWait::NoLimit;
  const std::uint64_t Now = Clock.MonotonicMs();
  for (const Client& C : Clients) {
    if (C.Gone) continue;
    if (!C.Out.empty()) return static_cast<unsigned>(FrameMs);
    // A connection that has not attached is closed at its time.
    if (!C.Attached) {
      const std::uint64_t Due = C.ConnectedMs + AttachWithinMs;
      const unsigned Left = Due > Now ? static_cast<unsigned>(Due - Now) + 1 : 1;
      if (Left < Limit) Limit = Left;
    }
  }
  return Limit;
}

void WatchServer::QueueFrame(Client& C, bool Always) {
  if (!Screen) return;
  if (BeforeFrame) BeforeFrame();
  const bool Rows = StatusRows && StatusRows();
  if (!Always && C.SentAny && C.SentStatusRows == Rows && C.Sent == *Screen) return;
  C.Sent = *Screen;
  C.SentStatusRows = Rows;
  C.SentAny = true;
  C.Out += watch::Pack(watch::Msg::Frame, watch::FramePayload(*Screen, Rows));
}

void WatchServer::DropGone() {
  for (std::size_t I = Clients.size(); I-- > 0;)
    if (Clients[I].Gone) Drop(I);
}

void WatchServer::Service(bool Now) {
  if (!ListenFd) return;
  Unserviced = 0;
  // Input first, every time: a knock or a key left unread would make the
  // next wait return at once.
  Accept();
  const std::uint64_t T = Clock.MonotonicMs();
  for (Client& C : Clients) {
    ReadFrom(C);
    // Idle and not attached: a slot kept from the watchers for nothing.
    if (!C.Attached && T - C.ConnectedMs >= AttachWithinMs) C.Gone = true;
  }
  DropGone();
  if (!Now && T - LastFrameMs < FrameMs) return;
  LastFrameMs = T;
  SendFrames();
  DropGone();
}

void WatchServer::Wrote(std::size_t Bytes) {
  if ((Unserviced += Bytes) < ServiceEveryBytes) return;
  Unserviced = 0;
  if (Clock.MonotonicMs() - LastFrameMs >= FrameMs) Service();
}

bool WatchServer::KeyPressed() {
  if (!Keys.empty()) return true;
  if (Clients.empty()) return false;
  // A key may be waiting in a watcher's socket since the last look; only
  // an attached watcher's count.
  for (Client& C : Clients)
    if (!C.Gone && C.Attached) ReadFrom(C);
  return !Keys.empty();
}

std::uint8_t WatchServer::ReadKey() {
  if (Keys.empty()) return 0;
  const std::uint8_t K = Keys.front();
  Keys.pop_front();
  return K;
}

void WatchServer::Ended(int ExitCode, const std::string& Meaning) {
  if (!ListenFd) return;
  Service(true);
  const std::string Bye = watch::Pack(watch::Msg::End, watch::EndPayload(ExitCode, Meaning));
  // The last frame (the farewell) and the reason, with a short bound: a
  // watcher that does not read within it misses them, the board does not wait.
  const std::uint64_t Until = Clock.MonotonicMs() + 500;
  for (Client& C : Clients) {
    if (C.Gone || !C.Attached) continue;
    QueueFrame(C, false);
    C.Out += Bye;
  }
  for (;;) {
    std::vector<pollfd> P;
    for (Client& C : Clients) {
      if (C.Gone) continue;
      Flush(C);
      if (!C.Gone && !C.Out.empty()) P.push_back({C.Fd.Get(), POLLOUT, 0});
    }
    const std::uint64_t T = Clock.MonotonicMs();
    if (P.empty() || T >= Until) break;
    ::poll(P.data(), static_cast<nfds_t>(P.size()), static_cast<int>(Until - T));
  }
  Close();
}

}  // namespace torvex::host
