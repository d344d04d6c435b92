// The sysop's screen kept in memory: the local console stream runs through
// the ANSI driver into the buffer, the cursor and clearing services act on
// the same buffer. Headless, it is the whole local console (nothing is
// painted, no keys come); the terminal console paints it.
//
// Nobody sees the screen until it is looked at (a watcher's frame, the kit's
// cursor and screen services, a painted terminal's next frame, the door's
// ending), so the stream may wait in a bounded buffer and run through the
// driver only then. What a clear of every row the stream reaches follows is
// not drawn at all (its colour state, saved cursor and bells are still
// taken); and when more waits than the bound, the bytes that later ones
// wipe (every row of the text area scrolled away, or cleared by the
// stream's own ESC [2J) are dropped with only their state kept, found by
// following the cursor through them (AnsiTracker), not by drawing them.
// Every service but Write brings the screen up to date first.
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
  /// The most the stream may hold back; beyond it the bytes that later ones
  /// wipe are dropped, and when none are, what waits is drawn.
  static constexpr std::size_t MaxWaiting = 256 * 1024;
  /// Bytes waiting: the stream since the last clear, less what was dropped.
  std::size_t WaitingBytes() const { return Waiting.size(); }

 protected:
  /// A screen whose bells are heard as they come (a painted terminal's):
  /// a write that rings one is drawn at once.
  virtual bool BellsHeard() const { return false; }

  ScreenBuffer Screen;
  AnsiInterpreter Ansi;
  std::uint8_t ClearAttr = 0x07;
  int Bells = 0;

 private:
  /// The waiting bytes are about to be wiped by a clear of all the rows they
  /// can reach: only what outlives it is taken from them, unless they hold
  /// something that must be drawn to be known.
  void PassOverWaiting();
  /// Drops the waiting bytes that the later ones wipe, keeping their state
  /// (cursors, colour state) and ringing their bells; false when none can go.
  bool Compact();
  /// The tracker has followed every waiting byte.
  void FollowAll();
  /// Nothing waits any more.
  void Drained();

  bool Defer = false;
  std::string Waiting;  ///< written, not drawn yet; begins outside a sequence
  /// The waiting bytes begin from Base (some were dropped), not from the
  /// state the driver has.
  bool Based = false;
  AnsiInterpreter::Resume Base;
  AnsiTracker Track;
  bool Tracking = false;
  std::size_t Tracked = 0;  ///< waiting bytes the tracker has followed
};

}  // namespace torvex::host
