// The sysop information window: every session value at a glance, shown on
// the local screen after the drop file has been read.
#pragma once

namespace torvex {
void ShowSysopWindow();
}  // namespace torvex
