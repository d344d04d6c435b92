// Placeholder until the sysop-window work lands.
#include "console/SysopWindow.h"
namespace torvex {
void ShowSysopWindow() {}
}  // namespace torvex
