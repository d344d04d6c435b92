// The caller's character set fed any bytes from the line: UTF-8 and the
// Enter key's folding in pieces of any size and in one piece, the door's
// bytes on their way out and back, and the terminal's answer to the
// charset question at any times.
#include <string>

#include "FuzzKit.h"
#include "host/CallerCharset.h"

using namespace torvex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  fuzz::Input In(Data, Size);
  const std::uint8_t Flags = In.Byte();
  const std::size_t Piece = (Flags & 0x3F) + 1;
  const bool Utf8 = Flags & 0x40;
  const std::string_view All = In.Rest();

  host::CallerCodec Pieces, Whole;
  Pieces.SetUtf8(Utf8);
  Whole.SetUtf8(Utf8);
  std::string Caller, Once;
  for (std::size_t At = 0; At < All.size(); At += Piece) Pieces.Decode(All.substr(At, Piece), Caller);
  Whole.Decode(All, Once);
  if (Caller.size() > All.size()) fuzz::Fail("more out than came in");
  if (Once != Caller) fuzz::Fail("the bytes depend on how the reads split them");

  // Every byte of the door reaches a terminal of the same kind as itself.
  for (char C : All) {
    const auto B = static_cast<std::uint8_t>(C);
    std::string Wire, Back;
    Whole.Encode(B, Wire);
    host::CallerCodec Reader;
    Reader.SetUtf8(Utf8);
    Reader.Decode(Wire, Back);
    const bool Cleared = Utf8 && B == '\f';
    if (!Cleared && Back != std::string(1, C)) fuzz::Fail("the door's byte changed on its way to the caller");
    if (Cleared && Wire != "\x1b[2J\x1b[H") fuzz::Fail("a form feed is not clear and home");
  }

  // The question's answer at any times: the caller's keys are what came
  // but for the report, and there is a decision once the wait is over.
  host::CharsetProbe Probe(0);
  fuzz::Input Times(Data, Size);
  std::uint64_t Now = 0;
  std::size_t Fed = 0;
  for (std::size_t At = 0; At < All.size(); At += Piece) {
    Now += Times.Byte() * 8u;  // up to two seconds between pieces
    std::string_view Part = All.substr(At, Piece);
    Probe.Feed(Part, Now);
    Fed += Part.size();
  }
  if (!Probe.Decision(host::CharsetProbe::WaitMs)) fuzz::Fail("no decision after the wait");
  const std::string Keys = Probe.TakeKeys();
  if (Keys.size() > Fed) fuzz::Fail("more keys than bytes came in");
  // Without an R no report can have been taken out.
  if (All.find('R') == std::string_view::npos && Keys.size() != Fed) fuzz::Fail("bytes lost without a report");
  return 0;
}
