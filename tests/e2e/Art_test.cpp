// Art as it was meant to be seen, through the built door: pictures drawn
// for iCE colours on the caller's terminal (a BBS terminal's and a UTF-8
// one's) and on the sysop's, pictures at a modem's speed with the caller's
// keys, and what --check and --menu say of the test pictures.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "common/ScreenFileBytes.h"
#include "common/TestData.h"
#include "e2e/DoorBoard.h"
#include "e2e/TmuxPane.h"

namespace {

using namespace e2e;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point T) { return std::chrono::duration<double>(Clock::now() - T).count(); }

/// A SAUCE record of an ANSi picture: title, author, group, 80 x 25, the
/// iCE flag when Ice.
std::string Sauce(const std::string& Title, const std::string& Author, bool Ice) {
  std::string R = "SAUCE00" + std::string(121, '\0');
  R.replace(7, 35, (Title + std::string(35, ' ')).substr(0, 35));
  R.replace(42, 20, (Author + std::string(20, ' ')).substr(0, 20));
  R.replace(62, 20, std::string(20, ' '));
  R[94] = 1, R[95] = 1, R[96] = 80, R[98] = 25;
  R[105] = Ice ? 1 : 0;
  return R;
}

const std::string On = "\x1b[?33h", Off = "\x1b[?33l";

// ---------------------------------------------------------------- iCE colours

TEST(ArtTest, ACallerGetsTheIceSwitchAroundThePictureAndNothingElseChanges) {
  // A real piece with the flag: the two codes, and the picture's bytes as
  // they always went; the menu after it switches the terminal back.
  DoorBoard Board;
  const std::string Art = testdata::Read("ansi/bs-ansilove.ans");
  ASSERT_TRUE(testdata::DrawnForIce(Art));
  Board.Write("1.ans", Art);
  DoorProcess Door(Board.Options());
  ASSERT_NO_FATAL_FAILURE(ToPicturePrompt(Door));
  std::string Want = ToPicturePromptBytes();
  Door.Type("1\r");
  Want += "1\r\n" + Clear + On + White + testdata::LinesAsSent(Art);
  ASSERT_TRUE(Door.ReadUntil(Want)) << Visible(Door.Received.substr(Want.size() - 100));
  Door.Type("k");
  Want += Clear + Off + "MENU\r\n" + PicturePrompt();
  ASSERT_TRUE(Door.ReadUntil(Want)) << Visible(Door.Received);
  Door.Type("\r");
  EXPECT_EQ(Door.Wait(), 0);
  EXPECT_TRUE(Door.Received == Want + "\r\n" + FarewellZero()) << Visible(Door.Received.substr(Want.size()));
}

TEST(ArtTest, AnEndingDuringAnIcePictureSwitchesTheTerminalBack) {
  DoorBoard Board;
  Board.Write("1.ans", "\x1b[0;5;44mX\r\n\x1a" + Sauce("t", "a", true));
  DoorProcess Door(Board.Options());
  ASSERT_NO_FATAL_FAILURE(ToPicturePrompt(Door));
  Door.Type("1\r");
  ASSERT_TRUE(Door.ReadUntil("X\r\n")) << Visible(Door.Received);
  Door.Type("\x03");  // Ctrl-C at the key wait after the picture
  EXPECT_EQ(Door.Wait(), 0);
  // Switched back once, first of all the ending's own bytes but the
  // quick exit's notice.
  const std::string Tail = Door.Received.substr(Door.Received.find("X\r\n") + 3);
  EXPECT_EQ(Tail.substr(Tail.find("activated..\r\n") + 13), Off + FarewellZero()) << Visible(Tail);
}

TEST(ArtTest, AUtf8CallerSeesBlinkAsABrightBackground) {
  DoorBoard Board;
  Board.Write("1.ans", "\x1b[0;1;5;33;41m\xdb\x1b[0m\r\n\x1a" + Sauce("t", "a", true));
  DoorOptions O = Board.Options();
  O.Env["CALLER_CHARSET"] = "utf-8";
  DoorProcess Door(O);
  ASSERT_NO_FATAL_FAILURE(ToPicturePrompt(Door));
  Door.Type("1\r");
  const std::string Want = On + White + "\x1b[0;1;33;101m\u2588\x1b[0m\r\n";
  ASSERT_TRUE(Door.ReadUntil(Want)) << Visible(Door.Received);
  EXPECT_EQ(Door.Received.find(";5;"), std::string::npos);
  Door.Type("\x03");
  EXPECT_EQ(Door.Wait(), 0);
}

TEST(ArtTest, TheSysopsScreenShowsTheBlinkBitAsABrightBackground) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  DoorBoard Board;
  Board.Write("1.ans", "\x1b[0;1;5;37;44mBRIGHT\x1b[0m\r\n\x1a" + Sauce("t", "a", true));
  Board.Write("2.ans", "\x1b[0;1;5;37;44mBLINKS\x1b[0m\r\n");
  TmuxPane Pane("ice", "exec sleep 600");
  const std::string Tty = Pane.Show("#{pane_tty}");
  ASSERT_EQ(Tty.rfind("/dev/", 0), 0u) << Tty;
  DoorOptions O = Board.Options();
  O.Env["LOCAL_TTY"] = Tty;
  O.Env["TERM"] = "xterm-256color";
  DoorProcess Door(O);
  ASSERT_NO_FATAL_FAILURE(ToPicturePrompt(Door));
  Door.Type("1\r");
  ASSERT_TRUE(Pane.WaitFor("BRIGHT")) << Pane.Capture();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::string Colors = Pane.CaptureColors();
  EXPECT_NE(Colors.find("\x1b[104mBRIGHT"), std::string::npos) << Visible(Colors.substr(0, 200));
  EXPECT_EQ(Colors.find("\x1b[5m"), std::string::npos) << Visible(Colors.substr(0, 200));
  // After it, a picture without the flag blinks as drawn.
  Door.Type("k");
  ASSERT_TRUE(Door.ReadUntil("to quit ? ", 10000));
  Door.Type("2\r");
  ASSERT_TRUE(Pane.WaitFor("BLINKS")) << Pane.Capture();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Colors = Pane.CaptureColors();
  EXPECT_NE(Colors.find("\x1b[5m"), std::string::npos) << Visible(Colors.substr(0, 200));
  EXPECT_EQ(Colors.find("\x1b[104m"), std::string::npos) << Visible(Colors.substr(0, 200));
  Door.Type("\x03");
  EXPECT_EQ(Door.Wait(), 0) << Door.LocalOut;
}

// ---------------------------------------------------------------- a modem's speed

/// Lines of 78 characters and CR LF, Bytes in all, and an end mark.
std::string Paced(std::size_t Bytes) {
  std::string S;
  for (int I = 0; S.size() < Bytes; ++I) S += std::string(78, static_cast<char>('a' + I % 26)) + "\r\n";
  return S + "END\r\n";
}

class PacedTest : public ::testing::Test {
 protected:
  /// The door at Bps up to its picture prompt, and picture 1 asked for.
  void Start(int Bps, const std::string& Picture) {
    Board.Write("1.ans", Picture);
    DoorOptions O = Board.Options();
    O.Env["VISTORIN_BPS"] = std::to_string(Bps);
    Door = std::make_unique<DoorProcess>(O);
    ASSERT_NO_FATAL_FAILURE(ToPicturePrompt(*Door));
    Before = ToPicturePromptBytes() + "1\r\n" + Clear + White;
    Door->Type("1\r");
    Asked = Clock::now();
  }
  DoorBoard Board;
  std::unique_ptr<DoorProcess> Door;
  std::string Before;
  Clock::time_point Asked;
};

TEST_F(PacedTest, ThePictureArrivesOverTheTimeItsBitsTake) {
  // 23,040 bytes at 115200 bits a second: two seconds.
  const std::string Picture = Paced(23040 - 5);
  ASSERT_NO_FATAL_FAILURE(Start(115200, Picture));
  const double Expected = static_cast<double>(Picture.size()) * 10 / 115200;
  // Half way through, about half of it has come, no more.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  Door->ReadUntil("never", 1);
  const std::size_t Half = Door->Received.size() - std::min(Door->Received.size(), Before.size());
  EXPECT_LT(Half, Picture.size() * 3 / 4) << "at full speed it would all be there";
  ASSERT_TRUE(Door->ReadUntil("END\r\n", 30000));
  const double Took = SecondsSince(Asked);
  EXPECT_GE(Took, Expected * 0.9) << Took << " s for " << Expected << " s of bits";
  EXPECT_LT(Took, Expected * 4 + 5) << Took << " s for " << Expected << " s of bits";
  EXPECT_EQ(Door->Received, Before + Picture);
  Door->Type("\x03");
  EXPECT_EQ(Door->Wait(), 0);
}

TEST_F(PacedTest, AKeyShowsTheRestAtOnceAndIsUsedUp) {
  // 20 KB at 9600 bits a second would take 21 seconds.
  const std::string Picture = Paced(20480);
  ASSERT_NO_FATAL_FAILURE(Start(9600, Picture));
  ASSERT_TRUE(Door->ReadAtLeast(Before.size() + 1000, 10000));
  Door->Type("x");
  const auto Key = Clock::now();
  ASSERT_TRUE(Door->ReadUntil("END\r\n", 15000));
  EXPECT_LT(SecondsSince(Key), 10.0) << "the rest at full speed, not at 9600";
  EXPECT_EQ(Door->Received, Before + Picture);
  // The key was taken by the picture: the door still waits for one.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Door->ReadUntil("never", 1);
  EXPECT_EQ(Door->Received, Before + Picture);
  Door->Type("k");
  ASSERT_TRUE(Door->ReadUntil(MenuAfterWhite()));
  Door->Type("\x03");
  EXPECT_EQ(Door->Wait(), 0);
}

TEST_F(PacedTest, EscapeEndsThePictureWhereItIs) {
  const std::string Picture = Paced(20480);
  ASSERT_NO_FATAL_FAILURE(Start(9600, Picture));
  ASSERT_TRUE(Door->ReadAtLeast(Before.size() + 1000, 10000));
  Door->Type("\x1b");
  // The rest does not come: what had come, the colour reset, and after a
  // key the menu.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Door->Type("k");
  ASSERT_TRUE(Door->ReadUntil(MenuAfterWhite(), 10000)) << Visible(Door->Received.substr(Door->Received.size() - 200));
  const std::string Got = Door->Received.substr(Before.size());
  const std::string Shown = Got.substr(0, Got.size() - White.size() - MenuAfterWhite().size());
  EXPECT_GE(Shown.size(), 1000u);
  EXPECT_LT(Shown.size(), Picture.size() / 2);
  EXPECT_EQ(Shown, Picture.substr(0, Shown.size()));
  EXPECT_EQ(Got.substr(Shown.size()), White + MenuAfterWhite());
  Door->Type("\x03");
  EXPECT_EQ(Door->Wait(), 0);
}

// ---------------------------------------------------------------- --check and --menu

using e2e::ItemLine;

void WriteTestPictures(DoorBoard& Board) {
  Board.Write("1.ans", testdata::Read("ansi/bs-ansilove.ans"));
  Board.Write("2.ans", testdata::Read("ansi/rad-PIRANHA.ANS"));
  Board.Write("3.ans", testdata::Read("ansi/ELM.ANS"));
  Board.Write("4.ans", "art\r\n\x1a" + Sauce("Esc\x1b]0;owned\x07", "Kestrel", false));
}

TEST(ArtCheckTest, CheckListsEachPicturesSauce) {
  DoorBoard Board;
  WriteTestPictures(Board);
  DoorOptions O = Board.Options({"--check", "door.cfg"});
  O.Env["VISTORIN_BPS"] = "fast";
  DoorProcess Door(O);
  EXPECT_EQ(Door.Wait(), 0) << Door.LocalOut;
  const std::string& R = Door.LocalOut;
  EXPECT_EQ(ItemLine(R, "picture 1"),
            "ok: 1.ans: title \"ansilove\", author \"burps\", group \"fuel\", 80 x 23, iCE colours");
  EXPECT_EQ(ItemLine(R, "picture 2"),
            "ok: 2.ans: title \"Piranha (ANSImation)\", author \"RaD Man\", group \"ACiD Productions\", 80 x 24, "
            "no iCE colours");
  EXPECT_EQ(ItemLine(R, "picture 3"), "ok: 3.ans, no SAUCE record");
  EXPECT_EQ(ItemLine(R, "picture 4"),
            "ok: 4.ans: title \"Esc\\x1b]0;owned\\x07\", author \"Kestrel\", no group, 80 x 25, no iCE colours");
  EXPECT_EQ(R.find('\x1b'), std::string::npos) << "no byte of a SAUCE text reaches the terminal raw";
  EXPECT_EQ(ItemLine(R, "playback"),
            "VISTORIN_BPS=\"fast\" is not a speed from 300 to 115200 bits a second (or 0 for full speed): screen "
            "files are shown at full speed; fix: VISTORIN_BPS unset (full speed), or a speed from 300 to 115200 "
            "(9600, say)");
  O.Env["VISTORIN_BPS"] = "2400";
  DoorProcess Slow(O);
  EXPECT_EQ(Slow.Wait(), 0);
  EXPECT_EQ(ItemLine(Slow.LocalOut, "playback").rfind("ok: VISTORIN_BPS=2400: screen files at 2400 bits a second", 0),
            0u)
      << Slow.LocalOut;
}

TEST(ArtCheckTest, TheMenuItWritesIsTheMenuTheDoorShows) {
  DoorBoard Board;
  WriteTestPictures(Board);
  // The board's hand-drawn menu stays unless the sysop says otherwise.
  DoorProcess Kept(Board.Options({"--menu"}));
  EXPECT_EQ(Kept.Wait(), 1);
  EXPECT_NE(Kept.LocalOut.find("menu.ans is there already: not replaced (--force replaces it)"), std::string::npos)
      << Kept.LocalOut;
  EXPECT_EQ(Board.Read("menu.ans"), "MENU\r\n");
  DoorProcess Made(Board.Options({"--menu", "--force", Board.Dir().string()}));
  EXPECT_EQ(Made.Wait(), 0) << Made.LocalOut;
  EXPECT_NE(Made.LocalOut.find("(replacing the one there): 4 pictures"), std::string::npos) << Made.LocalOut;
  const std::string Menu = Board.Read("menu.ans");
  for (const char* Text : {"  1 \x1b[0;1;37mansilove\x1b[0;36m by \x1b[0;37mburps",
                           "  2 \x1b[0;1;37mPiranha (ANSImation)\x1b[0;36m by \x1b[0;37mRaD Man",
                           "  3 \x1b[0;1;37m3.ans", "  4 \x1b[0;1;37mEsc ]0;owned \x1b[0;36m by \x1b[0;37mKestrel"})
    EXPECT_NE(Menu.find(Text), std::string::npos) << Text << "\n" << Visible(Menu);

  DoorProcess Door(Board.Options());
  ASSERT_TRUE(Door.ReadUntil("[Y/N] ? ")) << Visible(Door.Received);
  Door.Type("y\r");
  ASSERT_TRUE(Door.ReadUntil("to continue..")) << Visible(Door.Received);
  Door.Type("x");
  const std::string Want = Opening() + "y\r\n" + TitleScreen() + Clear + White + testdata::LinesAsSent(Menu) +
                           PicturePrompt();
  ASSERT_TRUE(Door.ReadUntil(Want)) << Visible(Door.Received);
  Door.Type("\r");
  EXPECT_EQ(Door.Wait(), 0);
}

}  // namespace
