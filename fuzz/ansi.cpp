// The local ANSI driver fed any bytes, in pieces of any size: the cursor
// stays on the screen, nothing is written outside the buffer, and the
// screen does not depend on where the pieces split the bytes.

#include "FuzzKit.h"
#include "screen/AnsiInterpreter.h"
#include "screen/ScreenBuffer.h"

using namespace torvex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  fuzz::Input In(Data, Size);
  const std::uint8_t Flags = In.Byte();
  const std::size_t Piece = (In.Byte() & 0x7F) + 1;
  ScreenBuffer Screen;
  AnsiInterpreter::Options O;
  O.DeferredWrap = Flags & 1;
  AnsiInterpreter Ansi(Screen, O);
  int Bells = 0;
  Ansi.OnBell = [&] { ++Bells; };
  while (!In.Empty()) {
    std::string_view Bytes = In.Take(Piece);
    if ((Flags & 2) && !Bytes.empty()) {
      // Now and then a glyph written directly and a cursor moved from outside.
      Ansi.PutGlyph(static_cast<std::uint8_t>(Bytes[0]));
      Screen.CursorX = 1 + static_cast<std::uint8_t>(Bytes[0]) % ScreenColumns;
      Screen.CursorY = 1 + static_cast<std::uint8_t>(Bytes.back()) % ScreenRows;
      Ansi.CursorMoved();
    }
    Ansi.Feed(Bytes);
    if (Screen.CursorX < 1 || Screen.CursorX > ScreenColumns || Screen.CursorY < 1 || Screen.CursorY > ScreenRows)
      fuzz::Fail("the cursor left the screen");
  }
  if ((Flags & 2) == 0) {
    // The same bytes in one piece draw the same screen.
    ScreenBuffer Again;
    AnsiInterpreter Once(Again, O);
    Once.Feed(Size < 2 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(Data) + 2, Size - 2));
    if (!(Again == Screen) || Once.Attr() != Ansi.Attr()) fuzz::Fail("the screen depends on how the bytes were split");
  }
  return 0;
}
