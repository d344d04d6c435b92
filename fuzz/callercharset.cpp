// The caller's character set fed any bytes from the line: UTF-8 and the
// Enter key's folding in pieces of any size and in one piece, the door's
// bytes on their way out and back, and the terminal's answer to the
// charset question at any times, in the wait and after it.
#include <optional>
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

  // Every byte of the door reaches a terminal of the same kind as itself,
  // but for the colour codes of iCE colours on a UTF-8 terminal, which are
  // rewritten, and the control bytes a UTF-8 terminal is sent as their
  // glyphs (typing such a glyph makes no control byte).
  for (char C : All) {
    const auto B = static_cast<std::uint8_t>(C);
    std::string Wire, Back;
    const bool Rewriting = Whole.RewritingIce();
    Whole.Encode(B, Wire);
    if (Rewriting || Whole.RewritingIce()) {
      if (Wire.size() > host::IceColorRewrite::MaxHeld + 32) fuzz::Fail("one byte made too much");
      continue;
    }
    host::CallerCodec Reader;
    Reader.SetUtf8(Utf8);
    Reader.Decode(Wire, Back);
    const bool Cleared = Utf8 && B == '\f';
    const bool Drawn = Utf8 && (B < 0x20 || B == 0x7F) && !host::IsScreenControl(B);
    if (!Cleared && !Drawn && Back != std::string(1, C)) fuzz::Fail("the door's byte changed on its way to the caller");
    if (Cleared && Wire != "\x1b[2J\x1b[H") fuzz::Fail("a form feed is not clear and home");
    if (Drawn && (!Back.empty() || Wire.size() < 2)) fuzz::Fail("a control byte drawn with is not its glyph");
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

  // The same bytes after the wait (a late answer): the reads' cuts change
  // nothing, and once the held bytes have waited, all came out but one
  // report (ESC [ row ; column R, 6 to 12 bytes).
  host::LateAnswer LatePieces, LateWhole, LateTimed;
  std::string PiecesOut, WholeOut, TimedOut;
  for (auto* L : {&LatePieces, &LateWhole, &LateTimed}) L->Expect();
  for (std::size_t At = 0; At < All.size(); At += Piece) LatePieces.Feed(All.substr(At, Piece), 0, PiecesOut);
  LateWhole.Feed(All, 0, WholeOut);
  if (PiecesOut != WholeOut || LatePieces.TakeColumn() != LateWhole.TakeColumn())
    fuzz::Fail("a late answer depends on how the reads split it");
  fuzz::Input LateTimes(Data, Size);
  Now = 0;
  std::optional<int> Column;
  for (std::size_t At = 0; At < All.size(); At += Piece) {
    Now += LateTimes.Byte() * 4u;
    LateTimed.Feed(All.substr(At, Piece), Now, TimedOut);
    if (auto C = LateTimed.TakeColumn()) {
      if (Column) fuzz::Fail("a second late answer taken out");
      Column = C;
    }
  }
  LateTimed.Feed({}, Now + host::LateAnswer::HoldMs, TimedOut);
  if (LateTimed.HeldLeftMs(Now + host::LateAnswer::HoldMs)) fuzz::Fail("bytes held after the hold");
  const std::size_t Gone = All.size() - TimedOut.size();
  if (TimedOut.size() > All.size() || (Column ? Gone < 6 || Gone > 12 : Gone != 0))
    fuzz::Fail("bytes lost or made up around a late answer");
  return 0;
}
