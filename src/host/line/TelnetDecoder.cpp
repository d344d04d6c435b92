#include "host/line/TelnetDecoder.h"

#include <stddef.h>  // libtelnet.h uses size_t without including it
#include <libtelnet.h>

namespace torvex::host {

TelnetDecoder::TelnetDecoder() {
  // Proxy mode: libtelnet reports negotiation but does not answer it
  // (outside proxy mode it refuses every option the peer offers). It
  // still acts on the compression marker: Defuse keeps that out.
  Telnet = telnet_init(nullptr, &TelnetDecoder::Event, TELNET_FLAG_PROXY, this);
}

TelnetDecoder::~TelnetDecoder() {
  if (Telnet) telnet_free(Telnet);
}

void TelnetDecoder::Decode(const char* Raw, std::size_t Size, std::string& To) {
  std::string Bytes;
  Bytes.reserve(Size);
  Defuse(std::string_view(Raw, Size), Bytes);
  DataTo = &To;
  telnet_recv(Telnet, Bytes.data(), Bytes.size());
  DataTo = nullptr;
}

// libtelnet inflates everything after IAC SB COMPRESS2 IAC SE, proxy mode
// or not. That marker is for a server's output; from a caller it would
// let a few bytes expand to megabytes of input, and it would make the door
// read the caller's keys through zlib. The scan below follows the commands
// as the parser does and gives such a subnegotiation option 0 instead,
// which the parser reports and the door drops like any other.
//
// IAC followed by anything but SE or IAC inside a subnegotiation is a
// protocol error, and libtelnet's versions differ on what they make of the
// bytes after it (the byte is a command, or the next one is), and so could
// the scan. The byte becomes SE: the subnegotiation ends there for both.
//
// A subnegotiation that runs on past MaxSubnegotiation (an endless window
// size flood) is ended for the parser with IAC SE at once, and everything
// after, up to the sender's own IAC SE, is dropped here: none of it is a
// key the caller typed.
void TelnetDecoder::Defuse(std::string_view Raw, std::string& Out) {
  for (char C : Raw) {
    const auto B = static_cast<std::uint8_t>(C);
    switch (At) {
      case Scan::Data:
        if (B == TELNET_IAC) At = Scan::Iac;
        break;
      case Scan::Iac:
        if (B == TELNET_SB) At = Scan::SbOption;
        else if (B == TELNET_WILL || B == TELNET_WONT || B == TELNET_DO || B == TELNET_DONT) At = Scan::Option;
        else At = Scan::Data;
        break;
      case Scan::Option:
        At = Scan::Data;
        break;
      case Scan::SbOption:
        if (B == TELNET_TELOPT_COMPRESS2) C = 0;
        At = Scan::Sb;
        SbBytes = 0;
        break;
      case Scan::Sb:
        if (SbBytes >= MaxSubnegotiation) {
          Out.push_back(static_cast<char>(TELNET_IAC));
          Out.push_back(static_cast<char>(TELNET_SE));
          At = B == TELNET_IAC ? Scan::SbDropIac : Scan::SbDrop;
          continue;
        }
        ++SbBytes;
        if (B == TELNET_IAC) At = Scan::SbIac;
        break;
      case Scan::SbIac:
        if (B == TELNET_IAC) {
          ++SbBytes;
          At = Scan::Sb;
        } else {
          C = static_cast<char>(TELNET_SE);
          At = Scan::Data;
        }
        break;
      case Scan::SbDrop:
        if (B == TELNET_IAC) At = Scan::SbDropIac;
        continue;
      case Scan::SbDropIac:
        // IAC IAC is a 0xFF of the subnegotiation; IAC SE (or, as above,
        // IAC and any other byte) ends it.
        At = B == TELNET_IAC ? Scan::SbDrop : Scan::Data;
        continue;
    }
    Out.push_back(C);
  }
}

void TelnetDecoder::Encode(std::uint8_t Byte, std::string& Wire) {
  char C = static_cast<char>(Byte);
  SendTo = &Wire;
  telnet_send(Telnet, &C, 1);  // 0xFF leaves as IAC IAC
  SendTo = nullptr;
}

void TelnetDecoder::Event(telnet_t*, telnet_event_t* Ev, void* User) {
  auto* Self = static_cast<TelnetDecoder*>(User);
  switch (Ev->type) {
    case TELNET_EV_DATA:
      // CR NUL and CR LF (a telnet client's Enter) are folded by the
      // driver, as on every other channel.
      if (Self->DataTo) Self->DataTo->append(Ev->data.buffer, Ev->data.size);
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

}  // namespace torvex::host
