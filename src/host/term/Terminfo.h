// What the sysop's terminal needs and sends, from its terminfo entry
// (ncurses' tinfo): how it enters and leaves the alternate screen and the
// keypad mode, its colours, and the sequences of its keys. When TERM names
// no entry, xterm's are used.
#pragma once

#include <string>
#include <vector>

#include "host/term/KeyDecoder.h"

namespace torvex::host {

struct TerminalInfo {
  std::string EnterScreen;   ///< smcup: the alternate screen
  std::string LeaveScreen;   ///< rmcup
  std::string KeypadOn;      ///< smkx: keys send the sequences listed below
  std::string KeypadOff;     ///< rmkx
  std::string BellText = "\a";
  int Colors = 8;
  bool FromTerminfo = false; ///< false: xterm's fallback
  /// The keys this terminal sends, from its entry, then the forms other
  /// common terminals send (xterm's normal cursor mode, VT220, the Linux
  /// console, tmux), so a sysop behind another emulator still gets keys.
  std::vector<KeySequence> Keys;
};

/// The information for terminal type Term (TERM's value).
TerminalInfo LoadTerminalInfo(const std::string& Term);

/// xterm's sequences, also the tail of every table.
TerminalInfo XtermInfo();

}  // namespace torvex::host
