// A telnet socket: the descriptor channel plus the protocol (TelnetDecoder.h).
#include <sys/stat.h>

#include <memory>

#include "host/line/DescriptorChannel.h"
#include "host/line/TelnetDecoder.h"

namespace torvex::host {

namespace {

class TelnetChannel : public DescriptorChannel {
 public:
  explicit TelnetChannel(int Fd) : DescriptorChannel(Fd, Fd, false), SocketFd(Fd) {}

  bool Open(std::string& Error) override {
    if (!IsSocket(Error)) return false;
    if (!DescriptorChannel::Open(Error)) return false;
    if (!Protocol) {
      auto Made = std::make_unique<TelnetDecoder>();
      if (!Made->Ready()) {
        Error = "the telnet parser could not be set up";
        DescriptorChannel::Close();
        return false;
      }
      Protocol = std::move(Made);
    }
    return true;
  }

  bool Probe(std::string& Found, std::string& Error) override {
    return IsSocket(Error) && DescriptorChannel::Probe(Found, Error);
  }

  void Encode(std::uint8_t Byte, std::string& Wire) override { Protocol->Encode(Byte, Wire); }
  // Byte by byte: 0xFF is doubled.
  std::size_t EncodeBlock(const std::uint8_t* Data, std::size_t Size, std::size_t Room, std::string& Wire) override {
    return EncodeEach(Data, Size, Room, Wire);
  }
  bool RawWire() const override { return false; }

 protected:
  void Deliver(const char* Raw, std::size_t Size, std::string& To) override { Protocol->Decode(Raw, Size, To); }

 private:
  bool IsSocket(std::string& Error) const {
    struct stat St;
    if (fstat(SocketFd, &St) == 0 && !S_ISSOCK(St.st_mode)) {
      Error = "descriptor " + std::to_string(SocketFd) + " is not a socket, as telnet needs";
      return false;
    }
    return true;
  }

  int SocketFd;
  std::unique_ptr<TelnetDecoder> Protocol;
};

}  // namespace

std::unique_ptr<LineChannel> MakeTelnetChannel(int Fd) { return std::make_unique<TelnetChannel>(Fd); }

}  // namespace torvex::host
