// The telnet decoder fed any bytes from the line, in pieces of any size and
// in one piece, and the door's bytes encoded for the wire.
#include <string>

#include "FuzzKit.h"
#include "host/TelnetDecoder.h"

using namespace torvex;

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
  for (char C : All) {
    std::size_t Before = Wire.size();
    Telnet.Encode(static_cast<std::uint8_t>(C), Wire);
    std::size_t Want = static_cast<std::uint8_t>(C) == 0xFF ? 2 : 1;
    if (Wire.size() - Before != Want) fuzz::Fail("the door's byte lost or changed on the way out");
  }
  return 0;
}
