// A board that listens for its door instead of sharing the caller's socket:
// the door connects to HOST:PORT when the port opens, and the connection
// carries the caller's bytes raw. Carrier is the connection; DTR low shuts
// it down. The socket is the door's own, so it is closed at the end.
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "host/line/LineChannel.h"
#include "host/os/OwnedFd.h"
#include "kit/EndSignal.h"

namespace torvex::host {

namespace {

// How long one address may take to answer the connection. A board's
// listener is on the same machine and answers at once; a wrong address
// must not hold the caller for the kernel's minutes of retries.
constexpr int ConnectMs = 10000;

class TcpChannel : public LineChannel {
 public:
  TcpChannel(std::string HostName, int PortNumber) : Host(std::move(HostName)), Port(PortNumber) {}
  ~TcpChannel() override { Close(); }

  bool Probe(std::string& Found, std::string& Error) override {
    // The board takes one connection, the door's: no connection is made,
    // the name is only looked up.
    if (!LookUp(Error)) return false;
    Found = "TCP to " + Where() + " (not connected: the board waits for the door's one connection)";
    return true;
  }

  bool Open(std::string& Error) override {
    if (Inner) return true;
    const Addresses Found = LookUp(Error);
    if (!Found) return false;
    std::string Why = "no address";
    OwnedFd F;
    for (const struct addrinfo* A = Found.get(); A && !F; A = A->ai_next) F = Connect(A, Why);
    if (!F) {
      Error = "cannot connect to " + Where() + ": " + Why;
      return false;
    }
    auto Line = MakeDescriptorChannel(F.Get());
    if (!Line->Open(Why)) {
      Error = Where() + ": " + Why;
      return false;
    }
    Fd = std::move(F);
    Inner = std::move(Line);
    return true;
  }

  void Close() override {
    if (!Inner) return;
    Inner->Close();
    Inner.reset();
    Fd.Close();
  }

  int InputFd() const override { return Fd.Get(); }
  int OutputFd() const override { return Fd.Get(); }
  LineIo Read(std::string& Out, std::size_t Max) override { return Inner ? Inner->Read(Out, Max) : LineIo::Lost; }
  LineIo Write(const char* Data, std::size_t Size, std::size_t& Written) override {
    Written = 0;
    return Inner ? Inner->Write(Data, Size, Written) : LineIo::Lost;
  }
  std::size_t EncodeBlock(const std::uint8_t* Data, std::size_t Size, std::size_t Room, std::string& Wire) override {
    return AppendRaw(Data, Size, Room, Wire);
  }
  bool RawWire() const override { return true; }
  bool Carrier() override { return Inner && Inner->Carrier(); }
  void SetDtr(bool High) override {
    if (Inner) Inner->SetDtr(High);
  }

 private:
  using Addresses = std::unique_ptr<struct addrinfo, decltype(&freeaddrinfo)>;

  std::string Where() const { return Host + ":" + std::to_string(Port); }

  /// The host's addresses for a stream socket to the port; none, with
  /// Error saying why, when the name is not found.
  Addresses LookUp(std::string& Error) const {
    struct addrinfo Hints {};
    Hints.ai_family = AF_UNSPEC;
    Hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* Got = nullptr;
    const int Rc = getaddrinfo(Host.c_str(), std::to_string(Port).c_str(), &Hints, &Got);
    if (Rc != 0) Error = "cannot find " + Where() + ": " + gai_strerror(Rc);
    return Addresses(Rc == 0 ? Got : nullptr, &freeaddrinfo);
  }

  /// A connected socket to one address, or none with Why set.
  static OwnedFd Connect(const struct addrinfo* A, std::string& Why) {
    OwnedFd F(socket(A->ai_family, A->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, A->ai_protocol));
    if (!F) {
      Why = ErrnoText(errno);
      return F;
    }
    int Rc;
    do Rc = connect(F.Get(), A->ai_addr, A->ai_addrlen);
    while (Rc < 0 && errno == EINTR);
    if (Rc < 0 && errno == EINPROGRESS) {
      struct pollfd P = {F.Get(), POLLOUT, 0};
      // A board that stops the door meanwhile is not kept waiting for the connection.
      do Rc = poll(&P, 1, ConnectMs);
      while (Rc < 0 && errno == EINTR && !EndSignalSeen);
      int Err = 0;
      socklen_t Len = sizeof Err;
      if (Rc == 0) Err = ETIMEDOUT;
      else if (Rc < 0 || getsockopt(F.Get(), SOL_SOCKET, SO_ERROR, &Err, &Len) != 0) Err = errno;
      Rc = Err == 0 ? 0 : -1;
      errno = Err;
    }
    if (Rc < 0) {
      Why = ErrnoText(errno);
      return OwnedFd();
    }
    // The descriptor channel sends and receives with MSG_DONTWAIT; the
    // socket itself goes back to blocking like any socket a board hands over.
    int Flags = fcntl(F.Get(), F_GETFL);
    if (Flags >= 0) fcntl(F.Get(), F_SETFL, Flags & ~O_NONBLOCK);
    return F;
  }

  std::string Host;
  int Port;
  OwnedFd Fd;
  std::unique_ptr<LineChannel> Inner;
};

}  // namespace

std::unique_ptr<LineChannel> MakeTcpChannel(const std::string& Host, int Port) {
  return std::make_unique<TcpChannel>(Host, Port);
}

}  // namespace torvex::host
