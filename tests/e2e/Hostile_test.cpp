// What someone who may write a board's directories, or a caller, can make
// the door do to the sysop. Links planted where the door writes (a
// converted DOOR.SYS, PROG_ERR.LOG, QZ_Debug.Log) must not make it write
// anywhere else; a caller's name full of terminal codes and a NUL, and a
// picture answer of ESC c, must reach no terminal and no log raw: not the
// watcher's terminal, not --check's report, not standard error, not the
// debug log. The tests run as root; another user's link is one root gives
// to uid 65534 (lchown).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/DoorBoard.h"
#include "e2e/DoorProcess.h"
#include "e2e/TmuxPane.h"

namespace {

namespace fs = std::filesystem;
using e2e::Visible;

using e2e::ItemLine;

/// The bytes of S that would act on a terminal, shown: C0 controls but
/// the line ends, DEL, and 80h-9Fh (C1 controls, alone or in UTF-8; the
/// texts here hold no UTF-8 letter that has such a byte).
std::string RawControls(const std::string& S) {
  std::string Found;
  for (unsigned char C : S)
    if ((C < 0x20 && C != '\n' && C != '\r') || C == 0x7F || (C >= 0x80 && C < 0xA0))
      Found += Visible(std::string(1, static_cast<char>(C))) + " ";
  return Found;
}

// The board's drop-file directory is anyone's to write (a shared board
// account, a careless mode): links stand at every name the door writes.
TEST(HostileTest, LinksPlantedWhereTheDoorWritesAreNotWrittenThrough) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  const struct {
    const char* Name;
    bool Dangling;
  } Cases[] = {{"links to files", false}, {"dangling links", true}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    e2e::DoorBoard Board;
    // SFDOORS.DAT, converted into a DOOR.SYS beside it.
    Board.Remove("DOOR.SYS");
    Board.Write("door.cfg", "3\r\n" + Board.Dir().string() + "\r\nSFDOORS.DAT\r\n");
    std::vector<std::string> L(32, "");
    L[1] = "SAM SPADE", L[4] = "9600", L[5] = "1", L[6] = "30", L[9] = "TRUE", L[10] = "50";
    std::string Sf;
    for (const auto& Line : L) Sf += Line + "\r\n";
    Board.Write("SFDOORS.DAT", Sf);
    const fs::path Victims = Board.Root.Path() / "victims";
    fs::create_directory(Victims);
    auto Plant = [&](const std::string& Name, bool Others) {
      const fs::path Victim = Victims / Name;
      if (!C.Dangling) Board.Root.Write("victims/" + Name, "precious " + Name + "\n");
      fs::create_symlink(Victim, Board.Dir() / Name);
      if (Others) lchown((Board.Dir() / Name).c_str(), 65534, 65534);
    };
    auto Untouched = [&](const std::string& Name) {
      const fs::path Victim = Victims / Name;
      if (C.Dangling) EXPECT_FALSE(fs::exists(fs::symlink_status(Victim))) << Name << "'s target was created";
      else EXPECT_EQ(Board.Root.Read("victims/" + Name), "precious " + Name + "\n") << Name;
    };
    Plant("DOOR.SYS", false);
    Plant("PROG_ERR.LOG", true);

    // --check first: it names each link where the door would write.
    {
      e2e::DoorProcess Check(Board.Options({"--check", "door.cfg"}));
      EXPECT_EQ(Check.Wait(), 0) << Check.LocalOut;
      EXPECT_NE(ItemLine(Check.LocalOut, "conversion")
                    .find("in the place of the link there (to " + (Victims / "DOOR.SYS").string() +
                          ", the door's user's or root's), not through it"),
                std::string::npos)
          << Check.LocalOut;
      EXPECT_NE(ItemLine(Check.LocalOut, "error log")
                    .find("PROG_ERR.LOG is a link (to " + (Victims / "PROG_ERR.LOG").string() +
                          ") of uid 65534's, neither the door's user's nor root's, which the door does not write "
                          "through"),
                std::string::npos)
          << Check.LocalOut;
    }

    // The caller answers N: exit 75, which has an entry.
    e2e::DoorProcess Door(Board.Options());
    ASSERT_TRUE(Door.ReadUntil("[Y/N] ? ")) << Visible(Door.Received);
    Door.Type("n\r");
    EXPECT_EQ(Door.Wait(), 75) << Door.LocalOut;
    EXPECT_FALSE(fs::is_symlink(Board.Dir() / "DOOR.SYS"));
    EXPECT_EQ(Board.Read("DOOR.SYS").substr(0, 7), "COM1:\r\n");
    Untouched("DOOR.SYS");
    EXPECT_TRUE(fs::is_symlink(Board.Dir() / "PROG_ERR.LOG"));
    Untouched("PROG_ERR.LOG");

    // The debug log through another user's link: the door cannot trace,
    // which ends it (a debug log it cannot write is a run-time error).
    Plant("QZ_Debug.Log", true);
    e2e::DoorOptions O = Board.Options();
    O.Env["QZ_DEBUG"] = "ON";
    e2e::DoorProcess Traced(O);
    EXPECT_EQ(Traced.Wait(), 5) << Traced.LocalOut;
    Untouched("QZ_Debug.Log");
    Untouched("PROG_ERR.LOG");
    for (const auto& E : fs::directory_iterator(Board.Dir()))
      EXPECT_NE(E.path().filename().string()[0], '.') << "left behind: " << E.path();
  }
}

// A sysop's own link (here root's, the door's user) is written through:
// PROG_ERR.LOG kept in another directory.
TEST(HostileTest, TheSysopsOwnLinkToALogIsWrittenThrough) {
  e2e::DoorBoard Board;
  const fs::path Logs = Board.Root.Path() / "logs";
  fs::create_directory(Logs);
  fs::create_symlink(Logs / "vistorin.log", Board.Dir() / "PROG_ERR.LOG");
  for (int Run = 0; Run < 2; ++Run) {
    e2e::DoorProcess Door(Board.Options());
    ASSERT_TRUE(Door.ReadUntil("[Y/N] ? ")) << Visible(Door.Received);
    Door.Type("n\r");
    EXPECT_EQ(Door.Wait(), 75) << Door.LocalOut;
  }
  EXPECT_TRUE(fs::is_symlink(Board.Dir() / "PROG_ERR.LOG"));
  std::ifstream In(Logs / "vistorin.log", std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  const auto Lines = e2e::LogLines(S.str());
  ASSERT_EQ(Lines.size(), 8u) << S.str();
  EXPECT_TRUE(e2e::IsTerminationEntry(Lines, 0, e2e::NodeLine, "75"));
  EXPECT_TRUE(e2e::IsTerminationEntry(Lines, 4, e2e::NodeLine, "75"));
}

/// DOOR.SYS whose caller's name (line 10) is Name.
std::string DoorSysNamed(const std::string& Name, int Node) {
  std::string S = e2e::DoorSys();
  const std::string Was = "\r\nJOHN DOE\r\n";
  S.replace(S.find(Was), Was.size(), "\r\n" + Name + "\r\n");
  // Line 4, the node.
  const std::size_t L3 = S.find("\r\n8\r\n") + 5;
  S.replace(L3, S.find("\r\n", L3) - L3, std::to_string(Node));
  return S;
}

TEST(HostileTest, ACallersCodesReachNoTerminalAndNoLogRaw) {
  // A title, a clipboard write, a NUL and an 8-bit CSI in the name: 35
  // characters, as the reader keeps them.
  const std::string Name = std::string("\x1b]0;PWNED\x07" "Ev\0il\x9b" "2J\x1b]52;c;UFdO\x07", 26);
  testdirs::ScratchDir Run("vistorin-xdg");
  fs::permissions(Run.Path(), fs::perms::owner_all, fs::perm_options::replace);
  e2e::DoorBoard Three, Four("four");
  Three.Write("DOOR.SYS", DoorSysNamed(Name, 3));
  Four.Write("door.cfg", "4\r\n" + Four.Dir().string() + "\r\nDOOR.SYS\r\n");
  Four.Write("DOOR.SYS", DoorSysNamed(Name, 4));
  auto Watched = [&Run](const e2e::DoorBoard& B) {
    e2e::DoorOptions O = B.Options();
    O.Env["VISTORIN_WATCH"] = "on";
    O.Env["XDG_RUNTIME_DIR"] = Run.Path().string();
    O.Env["QZ_DEBUG"] = "ON";
    return O;
  };

  // --check: the whole report, the name escaped.
  {
    e2e::DoorProcess Check(Three.Options({"--check", "door.cfg"}));
    EXPECT_EQ(Check.Wait(), 0) << Visible(Check.LocalOut);
    EXPECT_EQ(RawControls(Check.LocalOut), "") << Visible(Check.LocalOut);
    EXPECT_NE(ItemLine(Check.LocalOut, "drop file").find("caller \"\\x1b]0;pwned\\x07ev\\x00il\\x9b2j"), std::string::npos)
        << Check.LocalOut;
    EXPECT_NE(Check.LocalOut.find("\\x00"), std::string::npos) << Check.LocalOut;
    EXPECT_NE(Check.LocalOut.find("\nresult: ok: "), std::string::npos) << "the report was cut:\n" << Check.LocalOut;
  }

  e2e::DoorProcess A(Watched(Three)), B(Watched(Four));
  e2e::ToPicturePrompt(A);
  e2e::ToPicturePrompt(B);

  // The list of nodes, without a terminal.
  const fs::path ListOut = Run.Path() / "list.out";
  const int S = std::system(("XDG_RUNTIME_DIR='" + Run.Path().string() + "' '" + e2e::BuildPath("vistorin") +
                             "' --watch >'" + ListOut.string() + "' 2>&1 </dev/null")
                                .c_str());
  EXPECT_EQ(WIFEXITED(S) ? WEXITSTATUS(S) : -1, 0);
  std::ifstream In(ListOut, std::ios::binary);
  std::stringstream List;
  List << In.rdbuf();
  EXPECT_EQ(RawControls(List.str()), "") << Visible(List.str());
  EXPECT_NE(List.str().find("\\x1b]0;"), std::string::npos) << List.str();

  // A watcher's terminal: the name shows as glyphs on the status line, and
  // the pane's title is its own.
  std::optional<e2e::TmuxPane> Pane;
  if (e2e::HaveTmux()) {
    Pane.emplace("hostile", "XDG_RUNTIME_DIR='" + Run.Path().string() + "' TERM=xterm-256color '" +
                                e2e::BuildPath("vistorin") + "' --watch 3; sleep 600");
    EXPECT_TRUE(Pane->WaitFor("Time Left")) << Pane->Capture();
    EXPECT_EQ(Pane->Show("#{pane_title}").find("PWNED"), std::string::npos) << Pane->Show("#{pane_title}");
  }

  // The picture answer ESC c: the notice on standard error and in the
  // debug log names it escaped.
  const std::size_t From = A.Received.size();
  A.Type("\x1b" "c\r");
  ASSERT_TRUE(A.ReadUntil("Error :2 File Not Found...", 10000)) << Visible(A.Received.substr(From));
  A.Type(" ");
  ASSERT_TRUE(A.ReadUntil("to quit ? ", 10000));
  A.Type("\r");
  B.Type("\r");
  EXPECT_EQ(A.Wait(), 0);
  EXPECT_EQ(B.Wait(), 0);
  if (Pane) {
    EXPECT_TRUE(Pane->WaitFor("exit code 0")) << Pane->Capture();
    EXPECT_EQ(Pane->Show("#{pane_title}").find("PWNED"), std::string::npos) << Pane->Show("#{pane_title}");
    EXPECT_EQ(Pane->Capture().find("PWNED"), std::string::npos) << Pane->Capture();
  }
  EXPECT_NE(A.LocalOut.find("Cannot open screen file \"\\x1bc.ans\""), std::string::npos) << Visible(A.LocalOut);
  EXPECT_EQ(RawControls(A.LocalOut), "") << Visible(A.LocalOut);
  const std::string Debug = Three.Read("QZ_Debug.Log");
  EXPECT_NE(Debug.find("Cannot open screen file \"\\x1bc.ans\""), std::string::npos) << Visible(Debug);
  EXPECT_EQ(RawControls(Debug), "") << Visible(Debug);
}

}  // namespace
