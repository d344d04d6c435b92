#include "screen/AnsiParser.h"

namespace torvex {

AnsiEvent AnsiParser::Step(std::uint8_t B) {
  switch (State) {
    case Ground:
      if (B == 27) {
        State = Escape;
        return AnsiEvent::None;
      }
      return IsAnsiSpecial(B) ? AnsiEvent::Control : AnsiEvent::Print;

    case Escape:
      if (B == '[') {
        State = CsiParams;
        Seq = AnsiAction{};
        ParamStarted = false;
        return AnsiEvent::None;
      }
      // ESC followed by anything else is no sequence this driver knows:
      // both bytes go. A second ESC starts over.
      State = B == 27 ? Escape : Ground;
      return AnsiEvent::None;

    case CsiParams:
      if (B >= '0' && B <= '9') {
        if (Seq.ParamCount == 0) Seq.ParamCount = 1, Seq.Params[0] = -1;
        int& P = Seq.Params[static_cast<std::size_t>(Seq.ParamCount - 1)];
        if (P < 0) P = 0;
        P = P * 10 + (B - '0');
        if (P > MaxParam) P = MaxParam;
        ParamStarted = true;
        return AnsiEvent::None;
      }
      if (B == ';') {
        if (Seq.ParamCount == 0) Seq.ParamCount = 1, Seq.Params[0] = -1;
        // Parameters past the sixteenth are read and dropped.
        if (Seq.ParamCount < MaxParams) Seq.Params[static_cast<std::size_t>(Seq.ParamCount++)] = -1;
        ParamStarted = true;
        return AnsiEvent::None;
      }
      if (B >= 0x3C && B <= 0x3F) {  // < = > ?
        if (!ParamStarted && Seq.Private == 0) Seq.Private = B;
        else Seq.Intermediate = true;  // misplaced: the sequence will be ignored
        ParamStarted = true;
        return AnsiEvent::None;
      }
      if (B == ':' || (B >= 0x20 && B <= 0x2F)) {
        Seq.Intermediate = true;
        return AnsiEvent::None;
      }
      if (B >= 0x40 && B <= 0x7E) {
        State = Ground;
        Seq.Final = B;
        return AnsiEvent::Csi;
      }
      // A control byte or a glyph inside the parameters breaks the
      // sequence: it is dropped, and the byte counts on its own.
      State = Ground;
      return Step(B);
  }
  return AnsiEvent::None;
}

}  // namespace torvex
