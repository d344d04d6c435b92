#include "host/term/Terminfo.h"

#include <curses.h>
#include <term.h>

#include <utility>

namespace torvex::host {

namespace {

// The key capabilities and their PC keys.
struct KeyCap {
  const char* Name;
  std::uint8_t Scan;
};
constexpr KeyCap KeyCaps[] = {
    {"kf1", Scan::F1},   {"kf2", Scan::F2},   {"kf3", Scan::F3},     {"kf4", Scan::F4},
    {"kf5", Scan::F5},   {"kf6", Scan::F6},   {"kf7", Scan::F7},     {"kf8", Scan::F8},
    {"kf9", Scan::F9},   {"kf10", Scan::F10}, {"kf11", Scan::F11},   {"kf12", Scan::F12},
    {"kcuu1", Scan::Up}, {"kcud1", Scan::Down}, {"kcub1", Scan::Left}, {"kcuf1", Scan::Right},
    {"khome", Scan::Home}, {"kend", Scan::End}, {"kpp", Scan::PgUp}, {"knp", Scan::PgDn},
    {"kich1", Scan::Ins}, {"kdch1", Scan::Del},
};

// Forms other terminals send for the same keys.
std::vector<KeySequence> CommonKeys() {
  return {
      // xterm with the keypad in normal mode
      {"\x1b[A", Scan::Up}, {"\x1b[B", Scan::Down}, {"\x1b[C", Scan::Right}, {"\x1b[D", Scan::Left},
      {"\x1b[H", Scan::Home}, {"\x1b[F", Scan::End},
      // VT220, tmux, screen, rxvt
      {"\x1b[1~", Scan::Home}, {"\x1b[4~", Scan::End}, {"\x1b[7~", Scan::Home}, {"\x1b[8~", Scan::End},
      {"\x1b[11~", Scan::F1}, {"\x1b[12~", Scan::F2}, {"\x1b[13~", Scan::F3}, {"\x1b[14~", Scan::F4},
      // the Linux console
      {"\x1b[[A", Scan::F1}, {"\x1b[[B", Scan::F2}, {"\x1b[[C", Scan::F3}, {"\x1b[[D", Scan::F4},
      {"\x1b[[E", Scan::F5},
  };
}

std::string Cap(const char* Name) {
  char* S = tigetstr(const_cast<char*>(Name));
  // tigetstr's answer for a name that is no string capability is (char*)-1.
  if (S == nullptr || S == reinterpret_cast<char*>(-1)) return {};  // NOLINT(performance-no-int-to-ptr)
  return S;
}

}  // namespace

TerminalInfo XtermInfo() {
  TerminalInfo I;
  I.EnterScreen = "\x1b[?1049h";
  I.LeaveScreen = "\x1b[?1049l";
  I.KeypadOn = "\x1b[?1h\x1b=";
  I.KeypadOff = "\x1b[?1l\x1b>";
  I.Colors = 8;
  I.Keys = {
      {"\x1bOP", Scan::F1},    {"\x1bOQ", Scan::F2},    {"\x1bOR", Scan::F3},    {"\x1bOS", Scan::F4},
      {"\x1b[15~", Scan::F5},  {"\x1b[17~", Scan::F6},  {"\x1b[18~", Scan::F7},  {"\x1b[19~", Scan::F8},
      {"\x1b[20~", Scan::F9},  {"\x1b[21~", Scan::F10}, {"\x1b[23~", Scan::F11}, {"\x1b[24~", Scan::F12},
      {"\x1bOA", Scan::Up},    {"\x1bOB", Scan::Down},  {"\x1bOD", Scan::Left},  {"\x1bOC", Scan::Right},
      {"\x1bOH", Scan::Home},  {"\x1bOF", Scan::End},   {"\x1b[5~", Scan::PgUp}, {"\x1b[6~", Scan::PgDn},
      {"\x1b[2~", Scan::Ins},  {"\x1b[3~", Scan::Del},
  };
  for (auto& K : CommonKeys()) I.Keys.push_back(std::move(K));
  return I;
}

TerminalInfo LoadTerminalInfo(const std::string& Term) {
  TerminalInfo Fallback = XtermInfo();
  if (Term.empty()) return Fallback;
  int Err = 0;
  // Descriptor -1: read the entry only, touch no terminal.
  if (setupterm(const_cast<char*>(Term.c_str()), -1, &Err) != OK) return Fallback;
  TerminalInfo I;
  I.FromTerminfo = true;
  I.EnterScreen = Cap("smcup");
  I.LeaveScreen = Cap("rmcup");
  I.KeypadOn = Cap("smkx");
  I.KeypadOff = Cap("rmkx");
  std::string Bel = Cap("bel");
  if (!Bel.empty()) I.BellText = Bel;
  int Colors = tigetnum(const_cast<char*>("colors"));
  I.Colors = Colors > 0 ? Colors : 8;
  for (const KeyCap& K : KeyCaps) {
    std::string S = Cap(K.Name);
    if (!S.empty()) I.Keys.emplace_back(std::move(S), K.Scan);
  }
  // The entry's own keys come first and win; xterm's and the common forms
  // fill in what it does not list.
  for (auto& K : Fallback.Keys) I.Keys.push_back(std::move(K));
  del_curterm(cur_term);
  cur_term = nullptr;
  return I;
}

}  // namespace torvex::host
