#include "host/line/DescriptorChannel.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "host/os/OwnedFd.h"

namespace torvex::host {

std::string ErrnoText(int E) { return std::strerror(E); }

bool TtyModes::MakeRaw(int Fd, std::string& Error) {
  struct termios T;
  if (tcgetattr(Fd, &T) != 0) {
    Error = "cannot read the terminal modes: " + ErrnoText(errno);
    return false;
  }
  Original = T;
  // Input: no break handling, no parity marking or stripping, no CR/NL
  // translation, no XON/XOFF (a flow control call switches it on again).
  T.c_iflag &= static_cast<tcflag_t>(~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY));
  // Output: bytes as they are.
  T.c_oflag &= static_cast<tcflag_t>(~OPOST);
  // Local: no echo, no line editing, no signal keys.
  T.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL | ICANON | ISIG | IEXTEN));
  // Control: only the receiver on; speed, size, parity and stop bits stay
  // as the board set them.
  T.c_cflag |= CREAD;
  T.c_cc[VMIN] = 1;
  T.c_cc[VTIME] = 0;
  if (tcsetattr(Fd, TCSANOW, &T) != 0) {
    Error = "cannot set raw mode: " + ErrnoText(errno);
    return false;
  }
  Saved = Fd;
  return true;
}

void TtyModes::Restore() {
  if (Saved < 0) return;
  tcsetattr(Saved, TCSANOW, &Original);
  Saved = -1;
}

DescriptorChannel::DescriptorChannel(int InFd, int OutFd, bool IsStdio) : In(InFd), Out(OutFd), Stdio(IsStdio) {}

DescriptorChannel::~DescriptorChannel() { Close(); }

bool DescriptorChannel::Check(int Fd, bool Reading, bool Writing, std::string& Error) {
  std::string Name = Stdio ? (Reading ? "standard input" : "standard output") : "descriptor " + std::to_string(Fd);
  int Flags = fcntl(Fd, F_GETFL);
  if (Flags < 0) {
    Error = Name + " is not open";
    return false;
  }
  int Mode = Flags & O_ACCMODE;
  if ((Reading && Mode == O_WRONLY) || (Writing && Mode == O_RDONLY)) {
    Error = Name + " is not open for " + (Reading && Writing ? "reading and writing" : Reading ? "reading" : "writing");
    return false;
  }
  struct stat St;
  if (fstat(Fd, &St) != 0) {
    Error = Name + ": " + ErrnoText(errno);
    return false;
  }
  if (!S_ISSOCK(St.st_mode) && !S_ISCHR(St.st_mode) && !S_ISFIFO(St.st_mode)) {
    Error = Name + " is not a socket, terminal or pipe";
    return false;
  }
  if (S_ISSOCK(St.st_mode)) {
    struct sockaddr_storage Peer;
    socklen_t Len = sizeof Peer;
    if (getpeername(Fd, reinterpret_cast<struct sockaddr*>(&Peer), &Len) != 0) {
      Error = Name + " is a socket without a peer: " + ErrnoText(errno);
      return false;
    }
  }
  return true;
}

std::string DescribeDescriptor(int Fd) {
  struct stat St;
  if (fstat(Fd, &St) != 0) return "descriptor " + std::to_string(Fd);
  if (S_ISSOCK(St.st_mode)) return "a connected socket";
  if (S_ISFIFO(St.st_mode)) return "a pipe";
  if (S_ISCHR(St.st_mode) && isatty(Fd)) {
    const char* Name = ttyname(Fd);
    return std::string("terminal ") + (Name ? Name : "(no name)");
  }
  if (S_ISCHR(St.st_mode)) return "a character device";
  return "a file";
}

bool DescriptorChannel::Probe(std::string& Found, std::string& Error) {
  if (In == Out) {
    if (!Check(In, true, true, Error)) return false;
    Found = "descriptor " + std::to_string(In) + ", " + DescribeDescriptor(In);
    return true;
  }
  if (!Check(In, true, false, Error) || !Check(Out, false, true, Error)) return false;
  Found = "standard input " + DescribeDescriptor(In) + ", standard output " + DescribeDescriptor(Out);
  return true;
}

void DescriptorChannel::Prepare(Side& S, bool SameAsOther) {
  struct stat St;
  S.Socket = fstat(S.Fd, &St) == 0 && S_ISSOCK(St.st_mode);
  // A socket is used with MSG_DONTWAIT, so the board's copy keeps its flags.
  if (S.Socket) return;
  std::string Ignored;
  // A cooked pty handed over becomes raw for the session; a failure leaves
  // it cooked, which still carries bytes.
  if (!SameAsOther && isatty(S.Fd)) S.Tty.MakeRaw(S.Fd, Ignored);
  int Flags = fcntl(S.Fd, F_GETFL);
  if (Flags >= 0 && !(Flags & O_NONBLOCK) && fcntl(S.Fd, F_SETFL, Flags | O_NONBLOCK) == 0) S.SavedFlags = Flags;
}

void DescriptorChannel::RestoreSide(Side& S) {
  if (S.Fd < 0) return;
  S.Tty.Restore();
  if (S.SavedFlags >= 0) fcntl(S.Fd, F_SETFL, S.SavedFlags);
  S.SavedFlags = -1;
}

bool DescriptorChannel::Open(std::string& Error) {
  if (Opened) return true;
  if (In == Out) {
    if (!Check(In, true, true, Error)) return false;
  } else if (!Check(In, true, false, Error) || !Check(Out, false, true, Error)) {
    return false;
  }
  InSide.Fd = In;
  Prepare(InSide, false);
  InSocket = InSide.Socket;
  if (Out != In) {
    OutSide.Fd = Out;
    // Standard input and output on one terminal: it is made raw once, or
    // the second save would keep the raw modes as the ones to restore.
    struct stat A, B;
    bool SameTty = fstat(In, &A) == 0 && fstat(Out, &B) == 0 && S_ISCHR(A.st_mode) && S_ISCHR(B.st_mode) &&
                   A.st_rdev == B.st_rdev;
    Prepare(OutSide, SameTty);
  }
  Opened = true;
  Lost = Dropped = false;
  return true;
}

void DescriptorChannel::Close() {
  if (!Opened) return;
  Opened = false;
  if (Dropped) return;  // restored when DTR dropped; the descriptors are gone
  // Reverse order: when both share one open file, the input side's saved
  // flags are the original ones.
  RestoreSide(OutSide);
  RestoreSide(InSide);
}

LineIo DescriptorChannel::Read(std::string& To, std::size_t Max) {
  if (!Opened || Lost || Dropped) return LineIo::Lost;
  char Buf[4096];
  std::size_t Got = 0;
  while (Got < Max) {
    std::size_t Want = std::min(sizeof Buf, Max - Got);
    ssize_t N = InSocket ? recv(In, Buf, Want, MSG_DONTWAIT) : read(In, Buf, Want);
    if (N > 0) {
      Deliver(Buf, static_cast<std::size_t>(N), To);
      Got += static_cast<std::size_t>(N);
      if (static_cast<std::size_t>(N) < Want) break;
      continue;
    }
    if (N < 0 && errno == EINTR) continue;
    if (N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // End of file, or ECONNRESET, EIO (a pty whose other side closed) and the rest.
    Lost = true;
    return LineIo::Lost;
  }
  return Got > 0 ? LineIo::Ok : LineIo::Again;
}

LineIo DescriptorChannel::Write(const char* Data, std::size_t Size, std::size_t& Written) {
  Written = 0;
  if (!Opened || Lost || Dropped) return LineIo::Lost;
  bool Socket = Out == In ? InSide.Socket : OutSide.Socket;
  while (Written < Size) {
    ++LineWriteCalls;
    ssize_t N = Socket ? send(Out, Data + Written, Size - Written, MSG_DONTWAIT | MSG_NOSIGNAL)
                       : write(Out, Data + Written, Size - Written);
    if (N > 0) {
      Written += static_cast<std::size_t>(N);
      continue;
    }
    if (N < 0 && errno == EINTR) continue;
    if (N == 0 || errno == EAGAIN || errno == EWOULDBLOCK) break;
    Lost = true;  // EPIPE, ECONNRESET, EIO
    return LineIo::Lost;
  }
  return Written > 0 ? LineIo::Ok : LineIo::Again;
}

bool DescriptorChannel::Carrier() {
  if (!Opened || Lost || Dropped) return false;
  struct pollfd P[2] = {{In, POLLIN | POLLRDHUP, 0}, {Out, POLLOUT, 0}};
  int Count = Out == In ? 1 : 2;
  int R;
  do R = poll(P, static_cast<nfds_t>(Count), 0);
  while (R < 0 && errno == EINTR);
  if (R <= 0) return true;
  // Bytes the peer sent before closing are still read first: the hang-up
  // counts once nothing is left to read.
  if ((P[0].revents & POLLERR) || (P[0].revents & (POLLHUP | POLLRDHUP) && !(P[0].revents & POLLIN))) Lost = true;
  if (Count == 2 && (P[1].revents & (POLLERR | POLLHUP))) Lost = true;
  return !Lost;
}

bool DescriptorChannel::WaitSeesHangUp() const {
  if (In == Out) return true;
  // Standard input and output on one socket or terminal: its input side
  // reports the hang-up. Two pipes do not.
  struct stat A {}, B {};
  return fstat(In, &A) == 0 && fstat(Out, &B) == 0 && A.st_dev == B.st_dev && A.st_ino == B.st_ino &&
         (S_ISSOCK(A.st_mode) || S_ISCHR(A.st_mode));
}

void DescriptorChannel::SetDtr(bool High) {
  // Once dropped the line stays down: there is no way to call the caller back.
  if (High || !Opened || Dropped) return;
  Dropped = true;
  Side* Sides[2] = {&InSide, Out == In ? nullptr : &OutSide};
  OwnedFd Null;
  for (Side* S : Sides) {
    if (!S) continue;
    if (S->Socket) {
      // The board holds its own copy of the socket: shutdown() ends the
      // connection for both, close() would only drop our reference.
      shutdown(S->Fd, SHUT_RDWR);
      continue;
    }
    // A pty or pipe hangs up when the last copy closes. /dev/null takes the
    // descriptor's place so that the number is never reused for anything
    // else while code still holds it.
    RestoreSide(*S);
    if (!Null) Null = OwnedFd(open("/dev/null", O_RDWR | O_CLOEXEC));
    if (Null) dup2(Null.Get(), S->Fd);
    else close(S->Fd);  // the hang-up itself: the descriptor is the board's
  }
}

std::unique_ptr<LineChannel> MakeStdioChannel() { return std::make_unique<DescriptorChannel>(0, 1, true); }

std::unique_ptr<LineChannel> MakeDescriptorChannel(int Fd) { return std::make_unique<DescriptorChannel>(Fd, Fd, false); }

}  // namespace torvex::host
