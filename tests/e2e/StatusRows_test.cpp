// The status rows on the sysop's terminal: the door runs for a remote
// caller on a socket, the sysop watches in an 80 x 25 tmux pane named by
// LOCAL_TTY, the application's two texts stand on rows 24 and 25, and the
// function keys typed into the pane switch the pages. The caller never
// sees any of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "e2e/DoorProcess.h"
#include "e2e/TmuxPane.h"

namespace {

std::string SourceFile(const std::string& Name) {
  std::ifstream In(std::string(SOURCE_DIR) + "/" + Name, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

TEST(StatusRowsTest, TheApplicationsTextsAndThePagesOnTheSysopsTerminal) {
  if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  e2e::Board Board;
  // The demo board's DOOR.SYS: a caller on COM1: at 38400, ANSI, 30 minutes.
  const std::string DoorSys = SourceFile("demo/remote/DOOR.SYS");
  ASSERT_FALSE(DoorSys.empty());
  Board.Write("DOOR.SYS", DoorSys);
  Board.Write("remote.cfg", "1\r\n" + Board.Path().string() + "\r\nDOOR.SYS\r\n");

  // The pane's own program never reads its terminal: the door does.
  e2e::TmuxPane Pane("status", "exec sleep 600");
  const std::string Tty = Pane.Show("#{pane_tty}");
  ASSERT_EQ(Tty.rfind("/dev/", 0), 0u) << Tty;

  e2e::DoorOptions O;
  O.Program = e2e::BuildPath("vistorin");
  O.Args = {(Board.Path() / "remote.cfg").string()};
  O.Cwd = Board.Path();
  O.Env = {{"FOSSIL_COM1", "fd:3"}, {"LOCAL_TTY", Tty}};
  e2e::DoorProcess Door(O);
  ASSERT_TRUE(Door.ReadUntil("[Y/N] ? ")) << Door.Received;

  const std::string AppBottom = "[F9] Twit User       Thanks for Supporting Shareware       [F10] Return to BBS";
  ASSERT_TRUE(Pane.WaitForRow(25, " " + AppBottom)) << Pane.Capture();
  const std::string AppTop = Pane.Row(24);
  EXPECT_EQ(AppTop.rfind(" Telnet Caller", 0), 0u) << AppTop;
  EXPECT_NE(AppTop.find("Vistorin v1.0"), std::string::npos) << AppTop;
  EXPECT_NE(AppTop.find("Time Left: "), std::string::npos) << AppTop;
  // The session itself is above them.
  EXPECT_NE(Pane.Capture().find("Do you have ANSI.SYS installed [Y/N] ?"), std::string::npos);

  Pane.Keys("F2");
  ASSERT_TRUE(Pane.WaitForRow(24, " BBS Name:   ")) << Pane.Capture();
  EXPECT_EQ(Pane.Row(25).rfind(" Sysop Name: ", 0), 0u) << Pane.Capture();

  Pane.Keys("F3");
  ASSERT_TRUE(Pane.WaitForRow(24, " Program started on: ")) << Pane.Capture();
  EXPECT_EQ(Pane.Row(25), " Flags:  A:[        ]  B:[        ]  C:[        ]  D:[        ]   [Snoop ON]");

  Pane.Keys("F1");
  ASSERT_TRUE(Pane.WaitForRow(25, " " + AppBottom)) << Pane.Capture();
  EXPECT_EQ(Pane.Row(24), AppTop);

  // None of the status texts went to the caller.
  for (const char* Text : {"Vistorin v1.0", "Twit User", "BBS Name:", "Sysop Name:", "Program started", "Flags:"})
    EXPECT_EQ(Door.Received.find(Text), std::string::npos) << Text;

  Door.Type("\x03");  // Ctrl-C: the quick exit
  EXPECT_EQ(Door.Wait(), 0) << Door.LocalOut;
}

}  // namespace
