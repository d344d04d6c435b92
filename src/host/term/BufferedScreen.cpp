#include "host/term/BufferedScreen.h"

#include <algorithm>

namespace torvex::host {

BufferedScreen::BufferedScreen() : Ansi(Screen) {
  // The BEL of the local console stream rings through Bell(), which the
  // terminal console turns into the terminal's own bell.
  Ansi.OnBell = [this] { Bell(); };
}

void BufferedScreen::Write(std::string_view Bytes) {
  if (!Defer) {
    Ansi.Feed(Bytes);
    return;
  }
  if (Waiting.size() + Bytes.size() > MaxWaiting) {
    Settle();
    if (Bytes.size() > MaxWaiting) {
      Ansi.Feed(Bytes);
      return;
    }
  }
  if (Waiting.capacity() < MaxWaiting) Waiting.reserve(MaxWaiting);  // once: no copy as it grows
  Waiting.append(Bytes);
}

void BufferedScreen::Settle() {
  if (Waiting.empty()) return;
  Ansi.Feed(Waiting);
  Waiting.clear();
}

void BufferedScreen::DeferDrawing(bool On) {
  if (!On) Settle();
  Defer = On;
}

void BufferedScreen::SetTextRows(int Rows) {
  // The waiting bytes were written for the text area they had.
  if (std::clamp(Rows, 1, ScreenRows) != Ansi.TextRows()) Settle();
  Ansi.SetTextRows(Rows);
}

void BufferedScreen::GotoXY(int Column, int Row) {
  Settle();
  if (Column < 1 || Column > ScreenColumns || Row < 1 || Row > ScreenRows) return;
  Screen.CursorX = Column;
  Screen.CursorY = Row;
  Ansi.CursorMoved();
}

void BufferedScreen::ClrEol() {
  Settle();
  const int X = std::clamp(Screen.CursorX, 1, ScreenColumns), Y = std::clamp(Screen.CursorY, 1, ScreenRows);
  for (int C = X; C <= ScreenColumns; ++C) Screen.At(C, Y) = Cell{' ', ClearAttr};
}

void BufferedScreen::PassOverWaiting() {
  if (Waiting.empty()) return;
  if (!Ansi.PassOver(Waiting)) Ansi.Feed(Waiting);
  Waiting.clear();
}

void BufferedScreen::ClearRows(int Top, int Bottom) {
  // The stream reaches rows 1 to its text area's last alone.
  if (Top <= 1 && Bottom >= Ansi.TextRows()) PassOverWaiting();
  LocalScreenService::ClearRows(Top, Bottom);
}

void BufferedScreen::ClrScr() {
  PassOverWaiting();
  Screen.Fill(ClearAttr);
  Screen.CursorX = Screen.CursorY = 1;
  Ansi.CursorMoved();
}

}  // namespace torvex::host
