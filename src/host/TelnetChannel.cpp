// A telnet socket: the descriptor channel plus the protocol, through
// libtelnet. The board has negotiated the session's options before it
// started the door, so the door answers nothing: negotiation, commands and
// subnegotiation are taken out of the input and dropped.
#include <stddef.h>  // libtelnet.h uses size_t without including it
#include <libtelnet.h>
#include <sys/stat.h>

#include "host/DescriptorChannel.h"

namespace torvex::host {

namespace {

class TelnetChannel : public DescriptorChannel {
 public:
  explicit TelnetChannel(int Fd) : DescriptorChannel(Fd, Fd, false), SocketFd(Fd) {}
  ~TelnetChannel() override {
    if (Telnet) telnet_free(Telnet);
  }

  bool Open(std::string& Error) override {
    struct stat St;
    if (fstat(SocketFd, &St) == 0 && !S_ISSOCK(St.st_mode)) {
      Error = "descriptor " + std::to_string(SocketFd) + " is not a socket, as telnet needs";
      return false;
    }
    if (!DescriptorChannel::Open(Error)) return false;
    if (!Telnet) {
      // Proxy mode: libtelnet reports negotiation but does not answer it
      // (outside proxy mode it refuses every option the peer offers) and
      // does not act on subnegotiation such as the compression switch.
      Telnet = telnet_init(nullptr, &TelnetChannel::Event, TELNET_FLAG_PROXY, this);
      if (!Telnet) {
        Error = "the telnet parser could not be set up";
        DescriptorChannel::Close();
        return false;
      }
    }
    return true;
  }

  void Encode(std::uint8_t Byte, std::string& Wire) override {
    char C = static_cast<char>(Byte);
    SendTo = &Wire;
    telnet_send(Telnet, &C, 1);  // 0xFF leaves as IAC IAC
    SendTo = nullptr;
  }

 protected:
  void Deliver(const char* Raw, std::size_t Size, std::string& To) override {
    DataTo = &To;
    telnet_recv(Telnet, Raw, Size);
    DataTo = nullptr;
  }

 private:
  static void Event(telnet_t*, telnet_event_t* Ev, void* User) {
    auto* Self = static_cast<TelnetChannel*>(User);
    switch (Ev->type) {
      case TELNET_EV_DATA:
        if (Self->DataTo) Self->Fold(Ev->data.buffer, Ev->data.size, *Self->DataTo);
        break;
      case TELNET_EV_SEND:
        // Only what Encode asked for goes out; anything the parser wants to
        // say while reading input is dropped (the door answers nothing).
        if (Self->SendTo) Self->SendTo->append(Ev->data.buffer, Ev->data.size);
        break;
      default:
        // Commands, negotiation, subnegotiation, warnings and errors: the
        // parser has already taken them out of the data.
        break;
    }
  }

  // A telnet client ends a line with CR NUL or CR LF; the door expects
  // the CR alone, as a modem caller's terminal sends it. libtelnet hands
  // both pairs on as data, so the second byte is dropped here, also when
  // the pair is split across reads.
  void Fold(const char* Data, std::size_t Size, std::string& To) {
    for (std::size_t I = 0; I < Size; ++I) {
      char C = Data[I];
      if (AfterCr && (C == '\0' || C == '\n')) {
        AfterCr = false;
        continue;
      }
      AfterCr = C == '\r';
      To.push_back(C);
    }
  }

  int SocketFd;
  telnet_t* Telnet = nullptr;
  std::string* DataTo = nullptr;
  std::string* SendTo = nullptr;
  bool AfterCr = false;
};

}  // namespace

std::unique_ptr<LineChannel> MakeTelnetChannel(int Fd) { return std::make_unique<TelnetChannel>(Fd); }

}  // namespace torvex::host
