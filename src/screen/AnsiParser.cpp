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
        Seq = AnsiAction();
        Reading = AnsiParamReader();
        ParamStarted = false;
        return AnsiEvent::None;
      }
      // ESC followed by anything else is no sequence this driver knows:
      // both bytes go. A second ESC starts over.
      State = B == 27 ? Escape : Ground;
      return AnsiEvent::None;

    case CsiParams: {
      const CsiByte Kind = CsiByteOf(B);
      if (Kind == CsiByte::Digit) {
        Reading.Digit(B - '0');
        ParamStarted = true;
        return AnsiEvent::None;
      }
      if (Kind == CsiByte::Separator) {
        Reading.Separator(Seq);
        ParamStarted = true;
        return AnsiEvent::None;
      }
      if (Kind == CsiByte::Final) {
        State = Ground;
        Seq.Final = B;
        Reading.End(Seq);
        return AnsiEvent::Csi;
      }
      if (Kind == CsiByte::Marker) {
        if (!ParamStarted && Seq.Private == 0) Seq.Private = B;
        else Seq.Intermediate = true;  // misplaced: the sequence will be ignored
        ParamStarted = true;
        return AnsiEvent::None;
      }
      if (Kind == CsiByte::Intermediate) {
        Seq.Intermediate = true;
        return AnsiEvent::None;
      }
      // A control byte or a glyph inside the parameters breaks the
      // sequence: it is dropped, and the byte counts on its own.
      State = Ground;
      return Step(B);
    }
  }
  return AnsiEvent::None;
}

}  // namespace torvex
