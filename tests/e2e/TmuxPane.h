// An 80 x 25 tmux pane on its own server, for tests that need a real
// terminal: the sysop's screen and keyboard.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace e2e {

inline std::string Shell(const std::string& Command) {
  std::string Out;
  if (FILE* P = popen(Command.c_str(), "r")) {
    char Buf[4096];
    std::size_t N;
    while ((N = fread(Buf, 1, sizeof Buf, P)) > 0) Out.append(Buf, N);
    pclose(P);
  }
  return Out;
}

inline bool HaveTmux() { return !Shell("command -v tmux").empty(); }

class TmuxPane {
 public:
  /// Runs Command in the pane; ConfigFile is tmux's configuration (/dev/null for none).
  TmuxPane(const std::string& Command, const std::string& ConfigFile = "/dev/null") {
    static int Count = 0;
    Socket = "vistorin-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++Count);
    Shell("LANG=C.UTF-8 " + Tmux() + " -f " + ConfigFile + " new-session -d -x 80 -y 25 -s t \"" + Command + "\"");
  }
  ~TmuxPane() { Shell(Tmux() + " kill-server 2>/dev/null"); }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  std::string Capture() { return Shell(Tmux() + " capture-pane -p -t t"); }
  std::string Show(const std::string& Format) { return Shell(Tmux() + " display -p -t t '" + Format + "'"); }
  /// The pane's terminal device, without the line end.
  std::string Tty() {
    std::string T = Show("#{pane_tty}");
    while (!T.empty() && T.back() == '\n') T.pop_back();
    return T;
  }
  void Keys(const std::string& Keys) { Shell(Tmux() + " send-keys -t t " + Keys); }
  /// Polls the pane until Want shows or about ten seconds pass.
  bool WaitFor(const std::string& Want) {
    for (int I = 0; I < 200; ++I) {
      if (Capture().find(Want) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  std::string Tmux() const { return "tmux -L " + Socket; }
  std::string Socket;
};

}  // namespace e2e
