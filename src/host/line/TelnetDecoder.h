// The telnet protocol of a telnet channel, without the socket: bytes from
// the line in, the caller's bytes out, and the door's bytes in their wire
// form. The board has negotiated the session's options before it started
// the door, so the door answers nothing: negotiation, commands and
// subnegotiation are taken out of the input and dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct telnet_t;
union telnet_event_t;

namespace torvex::host {

class TelnetDecoder {
 public:
  TelnetDecoder();
  ~TelnetDecoder();
  TelnetDecoder(const TelnetDecoder&) = delete;
  TelnetDecoder& operator=(const TelnetDecoder&) = delete;

  /// False when the parser could not be set up.
  bool Ready() const { return Telnet != nullptr; }
  /// Appends the caller's bytes among Raw (read from the line) to To.
  void Decode(const char* Raw, std::size_t Size, std::string& To);
  /// Appends Byte in its wire form (0xFF leaves as IAC IAC) to Wire.
  void Encode(std::uint8_t Byte, std::string& Wire);

  /// Longest subnegotiation handed to the parser. The options a client
  /// may send (window size, terminal type, environment) take a few dozen
  /// bytes; the parser's own buffer ends at 16 KB, after which it would
  /// read the rest of the subnegotiation as the caller's keys.
  static constexpr std::size_t MaxSubnegotiation = 4096;

 private:
  static void Event(telnet_t* Telnet, telnet_event_t* Ev, void* User);
  /// Copies Raw to Out, following the commands: the option of a COMPRESS2
  /// subnegotiation is renamed, so the parser never starts to inflate the
  /// input; a subnegotiation broken by IAC and another byte is ended
  /// there; one longer than MaxSubnegotiation is ended for the parser
  /// there, and the rest of it, up to its IAC SE, is dropped.
  void Defuse(std::string_view Raw, std::string& Out);

  /// Where the command scan stands between reads.
  enum class Scan { Data, Iac, Option, SbOption, Sb, SbIac, SbDrop, SbDropIac };
  Scan At = Scan::Data;
  std::size_t SbBytes = 0;  ///< bytes of the current subnegotiation passed on

  telnet_t* Telnet = nullptr;
  std::string* DataTo = nullptr;
  std::string* SendTo = nullptr;
};

}  // namespace torvex::host
