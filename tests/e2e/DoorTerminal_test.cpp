// The door with the sysop at a real terminal: a tmux pane's terminal is
// LOCAL_TTY while the caller is on a socketpair. The sysop's keys end the
// session, and the endings that come before the caller's line is open show
// their farewell on that screen only. The pane keeps the normal screen
// (alternate-screen off), so what the door showed last can be read after it
// ended.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "e2e/DoorBoard.h"
#include "e2e/TmuxPane.h"

namespace {

using namespace e2e;

/// A sysop's key that ends the session: its tmux name, the bytes an xterm
/// sends for it, the exit code, what the caller gets after the picture
/// prompt, and the log entry's last line (or none).
struct SysopKey {
  const char* Key;
  std::string Bytes;
  int Code;
  std::string Tail;
  const char* Logged;
};

std::vector<SysopKey> SysopKeys() {
  return {
      // After the hang-up nothing more reaches the caller.
      {"F9", "\x1b[20~", 77, " " + Clear + LightRed + "Forced Exit, hanging up on user..\r\n", "77"},
      // F10 first turns the status lines off, so the clear is the kit's ANSI
      // one (clear and home), in white.
      {"F10", "\x1b[21~", 0,
       White + Clear + "\x1b[5;1H" + LightRed + "Sysop has requested you return to the bbs..\r\n" + FarewellZero(),
       nullptr},
      // The keyboard is raw: Ctrl-C is the key 3, not a signal, and is a quick exit.
      {"C-c", "\x03", 0, Clear + "\x1b[5;1H" + LightRed + "Quick Exit has been activated..\r\n" + FarewellZero(), nullptr},
  };
}

class DoorTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    Config = (Board.Root.Path() / "tmux.conf").string();
    std::ofstream(Config) << "set-option -wg alternate-screen off\n";
  }

  /// A pane whose own program never reads its terminal: the door does.
  std::unique_ptr<TmuxPane> SysopPane() { return std::make_unique<TmuxPane>("door", "exec sleep 600", Config); }

  DoorOptions WithSysop(DoorOptions O, TmuxPane& Pane) {
    O.Env["LOCAL_TTY"] = Pane.Show("#{pane_tty}");
    return O;
  }

  DoorBoard Board;
  std::string Config;
};

TEST_F(DoorTerminalTest, SysopKeysEndTheSession) {
  for (const SysopKey& C : SysopKeys()) {
    SCOPED_TRACE(C.Key);
    DoorBoard Fresh;
    auto Pane = SysopPane();
    DoorProcess Door(WithSysop(Fresh.Options(), *Pane));
    ASSERT_NO_FATAL_FAILURE(ToPicturePrompt(Door));
    // The sysop watches the caller's screen.
    ASSERT_TRUE(Pane->WaitFor("Enter number of picture you'd like to view")) << Pane->Capture();
    Pane->Keys(C.Key);
    Door.ReadToEnd();
    EXPECT_TRUE(Door.LineClosed());
    EXPECT_EQ(Door.Wait(), C.Code);
    EXPECT_BYTES(ToPicturePromptBytes() + C.Tail, Door.Received);
    if (C.Logged) {
      auto Lines = LogLines(Fresh.Read("PROG_ERR.LOG"));
      EXPECT_EQ(Lines.size(), 4u);
      EXPECT_TRUE(IsTerminationEntry(Lines, 0, NodeLine, C.Logged));
      // The entry is the sysop's to read.
      EXPECT_NE(Pane->Capture().find("Program Termination"), std::string::npos) << Pane->Capture();
    } else {
      EXPECT_FALSE(Fresh.Has("PROG_ERR.LOG"));
    }
  }
}

// The same keys from a sysop's terminal that is a pty of the test's own, as
// an xterm sends them: no tmux needed.
TEST(SysopKeysTest, KeysFromAPtyEndTheSession) {
  for (const SysopKey& C : SysopKeys()) {
    SCOPED_TRACE(C.Key);
    DoorBoard Fresh;
    int Master = -1, Slave = -1;
    ASSERT_EQ(openpty(&Master, &Slave, nullptr, nullptr, nullptr), 0);
    fcntl(Master, F_SETFD, FD_CLOEXEC);
    fcntl(Master, F_SETFL, O_NONBLOCK);
    DoorOptions O = Fresh.Options();
    O.Env["LOCAL_TTY"] = ttyname(Slave);
    O.Env["TERM"] = "xterm";
    close(Slave);
    std::string Screen;
    auto Drain = [&] {
      char Buf[4096];
      for (ssize_t N; (N = read(Master, Buf, sizeof Buf)) > 0;) Screen.append(Buf, static_cast<std::size_t>(N));
    };
    DoorProcess Door(O);
    ASSERT_NO_FATAL_FAILURE(ToPicturePrompt(Door));
    Drain();
    ASSERT_EQ(write(Master, C.Bytes.data(), C.Bytes.size()), static_cast<ssize_t>(C.Bytes.size()));
    Door.ReadToEnd();
    Drain();
    EXPECT_TRUE(Door.LineClosed());
    EXPECT_EQ(Door.Wait(), C.Code) << Door.LocalOut;
    EXPECT_BYTES(ToPicturePromptBytes() + C.Tail, Door.Received);
    if (C.Logged) {
      auto Lines = LogLines(Fresh.Read("PROG_ERR.LOG"));
      EXPECT_EQ(Lines.size(), 4u);
      EXPECT_TRUE(IsTerminationEntry(Lines, 0, NodeLine, C.Logged));
    } else {
      EXPECT_FALSE(Fresh.Has("PROG_ERR.LOG"));
    }
    close(Master);
  }
}

TEST_F(DoorTerminalTest, EndingsBeforeTheLineShowOnTheSysopsScreen) {
  struct Case {
    const char* What;
    std::vector<std::string> Args;
    const char* Missing;
    int Code;
    // Lines of the final local screen, in order (the pane drops trailing
    // spaces; no drop file has named the board yet). The terminal is a
    // dumb one: at the end the door's screen moves up a row, so that the
    // shell goes on below the status lines, and its top row goes into the
    // pane's history.
    std::vector<std::string> Shown;
  };
  const Case Cases[] = {
      {"no argument", {}, nullptr, 10,
       {"Date : ", "Program Termination", "Node : 01", "10", "Error in your COMMAND line.  Config file not found.",
        "More details are in the DOC files."}},
      {"no DOOR.SYS", {"door.cfg"}, "DOOR.SYS", 9,
       {"Program Termination", "Node : 3", "Cannot Find Door.Sys",
        "DOOR.SYS file not found.  Check COMMAND line / CFG File."}},
      {"configuration unopenable", {"none/door.cfg"}, nullptr, 0,
       {"File Sharing error occured while accessing file \"none/door.cfg\",", "or file may not be found.",
        "                   - Thanks for using Vistorin -", "Now Returning to .."}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    DoorBoard Fresh;
    if (C.Missing) Fresh.Remove(C.Missing);
    auto Pane = SysopPane();
    DoorProcess Door(WithSysop(Fresh.Options(C.Args), *Pane));
    EXPECT_EQ(Door.Wait(), C.Code);
    EXPECT_BYTES("", Door.Received);
    const std::string Screen = Pane->CaptureWithHistory();
    std::vector<std::string> Rows;
    for (std::size_t At = 0, End; At < Screen.size(); At = End + 1) {
      End = Screen.find('\n', At);
      if (End == std::string::npos) End = Screen.size();
      Rows.push_back(Screen.substr(At, End - At));
    }
    // Each in order, each at the start of its own row.
    auto Row = Rows.begin();
    for (const std::string& Line : C.Shown) {
      Row = std::find_if(Row, Rows.end(), [&](const std::string& R) { return R.rfind(Line, 0) == 0; });
      ASSERT_NE(Row, Rows.end()) << "missing: " << Line << "\n" << Screen;
      ++Row;
    }
  }
}

}  // namespace

// A local session (COM0: in DOOR.SYS), as the sysop tries the door at the
// board's console: no caller's line, the sysop answers from the keyboard,
// and nothing is logged for an ending with 0.
TEST_F(DoorTerminalTest, LocalSessionFromTheSysopsKeyboard) {
  DoorBoard Local;
  Local.Write("DOOR.SYS", DoorSys("COM0:"));
  const std::string Command = "cd '" + Local.Dir().string() + "' && '" + BuildPath("vistorin") +
                              "' door.cfg; echo RC=$?; exec sleep 600";
  TmuxPane Pane("local", Command, Config);
  ASSERT_TRUE(Pane.WaitFor("Do you have ANSI.SYS installed [Y/N] ?")) << Pane.Capture();
  // The status lines are the sysop's, in local mode too.
  ASSERT_TRUE(Pane.WaitForRow(25, " [F9] Twit User")) << Pane.Capture();
  Pane.Keys("y Enter");
  ASSERT_TRUE(Pane.WaitFor("Press [ANY KEY] to continue..")) << Pane.Capture();
  EXPECT_TRUE(Pane.WaitForRow(1, "TITLE")) << Pane.Capture();
  Pane.Keys("x");
  ASSERT_TRUE(Pane.WaitFor("to quit ?")) << Pane.Capture();
  EXPECT_TRUE(Pane.WaitForRow(1, "MENU")) << Pane.Capture();
  Pane.Keys("1 Enter");
  // The picture stays until a key, with no prompt over it.
  ASSERT_TRUE(Pane.WaitForRow(1, "ONE")) << Pane.Capture();
  Pane.Keys("x");
  ASSERT_TRUE(Pane.WaitForRow(1, "MENU")) << Pane.Capture();
  Pane.Keys("Enter");
  ASSERT_TRUE(Pane.WaitFor("RC=0")) << Pane.Capture();
  EXPECT_NE(Pane.Capture().find("- Thanks for using Vistorin -"), std::string::npos) << Pane.Capture();
  EXPECT_FALSE(Local.Has("PROG_ERR.LOG"));
}
