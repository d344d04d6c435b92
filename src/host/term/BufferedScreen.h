// The sysop's screen kept in memory: the local console stream runs through
// the ANSI driver into the buffer, the cursor and clearing services act on
// the same buffer. Headless, it is the whole local console (nothing is
// painted, no keys come); the terminal console paints it.
//
// Headless, nobody sees the screen until it is looked at (a watcher, the
// kit's cursor services, the door's ending), so the stream may wait in a
// bounded buffer and run through the driver only then; what a clear of the
// whole screen follows is not drawn at all (its colour state and bells are
// still taken). Every service but Write brings the screen up to date first.
#pragma once

#include <string>

#include "screen/AnsiInterpreter.h"
#include "screen/ScreenBuffer.h"
#include "kit/Services.h"

namespace torvex::host {

class BufferedScreen : public LocalScreenService, public KeyboardService {
 public:
  BufferedScreen();

  // LocalScreenService
  void Write(std::string_view Bytes) override;
  int WhereX() override { Settle(); return Screen.CursorX; }
  int WhereY() override { Settle(); return Screen.CursorY; }
  /// A place off the screen is ignored, as the BIOS did.
  void GotoXY(int Column, int Row) override;
  void ClrEol() override;
  void ClrScr() override;
  void ClearRows(int Top, int Bottom) override;
  void SetClearAttr(std::uint8_t Attr) override { ClearAttr = Attr; }
  ScreenBuffer& Buffer() override { Settle(); return Screen; }
  void Bell() override { ++Bells; }
  void SetTextRows(int Rows) override;
  /// A property of the whole display: nothing waiting needs drawing first.
  void SetIceColors(bool On) override { Screen.IceColors = On; }

  // KeyboardService: a headless door has no keyboard.
  bool KeyPressed() override { return false; }
  std::uint8_t ReadKey() override { return 0; }

  std::uint8_t ClearAttrNow() const { return ClearAttr; }
  /// Bells rung so far (headless: counted, not heard).
  int BellsRung() { Settle(); return Bells; }

  /// On: the stream waits to be drawn until the screen is looked at (see
  /// above); off (the default, and at once): drawn as it comes.
  void DeferDrawing(bool On);
  /// Draws what waits: the screen is then as every byte written made it.
  void Settle();
  /// The most the stream may hold back; more is drawn at once.
  static constexpr std::size_t MaxWaiting = 128 * 1024;

 protected:
  ScreenBuffer Screen;
  AnsiInterpreter Ansi;
  std::uint8_t ClearAttr = 0x07;
  int Bells = 0;

 private:
  /// The waiting bytes are about to be wiped by a clear of all the rows they
  /// can reach: only what outlives it is taken from them, unless they hold
  /// something that must be drawn to be known.
  void PassOverWaiting();

  bool Defer = false;
  std::string Waiting;  ///< written, not drawn yet
};

}  // namespace torvex::host
