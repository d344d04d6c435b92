#include "host/term/BufferedScreen.h"

#include <algorithm>
#include <cstring>

namespace torvex::host {

namespace {

// Settling follows the cursor through what waits first (to drop what is
// wiped) once this much waits.
constexpr std::size_t SettleCompactFrom = 16 * 1024;
// A waiting buffer larger than this is given back once nothing waits.
constexpr std::size_t KeepCapacity = 16 * 1024;

}  // namespace

BufferedScreen::BufferedScreen() : Ansi(Screen) {
  // The BEL of the local console stream rings through Bell(), which the
  // terminal console turns into the terminal's own bell.
  Ansi.OnBell = [this] { Bell(); };
}

void BufferedScreen::Write(std::string_view Bytes) {
  // Waiting bytes always begin outside a sequence: the rest of one begun
  // in what was drawn is drawn too. A bell a terminal rings now goes with
  // everything before it.
  if (!Defer || (Waiting.empty() && Ansi.InSequence()) ||
      (BellsHeard() && std::memchr(Bytes.data(), 7, Bytes.size()))) {
    Settle();
    Ansi.Feed(Bytes);
    return;
  }
  if (Waiting.size() + Bytes.size() > MaxWaiting) {
    if (!Compact() || Waiting.size() + Bytes.size() > MaxWaiting) Settle();
    if (Bytes.size() > MaxWaiting || (Waiting.empty() && Ansi.InSequence())) {
      Ansi.Feed(Bytes);
      return;
    }
  }
  // A little at first, then the bound at once (no copies as it grows);
  // only the pages written to are used.
  if (Waiting.capacity() < Waiting.size() + Bytes.size())
    Waiting.reserve(Waiting.size() + Bytes.size() <= KeepCapacity ? KeepCapacity : MaxWaiting);
  Waiting.append(Bytes);
}

void BufferedScreen::FollowAll() {
  if (!Tracking) {
    const AnsiInterpreter::Resume From = Based ? Base : Ansi.State();
    Track.Start(From.X, From.Y, From.SavedX, From.SavedY, Ansi.TextRows());
    Tracking = true;
    Tracked = 0;
  }
  Track.Follow(reinterpret_cast<const std::uint8_t*>(Waiting.data()), Tracked, Waiting.size());
  Tracked = Waiting.size();
}

bool BufferedScreen::Compact() {
  if (Waiting.empty()) return false;
  FollowAll();
  AnsiTracker::Point Cut;
  if (!Track.Cut(Cut) || Cut.At == 0) return false;
  const std::string_view Gone(Waiting.data(), Cut.At);
  std::uint16_t Sgr = Based ? Base.Sgr : Ansi.State().Sgr;
  if (!AnsiInterpreter::FoldColors(Sgr, Gone)) return false;
  for (std::size_t Rings = AnsiInterpreter::BellsIn(Gone); Rings > 0; --Rings) Bell();
  Base = AnsiInterpreter::Resume{Cut.X, Cut.Y, Cut.SavedX, Cut.SavedY, Sgr};
  Based = true;
  Waiting.erase(0, Cut.At);
  Track.Drop(Cut.At);
  Tracked -= Cut.At;
  return true;
}

void BufferedScreen::Drained() {
  // A long stream's buffer goes back: a door at its prompt keeps no more
  // memory than before the picture.
  if (Waiting.capacity() > KeepCapacity) std::string().swap(Waiting);
  Waiting.clear();
  Based = false;
  Tracking = false;
  Tracked = 0;
}

void BufferedScreen::Settle() {
  if (Waiting.empty()) return;
  // Following the cursor costs a fraction of drawing: what later bytes
  // wipe is dropped first.
  if (Waiting.size() >= SettleCompactFrom) Compact();
  if (Based) Ansi.SetState(Base);
  Ansi.Feed(Waiting);
  Drained();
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
  if (!Based && Ansi.PassOver(Waiting)) {
    Drained();
    return;
  }
  // The saved cursor (or, after dropped bytes, every cursor) needs the
  // cursor followed through the bytes; the colour state and the bells are
  // found as PassOver finds them.
  std::uint16_t Sgr = Based ? Base.Sgr : Ansi.State().Sgr;
  if (AnsiInterpreter::EndsOutsideSequence(Waiting) && AnsiInterpreter::FoldColors(Sgr, Waiting)) {
    FollowAll();
    if (!Track.InSequence()) {
      for (std::size_t Rings = AnsiInterpreter::BellsIn(Waiting); Rings > 0; --Rings) Bell();
      Ansi.SetState(AnsiInterpreter::Resume{Track.X, Track.Y, Track.SavedX, Track.SavedY, Sgr});
      Drained();
      return;
    }
  }
  Settle();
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
