// An 80 x 25 tmux pane on a server of its own, for tests that look at what
// the sysop's terminal shows and type keys into it.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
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
  /// Command is a shell script the pane runs; ConfigFile is tmux's
  /// configuration, /dev/null for none.
  TmuxPane(const std::string& Name, const std::string& Command, const std::string& ConfigFile = "/dev/null") {
    // A server of its own for every pane: the last pane's server may still
    // be on its way out under an old name when a loop makes the next one.
    static int Made = 0;
    Socket = "vistorin-e2e-" + Name + "-" + std::to_string(getpid()) + "-" + std::to_string(++Made);
    // The command goes to tmux in a file: written into the line popen's
    // shell runs, that shell would expand $? and $$ before tmux starts it.
    Script = std::filesystem::temp_directory_path() / (Socket + ".sh");
    std::ofstream(Script) << Command << "\n";
    Shell("LANG=C.UTF-8 " + Tmux() + " -f " + ConfigFile + " new-session -d -x 80 -y 25 -s t 'sh " + Script.string() + "'");
  }
  ~TmuxPane() {
    Shell(Tmux() + " kill-server 2>/dev/null");
    std::error_code Ignored;
    std::filesystem::remove(Script, Ignored);
  }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  std::string Capture() { return Shell(Tmux() + " capture-pane -p -t t"); }
  /// The pane with the lines it wrapped joined again (capture-pane -J).
  std::string CaptureJoined() { return Shell(Tmux() + " capture-pane -p -J -t t"); }
  /// The pane with the rows scrolled off its top before it.
  std::string CaptureWithHistory() { return Shell(Tmux() + " capture-pane -p -S - -t t"); }
  /// The pane with its colours as SGR codes (capture-pane -e).
  std::string CaptureColors() { return Shell(Tmux() + " capture-pane -p -e -t t"); }
  /// Row R (from 1) of the pane, as capture-pane gives it (trailing blanks gone).
  std::string Row(int R) {
    const std::string S = Capture();
    std::size_t From = 0;
    for (int I = 1; I < R; ++I) {
      From = S.find('\n', From);
      if (From == std::string::npos) return std::string();
      ++From;
    }
    return S.substr(From, S.find('\n', From) - From);
  }
  std::string Show(const std::string& Format) {
    std::string S = Shell(Tmux() + " display -p -t t '" + Format + "'");
    if (!S.empty() && S.back() == '\n') S.pop_back();
    return S;
  }
  void Keys(const std::string& Keys) { Shell(Tmux() + " send-keys -t t " + Keys); }
  /// Gives the window, and so the terminal in it, another size.
  void Resize(int Columns, int Rows) {
    Shell(Tmux() + " resize-window -t t -x " + std::to_string(Columns) + " -y " + std::to_string(Rows));
  }
  /// Polls until Want shows anywhere in the pane or about ten seconds pass.
  bool WaitFor(const std::string& Want) {
    for (int I = 0; I < 200; ++I) {
      if (Capture().find(Want) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  /// Polls until Row(R) starts with Want or about ten seconds pass.
  bool WaitForRow(int R, const std::string& Want) {
    for (int I = 0; I < 200; ++I) {
      if (Row(R).rfind(Want, 0) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  std::string Tmux() const { return "tmux -L " + Socket; }
  std::string Socket;
  std::filesystem::path Script;
};

/// The exit status a pane's script wrote into Status once the program it
/// ran has ended; -1 when none came within about ten seconds.
inline int ExitStatusIn(const std::filesystem::path& Status) {
  for (int I = 0; I < 200; ++I) {
    std::ifstream In(Status);
    int S;
    if (In >> S) return S;
    usleep(50000);
  }
  return -1;
}

}  // namespace e2e
