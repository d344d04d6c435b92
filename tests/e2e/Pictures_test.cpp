// Real ANSI art through the built door: every picture of the test data
// reaches a caller on a socketpair whole, and the sysop's status rows keep
// their text in a tmux pane while a long picture scrolls past.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/ScreenFileBytes.h"
#include "common/TestData.h"
#include "e2e/DoorBoard.h"
#include "e2e/TmuxPane.h"

namespace {

using namespace e2e;

std::vector<std::string> CorpusPictures() {
  std::vector<std::string> Names;
  for (const auto& E : std::filesystem::directory_iterator(testdata::Path("ansi")))
    if (E.path().extension() != ".md") Names.push_back(E.path().filename().string());
  std::sort(Names.begin(), Names.end());
  return Names;
}

// Where two byte strings first differ, for a failure message.
std::string FirstDifference(const std::string& Want, const std::string& Got) {
  std::size_t At = 0;
  while (At < Want.size() && At < Got.size() && Want[At] == Got[At]) ++At;
  return "first difference at byte " + std::to_string(At) + " of " + std::to_string(Want.size()) + " wanted, " +
         std::to_string(Got.size()) + " received: wanted " + Visible(Want.substr(At, 40)) + ", got " +
         Visible(Got.substr(At, 40));
}

TEST(PicturesTest, EveryCorpusPictureReachesTheCallerWhole) {
  const std::vector<std::string> Names = CorpusPictures();
  ASSERT_EQ(Names.size(), 15u);
  DoorBoard Board;
  for (std::size_t I = 0; I < Names.size(); ++I)
    Board.Write(std::to_string(I + 1) + ".ans", testdata::Read("ansi/" + Names[I]));

  DoorProcess Door(Board.Options());
  ASSERT_NO_FATAL_FAILURE(ToPicturePrompt(Door));
  std::string Want = ToPicturePromptBytes();
  for (std::size_t I = 0; I < Names.size(); ++I) {
    SCOPED_TRACE(Names[I]);
    const std::string Number = std::to_string(I + 1);
    Door.Type(Number + "\r");
    // The picture prompt leaves the colour yellow: the file's first line
    // sets white. A picture drawn for iCE colours has the terminal in iCE
    // mode from before its first byte until the menu's clear.
    const std::string Art = testdata::Read("ansi/" + Names[I]);
    const bool Ice = testdata::DrawnForIce(Art);
    Want += Number + "\r\n" + Clear + (Ice ? "\x1b[?33h" : "") + White + testdata::LinesAsSent(Art);
    ASSERT_TRUE(Door.ReadUntil(Want, 20000)) << FirstDifference(Want, Door.Received);
    Door.Type("k");
    Want += Ice ? Clear + "\x1b[?33l" + "MENU\r\n" + PicturePrompt() : MenuAfterWhite();
    ASSERT_TRUE(Door.ReadUntil(Want)) << FirstDifference(Want, Door.Received);
  }
  Door.Type("\r");
  EXPECT_EQ(Door.Wait(), 0);
  EXPECT_TRUE(Want + "\r\n" + FarewellZero() == Door.Received)
      << FirstDifference(Want + "\r\n" + FarewellZero(), Door.Received);
}

TEST(PicturesTest, TheStatusRowsHoldTheirTextThroughALongPicture) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  Board Root;
  // The demo board's DOOR.SYS: a caller on COM1: at 38400, ANSI, 30 minutes.
  Root.Write("DOOR.SYS", testdata::ReadPath(std::string(SOURCE_DIR) + "/demo/remote/DOOR.SYS"));
  Root.Write("remote.cfg", "1\r\n" + Root.Path().string() + "\r\nDOOR.SYS\r\n");
  Root.Write("!VIST10.ASC", "TITLE\r\n");
  Root.Write("menu.ans", "MENU\r\n");
  // About a megabyte of a 711-row scroller, with a mark between copies: the
  // caller stops reading at each mark, and the door waits there with the
  // picture half shown on the sysop's screen.
  std::string Art = testdata::Read("ansi/b7-information.ans");
  Art.resize(Art.find('\x1a'));
  const int Marks = 5;
  std::string Picture;
  for (int I = 1; I <= Marks * 2 + 2; ++I) {
    Picture += Art;
    if (I % 2 == 0 && I / 2 <= Marks) Picture += "\r\nMARK " + std::to_string(I / 2) + "\r\n";
  }
  Root.Write("1.ans", Picture);

  TmuxPane Pane("pictures", "exec sleep 600");
  const std::string Tty = Pane.Show("#{pane_tty}");
  ASSERT_EQ(Tty.rfind("/dev/", 0), 0u) << Tty;
  DoorOptions O;
  O.Program = BuildPath("vistorin");
  O.Args = {(Root.Path() / "remote.cfg").string()};
  O.Cwd = Root.Path();
  O.Env = {{"FOSSIL_COM1", "fd:3"}, {"LOCAL_TTY", Tty}};
  DoorProcess Door(O);
  ASSERT_NO_FATAL_FAILURE(ToPicturePrompt(Door));

  const std::string AppBottom = " [F9] Twit User       Thanks for Supporting Shareware       [F10] Return to BBS";
  ASSERT_TRUE(Pane.WaitForRow(25, AppBottom)) << Pane.Capture();
  const std::string AppTop = Pane.Row(24);
  ASSERT_EQ(AppTop.rfind(" Telnet Caller", 0), 0u) << AppTop;

  Door.Type("1\r");
  for (int Mark = 1; Mark <= Marks; ++Mark) {
    SCOPED_TRACE("mark " + std::to_string(Mark));
    ASSERT_TRUE(Door.ReadUntil("MARK " + std::to_string(Mark) + "\r\n", 30000));
    // The caller reads no more for a moment: the door fills the line and
    // waits with the picture on the sysop's screen. Whenever the pane is
    // looked at, the status rows show their texts (the time may tick on).
    for (int Sample = 0; Sample < 3; ++Sample) {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      const std::string Screen = Pane.Capture();
      EXPECT_EQ(Pane.Row(25), AppBottom) << Screen;
      EXPECT_EQ(Pane.Row(24).substr(0, 40), AppTop.substr(0, 40)) << Screen;
    }
  }
  Door.Type("k");  // taken once the picture is out
  ASSERT_TRUE(Door.ReadUntil(MenuAfterWhite(), 30000));
  Door.Type("\x03");  // Ctrl-C: the quick exit
  EXPECT_EQ(Door.Wait(), 0) << Door.LocalOut;
}

}  // namespace
