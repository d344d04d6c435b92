// The menu --menu makes from the pictures, what it writes and what it
// leaves alone, and VISTORIN_BPS as the door reads it.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "app/MenuWriter.h"
#include "app/Pictures.h"
#include "common/TestData.h"
#include "fakes/Fakes.h"
#include "kit/KitState.h"
#include "screen/AnsiInterpreter.h"

namespace torvex::testing {
namespace {

namespace fs = std::filesystem;

TEST(PlaybackSpeedTest, WhatVistorinBpsMeans) {
  const struct { const char* Value; std::uint32_t Bps; bool Problem; } Cases[] = {
      {"", 0, false},       {"0", 0, false},      {"300", 300, false},   {"9600", 9600, false},
      {"115200", 115200, false}, {"299", 0, true}, {"115201", 0, true},   {"fast", 0, true},
      {"9600bps", 0, true}, {" 9600", 0, true},   {"-9600", 0, true},    {"99999999999999999999", 0, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Value);
    const PlaybackSpeed S = ParsePlaybackSpeed(C.Value);
    EXPECT_EQ(S.Bps, C.Bps);
    EXPECT_EQ(!S.Problem.empty(), C.Problem) << S.Problem;
  }
  // The value is outside text: no control byte of it reaches a log raw.
  const PlaybackSpeed S = ParsePlaybackSpeed("96\x1b]0;x\x07");
  EXPECT_NE(S.Problem.find("96\\x1b]0;x\\x07"), std::string::npos) << S.Problem;
}

class SetUpPlaybackTest : public KitTest {};

TEST_F(SetUpPlaybackTest, TheDoorTakesTheSpeedOrSaysWhyNot) {
  DebugOn = true;
  Env.Vars["VISTORIN_BPS"] = "2400";
  SetUpPlayback();
  EXPECT_EQ(PaceBps, 2400u);
  Env.Vars["VISTORIN_BPS"] = "1200000";
  SetUpPlayback();
  EXPECT_EQ(PaceBps, 0u) << "full speed";
  const std::string Log = Dir->Read("QZ_Debug.Log");
  EXPECT_NE(Log.find("VISTORIN_BPS=2400: screen files are shown at 2400 bits a second\r\n"), std::string::npos) << Log;
  EXPECT_NE(Log.find("VISTORIN_BPS=\"1200000\" is not a speed from 300 to 115200 bits a second (or 0 for full "
                     "speed): screen files are shown at full speed\r\n"),
            std::string::npos)
      << Log;
}

PictureFile Pic(int N, std::string Title = "", std::string Author = "") {
  PictureFile P;
  P.Number = N;
  P.Name = std::to_string(N) + ".ans";
  P.Sauce.Present = !Title.empty() || !Author.empty();
  P.Sauce.Title = std::move(Title);
  P.Sauce.Author = std::move(Author);
  return P;
}

std::vector<PictureFile> Many(int N) {
  std::vector<PictureFile> Out;
  for (int I = 1; I <= N; ++I) Out.push_back(Pic(I, "A rather long title of a picture", "Somebody Else"));
  return Out;
}

/// The menu as the door shows it above its status rows (rows 1-23), then
/// the picture prompt: the screen after both.
struct ShownMenu {
  ScreenBuffer S;
  AnsiInterpreter A{S};
  int Lines = 0;
  std::size_t Widest = 0;  ///< the most glyphs on one line
  explicit ShownMenu(const std::string& Menu) {
    A.SetTextRows(23);
    const std::string Plain = std::regex_replace(Menu, std::regex("\x1b\\[[0-9;]*m"), "");
    for (std::size_t At = 0; At < Plain.size();) {
      const std::size_t End = Plain.find("\r\n", At);
      EXPECT_NE(End, std::string::npos) << "every line ends in CR LF";
      if (End == std::string::npos) break;
      Widest = std::max(Widest, End - At);
      ++Lines;
      At = End + 2;
    }
    A.Feed(Menu);
    A.Feed(" Enter number of picture you'd like to view, [ENTER] to quit ? ");
  }
  std::string Row(int R) const {
    std::string T;
    for (int C = 1; C <= 80; ++C) T.push_back(static_cast<char>(S.At(C, R).Ch));
    return T;
  }
};

TEST(MenuWriterTest, TheMenuFitsAboveTheStatusRows) {
  for (const int N : {1, 6, 20, 21, 45, 140, 141, 400, 999}) {
    SCOPED_TRACE(N);
    std::size_t Listed = 0;
    const ShownMenu M(BuildMenu(Many(N), Listed));
    EXPECT_LE(M.Lines, MenuLines);
    EXPECT_LE(M.Widest, 79u) << "a glyph in column 80 would wrap onto the next row";
    EXPECT_EQ(Listed, static_cast<std::size_t>(std::min(N, 400)));
    // Nothing scrolled: the header is still on row 1, the prompt on row 23 at most.
    EXPECT_EQ(M.Row(1).substr(0, 9), " Pictures");
    EXPECT_LE(M.S.CursorY, 23);
    // The last picture listed is on the screen.
    const std::string Last = std::to_string(Listed);
    bool Found = false;
    for (int R = 3; R <= 22; ++R) Found = Found || std::regex_search(M.Row(R), std::regex("(^| )" + Last + "( |$)"));
    EXPECT_TRUE(Found) << Last;
  }
}

TEST(MenuWriterTest, EachPictureWithItsTitleAndAuthor) {
  std::size_t Listed = 0;
  const ShownMenu M(BuildMenu({Pic(1, "Harbour at Dusk", "Kestrel"), Pic(2), Pic(3, "", "Nobody"),
                               Pic(12, "Esc\x1b[2Jin a title\x07", ""), Pic(13, std::string(71, 'T'), "Kestrel")},
                              Listed));
  EXPECT_EQ(M.Row(3).substr(0, 34), "  1 Harbour at Dusk by Kestrel    ");
  EXPECT_EQ(M.Row(4).substr(0, 10), "  2 2.ans ");
  EXPECT_EQ(M.Row(5).substr(0, 20), "  3 3.ans by Nobody ");
  EXPECT_EQ(M.Row(6).substr(0, 24), " 12 Esc [2Jin a title   ") << "control bytes show as spaces";
  // A title that leaves no room for a letter of the author: no "by" either.
  EXPECT_EQ(M.Row(7).substr(0, 79), " 13 " + std::string(71, 'T') + "    ");
  // Columns when there are more than twenty.
  const ShownMenu Wide(BuildMenu(Many(45), Listed));
  EXPECT_EQ(Wide.Row(3).substr(0, 4), "  1 ");
  EXPECT_EQ(Wide.Row(3).substr(26, 4), " 16 ");
  EXPECT_EQ(Wide.Row(3).substr(52, 4), " 31 ");
}

class WriteMenuTest : public KitTest {
 protected:
  std::string Read(const std::string& Name) { return testdata::ReadPath(Dir->Path() / Name); }
  int Write(bool Force) { return WriteMenu("", Force, Report); }
  std::string Report;
};

TEST_F(WriteMenuTest, WritesTheMenuAndKeepsOneThatIsThere) {
  EXPECT_EQ(Write(false), 1) << "no pictures, no menu";
  EXPECT_FALSE(fs::exists(Dir->Path() / "menu.ans"));
  Dir->Write("1.ans", testdata::Read("ansi/bs-ansilove.ans"));
  Dir->Write("2.ans", "no record\r\n");
  Dir->Write("10.ans", "\x1b[0m");
  Dir->Write("1000.ans", "a number the prompt cannot take\r\n");
  ASSERT_EQ(Write(false), 0) << Report;
  EXPECT_EQ(Report, "wrote menu.ans: 3 pictures");
  const std::string Menu = Read("menu.ans");
  std::size_t Listed = 0;
  EXPECT_EQ(Menu, BuildMenu({Pic(1, "ansilove", "burps"), Pic(2), Pic(10)}, Listed));

  // Not replaced without --force, in whatever case it is spelt.
  Dir->Write("menu.ans", "drawn by hand\r\n");
  EXPECT_EQ(Write(false), 1);
  EXPECT_EQ(Read("menu.ans"), "drawn by hand\r\n");
  fs::rename(Dir->Path() / "menu.ans", Dir->Path() / "MENU.ANS");
  EXPECT_EQ(Write(false), 1);
  EXPECT_EQ(Read("MENU.ANS"), "drawn by hand\r\n");
  EXPECT_FALSE(fs::exists(Dir->Path() / "menu.ans"));
  ASSERT_EQ(Write(true), 0) << Report;
  EXPECT_EQ(Read("MENU.ANS"), Menu) << "the board's spelling kept";
}

TEST_F(WriteMenuTest, AMenuThatIsALinkIsReplacedNotWrittenThrough) {
  Dir->Write("1.ans", "one\r\n");
  Dir->Write("elsewhere", "someone else's file\r\n");
  fs::create_symlink(Dir->Path() / "elsewhere", Dir->Path() / "menu.ans");
  EXPECT_EQ(Write(false), 1);
  ASSERT_EQ(Write(true), 0) << Report;
  EXPECT_FALSE(fs::is_symlink(Dir->Path() / "menu.ans"));
  EXPECT_EQ(Read("elsewhere"), "someone else's file\r\n");
  std::size_t Entries = 0;
  for ([[maybe_unused]] const auto& E : fs::directory_iterator(Dir->Path())) ++Entries;
  EXPECT_EQ(Entries, 3u) << "1.ans, elsewhere and menu.ans, nothing left beside them";
}

}  // namespace
}  // namespace torvex::testing
