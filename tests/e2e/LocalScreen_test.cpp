// The local console on a real terminal: an 80 x 25 tmux pane runs the
// console helper; the pane must show the code page 437 characters as their
// Unicode glyphs on the alternate screen, a function key must arrive as
// its PC key, and the terminal must be given back as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string Shell(const std::string& Command) {
  std::string Out;
  if (FILE* P = popen(Command.c_str(), "r")) {
    char Buf[4096];
    std::size_t N;
    while ((N = fread(Buf, 1, sizeof Buf, P)) > 0) Out.append(Buf, N);
    pclose(P);
  }
  return Out;
}

std::string ReadFile(const std::filesystem::path& P) {
  std::ifstream In(P);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

class TmuxPane {
 public:
  explicit TmuxPane(const std::string& Command) {
    Socket = "vistorin-e2e-" + std::to_string(getpid());
    Shell("LANG=C.UTF-8 " + Tmux() + " -f /dev/null new-session -d -x 80 -y 25 -s t \"" + Command + "\"");
  }
  ~TmuxPane() { Shell(Tmux() + " kill-server 2>/dev/null"); }
  std::string Capture() { return Shell(Tmux() + " capture-pane -p -t t"); }
  std::string Show(const std::string& Format) { return Shell(Tmux() + " display -p -t t '" + Format + "'"); }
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

TEST(LocalScreenTest, GlyphsOnTheAlternateScreenAndTheTerminalRestored) {
  if (Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  const auto Dir = std::filesystem::temp_directory_path() / ("vistorin-e2e-screen-" + std::to_string(getpid()));
  std::filesystem::create_directories(Dir);
  const std::string D = Dir.string();
  const std::string Helper = std::string(BUILD_DIR) + "/localconsolecheck";
  TmuxPane Pane("sh -c 'cd " + D + " && stty -g > before; " + Helper + " key; echo $? > rc; stty -g > after; echo ENDED; exec sleep 60'");

  ASSERT_TRUE(Pane.WaitFor("READY")) << Pane.Capture();
  const std::string Screen = Pane.Capture();
  EXPECT_NE(Screen.find("\u2554\u2550\u2550\u2557 \u2588\u2593\u2592\u2591 \u2584\u2580 \u263A\u2665"), std::string::npos) << Screen;
  EXPECT_NE(Screen.find("\u250C\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2510"), std::string::npos) << Screen;
  EXPECT_NE(Screen.find("\u2502         \u2502"), std::string::npos) << Screen;
  EXPECT_EQ(Pane.Show("#{alternate_on}"), "1\n");

  Pane.Keys("F1");
  ASSERT_TRUE(Pane.WaitFor("ENDED")) << Pane.Capture();
  EXPECT_EQ(ReadFile(Dir / "key"), "0,59");  // F1: a 0 byte, then scan code 3Bh
  EXPECT_EQ(ReadFile(Dir / "rc"), "0\n");
  // Back on the normal screen, the door's screen gone, the mode as before.
  EXPECT_EQ(Pane.Show("#{alternate_on}"), "0\n");
  EXPECT_EQ(Pane.Capture().find("READY"), std::string::npos);
  EXPECT_EQ(ReadFile(Dir / "before"), ReadFile(Dir / "after"));
  std::filesystem::remove_all(Dir);
}

}  // namespace
