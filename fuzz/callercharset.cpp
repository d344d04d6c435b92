// The caller's character set fed any bytes from the line: UTF-8 and the
// Enter key's folding in pieces of any size and in one piece, the door's
// bytes on their way out and back, and the terminal's answer to the
// charset question at any times, in the wait and after it.
#include <optional>
#include <string>

#include "FuzzKit.h"
#include "host/line/CallerCharset.h"
#include "screen/AnsiColors.h"
#include "screen/AnsiInterpreter.h"
#include "screen/AnsiSgr.h"

using namespace torvex;

namespace {

// A UTF-8 terminal's background (0-15, 100-107 the bright ones) and blink,
// as its colour codes set them.
struct TerminalColors {
  AnsiParser Parser;
  int Back = 0;
  bool Blink = false;
  /// Feeds Wire; how many glyphs it drew (a UTF-8 character counts once).
  int Feed(std::string_view Wire) {
    int Glyphs = 0;
    for (char C : Wire) {
      const auto B = static_cast<std::uint8_t>(C);
      const AnsiEvent E = Parser.Step(B);
      if (E == AnsiEvent::Print && (B & 0xC0) != 0x80) ++Glyphs;
      if (E != AnsiEvent::Csi) continue;
      const AnsiAction& A = Parser.Sequence();
      if (A.Final != 'm' || A.Private || A.Intermediate) continue;
      if (A.ParamCount == 0) Back = 0, Blink = false;
      for (int I = 0; I < A.ParamCount; ++I) {
        const int P = A.Params[static_cast<std::size_t>(I)] < 0 ? 0 : A.Params[static_cast<std::size_t>(I)];
        if (P == 0) Back = 0, Blink = false;
        else if (P == 5 || P == 6) Blink = true;
        else if (P == 25) Blink = false;
        else if ((P >= 40 && P <= 47) || P == 49) Back = P == 49 ? 0 : P - 40;
        else if (P >= 100 && P <= 107) Back = P - 100 + 8;
      }
    }
    return Glyphs;
  }
};

// The door's bytes to a UTF-8 terminal: every glyph shows on the background,
// blinking or not, as the door's own screen shows it (the blink a bright
// background while iCE colours are on). Up to the first colour code that a
// PC and such a terminal read apart on their own (256 and RGB colours,
// bright backgrounds of the terminal's, a code longer than the rewrite
// holds or of more parameters than the driver keeps).
void IceAsTheDoorShowsIt(std::string_view Door) {
  host::CallerCodec Codec;
  Codec.SetUtf8(true);
  ScreenBuffer Screen;
  AnsiInterpreter Pc(Screen);
  AnsiParser Codes;
  TerminalColors Terminal;
  std::size_t CodeBytes = 0;
  std::string Wire;
  for (char C : Door) {
    const auto B = static_cast<std::uint8_t>(C);
    if (B == '\f') continue;  // a glyph on the PC, a clear on the terminal
    const AnsiEvent E = Codes.Step(B);
    CodeBytes = B == 27 ? 1 : CodeBytes + 1;
    if (E == AnsiEvent::Csi && Codes.Sequence().Final == 'm') {
      const AnsiAction& A = Codes.Sequence();
      bool Apart = A.Overflow || CodeBytes > host::IceColorRewrite::MaxHeld;
      for (int I = 0; I < A.ParamCount; ++I) {
        const int P = A.Params[static_cast<std::size_t>(I)];
        Apart = Apart || P == 38 || P == 48 || (P >= 100 && P <= 107);
      }
      if (Apart && !A.Private && !A.Intermediate) return;
    }
    Wire.clear();
    Codec.Encode(B, Wire);
    const int Drawn = Terminal.Feed(Wire);
    Pc.Feed(std::string_view(&C, 1));
    if (Drawn != (E == AnsiEvent::Print ? 1 : 0)) fuzz::Fail("a glyph drawn on one screen and not the other");
    if (Drawn == 0) continue;
    const std::uint16_t Sgr = Pc.State().Sgr;
    const int Back = AnsiColorMap[(Sgr & SgrBits::Back) >> SgrBits::BackShift];
    const bool Blink = Sgr & SgrBits::Blink;
    const bool Ice = Codec.RewritingIce();
    if (Terminal.Back != (Ice && Blink ? Back + 8 : Back) || Terminal.Blink != (Blink && !Ice))
      fuzz::Fail("the caller's colours are not the door's own screen's");
  }
}

}  // namespace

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

  IceAsTheDoorShowsIt(All);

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
