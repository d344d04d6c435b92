// The telnet decoder fed any bytes from the line, in pieces of any size and
// in one piece, and the door's bytes encoded for the wire. Then the same
// bytes as the body of a subnegotiation longer than the parser's buffer:
// none of it may come out as the caller's keys.
#include <algorithm>
#include <string>

#include "FuzzKit.h"
#include "host/line/TelnetDecoder.h"

using namespace torvex;

namespace {

// IAC SB, an option, the input over and over (its 0xFF bytes doubled, as
// a subnegotiation carries them) past 17,000 bytes, IAC SE, then "ok":
// only "ok" is the caller's.
void LongSubnegotiation(std::string_view Body, std::size_t Piece) {
  std::string Escaped;
  for (char C : Body) {
    Escaped += C;
    if (static_cast<std::uint8_t>(C) == 0xFF) Escaped += C;
  }
  if (Escaped.empty()) Escaped = "x";
  std::string Line = "\xFF\xFA\x1F";
  while (Line.size() < 17000) Line += Escaped;
  Line += "\xFF\xF0ok";
  host::TelnetDecoder Telnet;
  std::string Caller;
  for (std::size_t At = 0; At < Line.size(); At += Piece * 97)
    Telnet.Decode(Line.data() + At, std::min(Piece * 97, Line.size() - At), Caller);
  if (Caller != "ok") fuzz::Fail("bytes of a long subnegotiation came out as the caller's");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  fuzz::Input In(Data, Size);
  const std::size_t Piece = (In.Byte() & 0x3F) + 1;
  host::TelnetDecoder Telnet;
  if (!Telnet.Ready()) fuzz::Fail("the telnet parser could not be set up");
  std::string Caller, Wire;
  const std::string_view All = In.Rest();
  while (!In.Empty()) {
    std::string_view Bytes = In.Take(Piece);
    Telnet.Decode(Bytes.data(), Bytes.size(), Caller);
    if (Caller.size() > All.size()) fuzz::Fail("more out than came in");
  }
  // The same bytes in one read give the same caller's bytes: nothing
  // depends on where the reads split them.
  host::TelnetDecoder Whole;
  std::string Once;
  Whole.Decode(All.data(), All.size(), Once);
  if (Once != Caller) fuzz::Fail("the bytes depend on how the reads split them");
  LongSubnegotiation(All, Piece);
  for (char C : All) {
    std::size_t Before = Wire.size();
    Telnet.Encode(static_cast<std::uint8_t>(C), Wire);
    std::size_t Want = static_cast<std::uint8_t>(C) == 0xFF ? 2 : 1;
    if (Wire.size() - Before != Want) fuzz::Fail("the door's byte lost or changed on the way out");
  }
  return 0;
}
