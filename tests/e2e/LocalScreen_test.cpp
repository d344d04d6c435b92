// The local console on a real terminal: an 80 x 25 tmux pane runs the
// console helper; the pane must show the code page 437 characters as their
// Unicode glyphs on the alternate screen, a function key must arrive as
// its PC key, and the terminal must be given back as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "TmuxPane.h"

namespace {

std::string ReadFile(const std::filesystem::path& P) {
  std::ifstream In(P);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

// The console helper each test runs in its pane.
const std::string Helper = std::string(BUILD_DIR) + "/localconsolecheck";

// A new directory for what the helper and its shell leave behind.
std::filesystem::path ScratchDir(const std::string& Name) {
  auto Dir = std::filesystem::temp_directory_path() / ("vistorin-e2e-" + Name + "-" + std::to_string(getpid()));
  std::filesystem::create_directories(Dir);
  return Dir;
}

TEST(LocalScreenTest, GlyphsOnTheAlternateScreenAndTheTerminalRestored) {
  if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  const auto Dir = ScratchDir("screen");
  const std::string D = Dir.string();
  e2e::TmuxPane Pane("screen", "cd " + D + " && stty -g > before; " + Helper + " key; echo $? > rc; stty -g > after; echo ENDED; exec sleep 60");

  ASSERT_TRUE(Pane.WaitFor("READY")) << Pane.Capture();
  const std::string Screen = Pane.Capture();
  EXPECT_NE(Screen.find("\u2554\u2550\u2550\u2557 \u2588\u2593\u2592\u2591 \u2584\u2580 \u263A\u2665"), std::string::npos) << Screen;
  EXPECT_NE(Screen.find("\u250C\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2510"), std::string::npos) << Screen;
  EXPECT_NE(Screen.find("\u2502         \u2502"), std::string::npos) << Screen;
  EXPECT_EQ(Pane.Show("#{alternate_on}"), "1");

  Pane.Keys("F1");
  ASSERT_TRUE(Pane.WaitFor("ENDED")) << Pane.Capture();
  EXPECT_EQ(ReadFile(Dir / "key"), "0,59");  // F1: a 0 byte, then scan code 3Bh
  EXPECT_EQ(ReadFile(Dir / "rc"), "0\n");
  // Back on the normal screen, the door's screen gone, the mode as before.
  EXPECT_EQ(Pane.Show("#{alternate_on}"), "0");
  EXPECT_EQ(Pane.Capture().find("READY"), std::string::npos);
  EXPECT_EQ(ReadFile(Dir / "before"), ReadFile(Dir / "after"));
  std::filesystem::remove_all(Dir);
}

TEST(LocalScreenTest, WithoutAnAlternateScreenTheShellGoesOnAtTheBottom) {
  if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  const auto Dir = ScratchDir("noalt");
  const std::string D = Dir.string();
  // The Linux console's entry has no alternate screen.
  if (e2e::Shell("infocmp linux 2>/dev/null").empty()) GTEST_SKIP() << "no terminfo entry for linux";
  e2e::TmuxPane Pane("noalt", "cd " + D + " && TERM=linux " + Helper + " key; echo ENDED; exec sleep 60");
  ASSERT_TRUE(Pane.WaitFor("READY")) << Pane.Capture();
  Pane.Keys("F1");
  ASSERT_TRUE(Pane.WaitFor("ENDED")) << Pane.Capture();
  // The shell's line is a line of its own below the door's bottom row
  // (which scrolls the door's last screen up by one), and its own line
  // end moves it up one more.
  EXPECT_EQ(Pane.Row(24), "ENDED") << Pane.Capture();
  EXPECT_EQ(Pane.Row(3), "         \u250C\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2510") << Pane.Capture();
  EXPECT_EQ(ReadFile(Dir / "key"), "0,59");
  std::filesystem::remove_all(Dir);
}

TEST(LocalScreenTest, AResizedTerminalShowsWhatFits) {
  if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  const auto Dir = ScratchDir("resize");
  const std::string D = Dir.string();
  e2e::TmuxPane Pane("resize", "cd " + D + " && " + Helper + " key; echo ENDED; exec sleep 60");
  ASSERT_TRUE(Pane.WaitFor("READY")) << Pane.Capture();

  // Smaller than 80 x 25: the top left of the screen, not a scrolled or
  // wrapped one (the box stands at columns 10 to 20 of rows 5 to 8).
  const struct { int Columns, Rows; } Sizes[] = {{60, 20}, {15, 6}, {100, 30}};
  for (const auto& Size : Sizes) {
    SCOPED_TRACE(std::to_string(Size.Columns) + " x " + std::to_string(Size.Rows));
    Pane.Resize(Size.Columns, Size.Rows);
    ASSERT_EQ(Pane.Show("#{window_width}x#{window_height}"), std::to_string(Size.Columns) + "x" + std::to_string(Size.Rows));
    ASSERT_TRUE(Pane.WaitForRow(5, Size.Columns >= 20 ? "         \u250C\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2510"
                                                        : "         \u250C\u2500\u2500\u2500\u2500\u2500"))
        << Pane.Capture();
    EXPECT_EQ(Pane.Row(1), "READY");
    EXPECT_EQ(Pane.Row(6).rfind("         \u2502", 0), 0u) << Pane.Capture();
  }
  Pane.Keys("F1");
  ASSERT_TRUE(Pane.WaitFor("ENDED")) << Pane.Capture();
  EXPECT_EQ(ReadFile(Dir / "key"), "0,59");
  std::filesystem::remove_all(Dir);
}

TEST(LocalScreenTest, ASignalThatKillsTheDoorGivesTheTerminalBack) {
  if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  for (int Sig : {SIGINT, SIGQUIT}) {
    SCOPED_TRACE(Sig);
    const auto Dir = ScratchDir("signal");
    const std::string D = Dir.string();
    // The helper keeps the shell's process id, so the test can signal it alone.
    e2e::TmuxPane Pane("signal", "cd " + D + " && stty -g > before; sh -c 'echo $$ > pid; exec " + Helper +
                                     " key'; echo $? > rc; stty -g > after; echo ENDED; exec sleep 60");
    ASSERT_TRUE(Pane.WaitFor("READY")) << Pane.Capture();
    ASSERT_EQ(Pane.Show("#{alternate_on}"), "1");
    ASSERT_EQ(0, kill(std::stoi(ReadFile(Dir / "pid")), Sig));
    ASSERT_TRUE(Pane.WaitFor("ENDED")) << Pane.Capture();
    EXPECT_NE(ReadFile(Dir / "rc"), "0\n");  // the signal still ended it
    EXPECT_EQ(Pane.Show("#{alternate_on}"), "0");
    EXPECT_EQ(ReadFile(Dir / "before"), ReadFile(Dir / "after"));
    std::filesystem::remove_all(Dir);
  }
}

}  // namespace
