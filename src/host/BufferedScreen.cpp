#include "host/BufferedScreen.h"

#include <algorithm>

namespace torvex::host {

BufferedScreen::BufferedScreen() : Ansi(Screen) {
  // The BEL of the local console stream rings through Bell(), which the
  // terminal console turns into the terminal's own bell.
  Ansi.OnBell = [this] { Bell(); };
}

void BufferedScreen::Write(std::string_view Bytes) { Ansi.Feed(Bytes); }

void BufferedScreen::GotoXY(int Column, int Row) {
  if (Column < 1 || Column > ScreenColumns || Row < 1 || Row > ScreenRows) return;
  Screen.CursorX = Column;
  Screen.CursorY = Row;
  Ansi.CursorMoved();
}

void BufferedScreen::ClrEol() {
  const int X = std::clamp(Screen.CursorX, 1, ScreenColumns), Y = std::clamp(Screen.CursorY, 1, ScreenRows);
  for (int C = X; C <= ScreenColumns; ++C) Screen.At(C, Y) = Cell{' ', ClearAttr};
}

void BufferedScreen::ClrScr() {
  Screen.Fill(ClearAttr);
  Screen.CursorX = Screen.CursorY = 1;
  Ansi.CursorMoved();
}

}  // namespace torvex::host
