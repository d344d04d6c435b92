// The sysop's screen kept in memory: the local console stream runs through
// the ANSI driver into the buffer, the cursor and clearing services act on
// the same buffer. Headless, it is the whole local console (nothing is
// painted, no keys come); the terminal console paints it.
#pragma once

#include "screen/AnsiInterpreter.h"
#include "screen/ScreenBuffer.h"
#include "kit/Services.h"

namespace torvex::host {

class BufferedScreen : public LocalScreenService, public KeyboardService {
 public:
  BufferedScreen();

  // LocalScreenService
  void Write(std::string_view Bytes) override;
  int WhereX() override { return Screen.CursorX; }
  int WhereY() override { return Screen.CursorY; }
  /// A place off the screen is ignored, as the BIOS did.
  void GotoXY(int Column, int Row) override;
  void ClrEol() override;
  void ClrScr() override;
  void SetClearAttr(std::uint8_t Attr) override { ClearAttr = Attr; }
  ScreenBuffer& Buffer() override { return Screen; }
  void Bell() override { ++Bells; }
  void SetTextRows(int Rows) override { Ansi.SetTextRows(Rows); }

  // KeyboardService: a headless door has no keyboard.
  bool KeyPressed() override { return false; }
  std::uint8_t ReadKey() override { return 0; }

  std::uint8_t ClearAttrNow() const { return ClearAttr; }
  int Bells = 0;  ///< bells rung (headless: counted, not heard)

 protected:
  ScreenBuffer Screen;
  AnsiInterpreter Ansi;
  std::uint8_t ClearAttr = 0x07;
};

}  // namespace torvex::host
