#include "host/term/Renderer.h"

#include <algorithm>
#include <cstring>

#include "host/term/Cp437.h"
#include "screen/AnsiColors.h"
#include "screen/AnsiInterpreter.h"

namespace torvex::host {

namespace {

void AppendNumber(std::string& Out, int N) {
  char Buf[8];
  int Len = 0;
  do { Buf[Len++] = static_cast<char>('0' + N % 10); N /= 10; } while (N > 0);
  while (Len > 0) Out.push_back(Buf[--Len]);
}

void MoveTo(std::string& Out, int Col, int Row) {
  Out += "\x1b[";
  AppendNumber(Out, Row);
  Out.push_back(';');
  AppendNumber(Out, Col);
  Out.push_back('H');
}

// Unchanged cells up to this many are written again rather than jumped
// over: a cursor move costs six bytes or more.
constexpr int MaxRewrite = 4;

}  // namespace

std::string SgrFor(std::uint8_t Attr, const RenderOptions& Options, bool IceColors) {
  const int Fore = Attr & 0x0F, Back = (Attr >> 4) & 0x07;
  const bool Bright = Fore >= 8, Blink = (Attr & 0x80) != 0 && !IceColors;
  const bool BrightBack = (Attr & 0x80) != 0 && IceColors && !Options.BrightByBold;
  std::string Out = "\x1b[0";
  if (Bright && Options.BrightByBold) Out += ";1";
  if (Blink) Out += ";5";
  Out += Bright && !Options.BrightByBold ? ";9" : ";3";
  Out.push_back(static_cast<char>('0' + AnsiColorMap[Fore & 7]));
  Out += BrightBack ? ";10" : ";4";
  Out.push_back(static_cast<char>('0' + AnsiColorMap[Back]));
  Out.push_back('m');
  return Out;
}

std::string RenderDiff(FrameState& F, const ScreenBuffer& Current, const RenderOptions& Options) {
  std::string Out;
  // Screen rows First to Last show on terminal rows 1 to Last - First + 1.
  const int Width = std::clamp(Options.Columns, 1, ScreenColumns);
  const int First = std::clamp(Options.FirstRow, 1, ScreenRows);
  const int Last = std::min(ScreenRows, First - 1 + std::clamp(Options.Rows, 1, ScreenRows));
  const int Shift = First - 1;
  // A switch of iCE colours changes how every blinking cell looks, and
  // what the attribute in force stands for.
  const bool IceSwitched = F.Known && F.Shown.IceColors != Current.IceColors;
  if (IceSwitched) F.Attr = -1;
  F.Shown.IceColors = Current.IceColors;
  const bool Same = F.Known && !IceSwitched &&
                    std::memcmp(F.Shown.Cells().data(), Current.Cells().data(), Current.Cells().size_bytes()) == 0;
  if (!Same) {
    for (int Row = First; Row <= Last; ++Row) {
      const int TermRow = Row - Shift;
      for (int Col = 1; Col <= Width; ++Col) {
        const Cell& Want = Current.At(Col, Row);
        if (F.Known && F.Shown.At(Col, Row) == Want && !(IceSwitched && (Want.Attr & 0x80))) continue;
        if (F.CursorY != TermRow || F.CursorX != Col) {
          // A short run of unchanged cells in the attribute in force is
          // cheaper to write again than to jump over.
          const int Gap = Col - F.CursorX;
          bool Rewrite = F.CursorY == TermRow && F.CursorX >= 1 && Gap > 0 && Gap <= MaxRewrite;
          for (int C = F.CursorX; Rewrite && C < Col; ++C) Rewrite = Current.At(C, Row).Attr == F.Attr;
          if (Rewrite) {
            for (int C = F.CursorX; C < Col; ++C) AppendGlyphUtf8(Current.At(C, Row).Ch, Out);
          } else {
            MoveTo(Out, Col, TermRow);
          }
          F.CursorX = Col;
          F.CursorY = TermRow;
        }
        if (F.Attr != Want.Attr) {
          Out += SgrFor(Want.Attr, Options, Current.IceColors);
          F.Attr = Want.Attr;
        }
        AppendGlyphUtf8(Want.Ch, Out);
        F.Shown.At(Col, Row) = Want;
        if (++F.CursorX > Width) F.CursorX = F.CursorY = -1;
      }
    }
    F.Known = true;
  }
  const int X = std::clamp(Current.CursorX, 1, Width), Y = std::clamp(Current.CursorY - Shift, 1, Last - Shift);
  if (F.CursorX != X || F.CursorY != Y) {
    MoveTo(Out, X, Y);
    F.CursorX = X;
    F.CursorY = Y;
  }
  F.Shown.CursorX = X;
  F.Shown.CursorY = Y;
  return Out;
}

}  // namespace torvex::host
