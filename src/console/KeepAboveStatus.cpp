#include "console/StatusLines.h"

#include "console/ScreenAccess.h"
#include "kit/Services.h"

namespace torvex {

// Rows 24 and 25 belong to the status lines: a line break that took the
// cursor there scrolls the text area (rows 1-23) instead of the screen.
void KeepAboveStatus() {
  if (!Os.Screen) return;
  const int Column = Os.Screen->WhereX();
  if (Os.Screen->WhereY() <= 23) return;
  ScrollRegion(0, 1, 1, 80, 23);
  Os.Screen->GotoXY(Column, 23);
}

}  // namespace torvex
