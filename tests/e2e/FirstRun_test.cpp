// The door as a sysop first tries it, at a terminal (a tmux pane): endings
// that come before the caller's line is known, a port with no driver, a
// terminal of 80 x 24, the Linux console's terminal type, and a key typed
// on a UTF-8 terminal. Exit codes are written by the pane's own script.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/DoorBoard.h"
#include "e2e/TmuxPane.h"

namespace {

using namespace e2e;

std::string ReadText(const std::filesystem::path& P) {
  std::ifstream In(P, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

std::vector<std::string> SplitRows(const std::string& Screen) {
  std::vector<std::string> Rows;
  std::istringstream In(Screen);
  for (std::string Row; std::getline(In, Row);) Rows.push_back(Row);
  return Rows;
}

/// Each of Lines, in order, at the start of a row of Text.
::testing::AssertionResult RowsInOrder(const std::string& Text, const std::vector<std::string>& Lines) {
  const std::vector<std::string> Rows = SplitRows(Text);
  auto Row = Rows.begin();
  for (const std::string& Line : Lines) {
    Row = std::find_if(Row, Rows.end(), [&](const std::string& R) { return R.rfind(Line, 0) == 0; });
    if (Row == Rows.end()) return ::testing::AssertionFailure() << "missing: " << Line << "\nin:\n" << Text;
    ++Row;
  }
  return ::testing::AssertionSuccess();
}

class FirstRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    // Keeps the door's last screen in the pane after it ended.
    NoAltScreen = (Board.Root.Path() / "tmux.conf").string();
    std::ofstream(NoAltScreen) << "set-option -wg alternate-screen off\n";
  }

  /// The pane's program: the door started by hand in the board directory
  /// with Env and Args, its exit code in "rc", its standard error in "err"
  /// (and on the terminal too, as a sysop sees it), then "ENDED".
  std::string Script(const std::string& Env, const std::string& Args) {
    const std::string Dir = Board.Dir().string();
    const std::string Path = (Board.Root.Path() / "run.sh").string();
    std::ofstream(Path) << "unset LOCAL_TTY RA QUICK RASEM QZ_DEBUG FOSSIL_COM1 FOSSIL_COM2 FOSSIL_COM3 FOSSIL_COM4\n"
                        << "cd '" << Dir << "' || exit 1\n"
                        << Env << "\n"
                        << "exec 3>&1\n"
                        << "'" << BuildPath("vistorin") << "' " << Args << " 2>&1 1>&3 3>&- | tee err >&2\n"
                        << "echo \"${PIPESTATUS[0]}\" > rc\n"
                        << "echo ENDED\n"
                        << "exec sleep 600\n";
    return "bash " + Path;
  }

  std::string Result(const std::string& Name) { return ReadText(Board.Dir() / Name); }

  DoorBoard Board;
  std::string NoAltScreen;
};

TEST_F(FirstRunTest, EndingsBeforeTheLineIsKnownShowOnTheTerminalAndOnStandardError) {
  struct Case {
    const char* What;
    std::string Env, Args;
    int Code;
    std::vector<std::string> Shown;  // on the terminal and in standard error, in order
  };
  const std::string NoDir = (Board.Root.Path() / "no-such-dir").string();
  const Case Cases[] = {
      {"no configuration file", "", "nosuch.cfg", 0,
       {"File Sharing error occured while accessing file \"nosuch.cfg\",", "or file may not be found.",
        "                   - Thanks for using Vistorin -", "Now Returning to .."}},
      {"RASEM names no directory", "export RASEM='" + NoDir + "'", "door.cfg", 6,
       {"A Directory Change error has occured trying to locate", NoDir}},
      {"no argument", "", "", 10,
       {"usage: vistorin CONFIG", "Program Termination", "Node : 01", "10",
        "Error in your COMMAND line.  Config file not found."}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    Board.Remove("PROG_ERR.LOG");
    TmuxPane Pane("early", Script(C.Env, C.Args));
    ASSERT_TRUE(Pane.WaitFor("ENDED")) << Pane.Capture();
    EXPECT_EQ(Result("rc"), std::to_string(C.Code) + "\n");
    // The usage is longer than the pane: its start is in the history.
    EXPECT_TRUE(RowsInOrder(Pane.CaptureWithHistory(), C.Shown));
    EXPECT_TRUE(RowsInOrder(Result("err"), C.Shown));
    EXPECT_EQ(Board.Has("PROG_ERR.LOG"), C.Code == 10);
  }
}

TEST_F(FirstRunTest, AnEarlyEndingSendsNothingToACallerOnStandardOutput) {
  // A pty as standard output may be the caller's: until the drop file has
  // said where the caller is, nothing local is painted there.
  for (const char* Arg : {"nosuch.cfg", ""}) {
    SCOPED_TRACE(Arg);
    DoorOptions O = Board.Options(*Arg ? std::vector<std::string>{Arg} : std::vector<std::string>{});
    O.Line = CallerLine::StdioPty;
    DoorProcess Door(O);
    Door.ReadToEnd();
    EXPECT_EQ(Door.Wait(), *Arg ? 0 : 10);
    EXPECT_BYTES("", Door.Received);
    EXPECT_NE(Door.LocalOut.find(*Arg ? "File Sharing error" : "Error in your COMMAND line."), std::string::npos)
        << Door.LocalOut;
  }
}

TEST_F(FirstRunTest, AScreenFileThatCannotBeOpenedIsNamedForTheSysop) {
  // Started from the wrong directory, say: the caller is told the file is
  // not there, the sysop also where it was looked for.
  Board.Remove("!VIST10.ASC");
  DoorOptions O = Board.Options();
  O.Env["QZ_DEBUG"] = "ON";
  DoorProcess Door(O);
  ASSERT_TRUE(Door.ReadUntil("[Y/N] ? ")) << Visible(Door.Received);
  Door.Type("y\r");
  ASSERT_TRUE(Door.ReadUntil("Error :2 File Not Found...\r\n")) << Visible(Door.Received);
  Door.Type("\x03");
  EXPECT_EQ(Door.Wait(), 0);
  const std::string Line =
      "Cannot open screen file \"!VIST10.ASC\" in " + Board.Dir().string() + ": File not found (error 2)";
  EXPECT_NE(Door.LocalOut.find(Line + "\n"), std::string::npos) << Door.LocalOut;
  EXPECT_NE(Board.Read("QZ_Debug.Log").find(Line + "\r\n"), std::string::npos) << Board.Read("QZ_Debug.Log");
  EXPECT_EQ(Door.Received.find("Cannot open"), std::string::npos);
}

// A drop file the door reads (DOOR32.SYS) or converts (CHAIN.TXT) that is
// not there ends the door with run-time error 2; the sysop is told which
// file it looked for, and where, not only "File not found".
TEST_F(FirstRunTest, ADropFileThatCannotBeOpenedIsNamedForTheSysop) {
  Board.Remove("DOOR.SYS");
  for (const char* Drop : {"DOOR32.SYS", "CHAIN.TXT"}) {
    SCOPED_TRACE(Drop);
    Board.Write("door.cfg", "3\r\n" + Board.Dir().string() + "\r\n" + Drop + "\r\n");
    Board.Remove("QZ_Debug.Log");
    DoorOptions O = Board.Options();
    O.Env["QZ_DEBUG"] = "ON";
    DoorProcess Door(O);
    EXPECT_EQ(Door.Wait(), 2);
    const std::string Line = "Cannot open drop file \"" + std::string(Drop) + "\" in " + Board.Dir().string() +
                             ": File not found (error 2); line 2 of the configuration file must be the directory the "
                             "board writes it into, line 3 its name";
    const std::size_t At = Door.LocalOut.find(Line + "\n");
    EXPECT_NE(At, std::string::npos) << Door.LocalOut;
    EXPECT_LT(At, Door.LocalOut.find("Run-time error 2 (File not found) at ")) << Door.LocalOut;
    EXPECT_NE(Board.Read("QZ_Debug.Log").find(Line + "\r\n"), std::string::npos) << Board.Read("QZ_Debug.Log");
    EXPECT_BYTES("", Door.Received);
  }
}

TEST_F(FirstRunTest, TheFarewellFollowsFossilNotDetected) {
  // COM1 is a descriptor the door was not given: no driver answers.
  TmuxPane Pane("nofossil", Script("export FOSSIL_COM1=fd:9", "door.cfg"), NoAltScreen);
  ASSERT_TRUE(Pane.WaitFor("ENDED")) << Pane.Capture();
  EXPECT_EQ(Result("rc"), "0\n");
  const std::vector<std::string> Shown = {"WARNING!  Fossil not detected!",
                                          "                   - Thanks for using Vistorin -", "Now Returning to BBS.."};
  EXPECT_TRUE(RowsInOrder(Pane.Capture(), Shown));
  EXPECT_TRUE(RowsInOrder(Result("err"), Shown));
  EXPECT_NE(Result("err").find("COM1 (FOSSIL_COM1=fd:9): descriptor 9 is not open"), std::string::npos)
      << Result("err");
  // The reason is kept in the log too, for a board that drops standard error.
  EXPECT_NE(Board.Read("PROG_ERR.LOG").find("Fossil not detected\r\nCOM1 (FOSSIL_COM1=fd:9): descriptor 9 is not open\r\n"),
            std::string::npos)
      << Board.Read("PROG_ERR.LOG");
}

TEST_F(FirstRunTest, BothStatusRowsOnAnEightyByTwentyFourTerminal) {
  TmuxPane Pane("rows24", "exec sleep 600");
  Pane.Resize(80, 24);
  ASSERT_EQ(Pane.Show("#{window_width}x#{window_height}"), "80x24");
  DoorOptions O = Board.Options();
  O.Env["LOCAL_TTY"] = Pane.Show("#{pane_tty}");
  DoorProcess Door(O);
  ASSERT_TRUE(Door.ReadUntil("[Y/N] ? ")) << Visible(Door.Received);

  const std::string Bottom = " [F9] Twit User       Thanks for Supporting Shareware       [F10] Return to BBS";
  ASSERT_TRUE(Pane.WaitForRow(24, Bottom)) << Pane.Capture();
  // Said once, over the upper status line, until the sysop presses a key.
  EXPECT_TRUE(Pane.WaitForRow(23, "Terminal 80 x 24 is smaller than 80 x 25: top row not shown")) << Pane.Capture();
  // The top row of the screen is the one given up: the question's first line.
  EXPECT_EQ(Pane.Row(1), "Do you have ANSI.SYS installed [Y/N] ?");
  Pane.Keys("F1");
  ASSERT_TRUE(Pane.WaitForRow(23, " John Doe")) << Pane.Capture();
  EXPECT_NE(Pane.Row(23).find("Vistorin v1.0"), std::string::npos) << Pane.Capture();
  EXPECT_EQ(Pane.Row(24), Bottom);
  EXPECT_EQ(Door.Received.find("smaller than"), std::string::npos);

  Door.Type("\x03");
  EXPECT_EQ(Door.Wait(), 0);
}

TEST_F(FirstRunTest, TheLinuxConsolesTerminalGetsThePromptOnACleanLine) {
  if (Shell("infocmp linux 2>/dev/null").empty()) GTEST_SKIP() << "no terminfo entry for linux";
  // A local session, answered from the pane's keyboard.
  Board.Write("DOOR.SYS", DoorSys("COM0:"));
  TmuxPane Pane("linux", Script("export TERM=linux", "door.cfg"));
  ASSERT_TRUE(Pane.WaitFor("[Y/N] ?")) << Pane.Capture();
  Pane.Keys("y Enter");
  ASSERT_TRUE(Pane.WaitFor("to continue..")) << Pane.Capture();
  Pane.Keys("x");
  ASSERT_TRUE(Pane.WaitFor("to quit ?")) << Pane.Capture();
  Pane.Keys("Enter");
  ASSERT_TRUE(Pane.WaitFor("ENDED")) << Pane.Capture();
  EXPECT_EQ(Result("rc"), "0\n");

  // The shell's line is a row of its own below the door's status lines,
  // which it has not written over, in the terminal's own colours.
  const std::vector<std::string> Rows = SplitRows(Pane.Capture());
  const auto Ended = std::find(Rows.begin(), Rows.end(), "ENDED");
  ASSERT_NE(Ended, Rows.end()) << Pane.Capture();
  ASSERT_GE(Ended - Rows.begin(), 2);
  EXPECT_EQ(*(Ended - 1), " [F9] Twit User       Thanks for Supporting Shareware       [F10] Return to BBS");
  EXPECT_EQ((Ended - 2)->rfind(" John Doe", 0), 0u) << *(Ended - 2);
  const std::vector<std::string> Colored = SplitRows(Pane.CaptureColors());
  ASSERT_EQ(Colored.size(), Rows.size());
  // Codes that set the default colours are all capture-pane may put there.
  const std::string EndedRow = std::regex_replace(Colored[static_cast<std::size_t>(Ended - Rows.begin())],
                                                  std::regex("\x1b\\[(0|39|49)m"), "");
  EXPECT_EQ(Visible(EndedRow), "ENDED");
}

TEST_F(FirstRunTest, AnAccentedLetterFromTheSysopsUtf8TerminalReachesTheCallerAsCp437) {
  TmuxPane Pane("utf8", "exec sleep 600");
  DoorOptions O = Board.Options();
  O.Env["LOCAL_TTY"] = Pane.Show("#{pane_tty}");
  DoorProcess Door(O);
  ASSERT_TRUE(Door.ReadUntil("[Y/N] ? ")) << Visible(Door.Received);
  ASSERT_TRUE(Pane.WaitFor("[Y/N] ?")) << Pane.Capture();
  Pane.Keys("-H c3 a9");  // é as the terminal sends it
  ASSERT_TRUE(Door.ReadUntil("[Y/N] ? \x82")) << Visible(Door.Received);
  // One character on the sysop's screen too, not two.
  EXPECT_TRUE(Pane.WaitFor("[Y/N] ? \u00e9")) << Pane.Capture();
  EXPECT_EQ(Pane.Capture().find("\u00c3"), std::string::npos) << Pane.Capture();
  Door.Type("\x03");
  EXPECT_EQ(Door.Wait(), 0);
  EXPECT_EQ(Door.Received.find('\xc3'), std::string::npos) << Visible(Door.Received);
}

}  // namespace
