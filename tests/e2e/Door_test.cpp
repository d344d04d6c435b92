// The built door on a small board with the caller on a socketpair: every
// byte the caller receives, the exit code, and what is left in the board
// directory afterwards, for the whole dialogue and each way it ends.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/DoorBoard.h"

namespace {

using namespace e2e;

const std::set<std::string> BoardFiles = {"door.cfg", "DOOR.SYS", "!VIST10.ASC", "menu.ans", "1.ans"};

std::set<std::string> With(std::set<std::string> Names, const std::string& Name) {
  Names.insert(Name);
  return Names;
}

class DoorTest : public ::testing::Test {
 protected:
  const std::string ToPrompt = ToPicturePromptBytes();

  DoorBoard Board;
};

TEST_F(DoorTest, WholeDialogueToAnEmptyAnswer) {
  DoorProcess Door(Board.Options());
  ASSERT_TRUE(Door.ReadUntil("[Y/N] ? ")) << Visible(Door.Received);
  Door.Type("no\r");  // only "N" and "n" end the door
  ASSERT_TRUE(Door.ReadUntil("to continue..")) << Visible(Door.Received);
  Door.Type(" ");
  ASSERT_TRUE(Door.ReadUntil("to quit ? ")) << Visible(Door.Received);
  Door.Type("1\r");
  ASSERT_TRUE(Door.ReadUntil("ONE\r\n")) << Visible(Door.Received);
  Door.Type("q");  // the key after a picture is not an answer
  ASSERT_TRUE(Door.ReadUntil(MenuAfterWhite())) << Visible(Door.Received);
  Door.Type("\r");
  EXPECT_EQ(Door.Wait(), 0);
  EXPECT_BYTES(Opening() + "no\r\n" + TitleScreen() + MenuAfterYellow() + "1\r\n" + Clear + White + "ONE\r\n" +
                   MenuAfterWhite() + "\r\n" + FarewellZero(),
               Door.Received);
  EXPECT_EQ(Board.Files(), BoardFiles);
}

TEST_F(DoorTest, AnswerNoToAnsiEndsWith75) {
  DoorProcess Door(Board.Options());
  ASSERT_TRUE(Door.ReadUntil("[Y/N] ? ")) << Visible(Door.Received);
  Door.Type("n\r");
  EXPECT_EQ(Door.Wait(), 75);
  // No farewell for 75, and the log entry is the local screen's alone.
  EXPECT_BYTES(Opening() + "n\r\n", Door.Received);
  auto Lines = LogLines(Board.Read("PROG_ERR.LOG"));
  EXPECT_EQ(Lines.size(), 4u);
  EXPECT_TRUE(IsTerminationEntry(Lines, 0, NodeLine, "75"));
  EXPECT_EQ(Board.Files(), With(BoardFiles, "PROG_ERR.LOG"));
}

TEST_F(DoorTest, ALogThatCannotBeWrittenKeepsTheEnding) {
  // A directory where the log would be: it exists, but cannot be appended to.
  std::filesystem::create_directory(Board.Dir() / "PROG_ERR.LOG");
  DoorProcess Door(Board.Options());
  ASSERT_TRUE(Door.ReadUntil("[Y/N] ? ")) << Visible(Door.Received);
  Door.Type("n\r");
  EXPECT_EQ(Door.Wait(), 75);
  EXPECT_BYTES(Opening() + "n\r\n", Door.Received);
  EXPECT_TRUE(std::filesystem::is_empty(Board.Dir() / "PROG_ERR.LOG"));
  EXPECT_EQ(Board.Files(), With(BoardFiles, "PROG_ERR.LOG"));
}

TEST_F(DoorTest, CtrlCAtThePicturePromptIsAQuickExit) {
  DoorProcess Door(Board.Options());
  ASSERT_NO_FATAL_FAILURE(ToPicturePrompt(Door));
  Door.Type("1\x03");
  EXPECT_EQ(Door.Wait(), 0);
  EXPECT_BYTES(ToPrompt + "1" + Clear + "\x1b[5;1H" + LightRed + "Quick Exit has been activated..\r\n" +
                   FarewellZero(),
               Door.Received);
  EXPECT_EQ(Board.Files(), BoardFiles);
}

TEST_F(DoorTest, CallerHangingUpInAPictureIsCarrierLost) {
  // Far more than a socket holds: the door is still sending when the line goes.
  std::string Line(79, '\xDB');
  std::string Big;
  for (int I = 0; I < 40000; ++I) Big += Line + "\r\n";
  Board.Write("2.ans", Big);
  DoorProcess Door(Board.Options());
  ASSERT_NO_FATAL_FAILURE(ToPicturePrompt(Door));
  Door.Type("2\r");
  ASSERT_TRUE(Door.ReadUntil(Line + "\r\n" + Line)) << Visible(Door.Received.substr(0, 2000));
  Door.HangUp();
  EXPECT_EQ(Door.Wait(), 1);
  auto Lines = LogLines(Board.Read("PROG_ERR.LOG"));
  EXPECT_EQ(Lines.size(), 4u);
  EXPECT_TRUE(IsTerminationEntry(Lines, 0, NodeLine, "Carrier Lost"));
  EXPECT_EQ(Board.Files(), With(With(BoardFiles, "2.ans"), "PROG_ERR.LOG"));
}

TEST_F(DoorTest, OneMinuteLeftEndsAtTheFirstTick) {
  Board.Write("DOOR.SYS", DoorSys("COM1:", 1));
  DoorProcess Door(Board.Options());
  EXPECT_EQ(Door.Wait(), 2);
  // The first write after the clear charges the first minute: no question.
  EXPECT_BYTES(LocalLines(1, White) + LightRed + Clear + "Time limit exceeded.  Returning to BBS.\r\n",
               Door.Received);
  auto Lines = LogLines(Board.Read("PROG_ERR.LOG"));
  EXPECT_EQ(Lines.size(), 4u);
  EXPECT_TRUE(IsTerminationEntry(Lines, 0, NodeLine, "Time Limit Exceeded"));
  EXPECT_EQ(Board.Files(), With(BoardFiles, "PROG_ERR.LOG"));
}

TEST_F(DoorTest, EndingsBeforeTheCallersLineIsOpen) {
  // Nothing reaches the caller: the drop file that names the line has not
  // been read. The farewell goes to the local screen (DoorTerminal_test).
  struct Case {
    const char* What;
    std::vector<std::string> Args;
    const char* Missing;  // a board file taken away first
    int Code;
    const char* Node;
    const char* Reason;
  };
  const Case Cases[] = {
      {"no argument", {}, nullptr, 10, "01", "10"},
      {"no DOOR.SYS", {"door.cfg"}, "DOOR.SYS", 9, NodeLine, "Cannot Find Door.Sys"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    DoorBoard Fresh;
    std::set<std::string> Left = BoardFiles;
    if (C.Missing) {
      Fresh.Remove(C.Missing);
      Left.erase(C.Missing);
    }
    DoorProcess Door(Fresh.Options(C.Args));
    EXPECT_EQ(Door.Wait(), C.Code);
    EXPECT_BYTES("", Door.Received);
    auto Lines = LogLines(Fresh.Read("PROG_ERR.LOG"));
    EXPECT_EQ(Lines.size(), 4u);
    EXPECT_TRUE(IsTerminationEntry(Lines, 0, C.Node, C.Reason));
    EXPECT_EQ(Fresh.Files(), With(Left, "PROG_ERR.LOG"));
  }
}

TEST_F(DoorTest, AWrongSystemDirectoryIsADirectoryErrorNotALostCarrier) {
  // A RemoteAccess DORINFO1.DEF names a remote caller; RA then names the
  // board's system directory, which is not there. The line is not open
  // yet, so the caller gets nothing, and the ending is the directory's.
  DoorBoard Fresh;
  Fresh.Write("door.cfg", std::string(NodeLine) + "\r\n" + Fresh.Dir().string() + "\r\nDORINFO1.DEF\r\n");
  Fresh.Write("DORINFO1.DEF",
              "TEST BOARD\r\nSam\r\nSysop\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\nJohn\r\nDoe\r\n"
              "Springfield\r\n1\r\n100\r\n30\r\n");
  DoorOptions O = Fresh.Options();
  O.Env["RA"] = (Fresh.Root.Path() / "no-such-dir").string();
  DoorProcess Door(O);
  EXPECT_EQ(Door.Wait(), 6);
  EXPECT_BYTES("", Door.Received);
  auto Lines = LogLines(Fresh.Read("PROG_ERR.LOG"));
  EXPECT_EQ(Lines.size(), 4u);
  EXPECT_TRUE(IsTerminationEntry(Lines, 0, NodeLine, "Directory Change/Read Error"));
}

TEST_F(DoorTest, ALineThatCannotBeOpenedEndsWithZeroAndLeavesAnEntry) {
  // No driver answers on COM1: the viewer does not start (it would meet no
  // carrier and log a code 1), the caller gets nothing, the ending is 0.
  // Boards throw the door's standard error away, so the sysop finds the
  // reason in PROG_ERR.LOG, in one line whatever bytes the setting held.
  struct Case {
    const char* What;
    std::string Fossil;  // FOSSIL_COM1; the caller's socket stays at descriptor 3
    std::string Reason;  // the entry's last line
  };
  const std::string NoTty = (Board.Root.Path() / "no-such-tty").string();
  const Case Cases[] = {
      {"a descriptor that is not open", "fd:9", "COM1 (FOSSIL_COM1=fd:9): descriptor 9 is not open"},
      {"a device that is not there", NoTty,
       "COM1 (FOSSIL_COM1=" + NoTty + "): cannot open " + NoTty + ": No such file or directory"},
      {"control bytes and a line end in the setting", "fd:\x1b[2J\r\nDate : x",
       "COM1 (FOSSIL_COM1=fd:\\x1b[2J\\x0d\\x0aDate : x): \"fd:\\x1b[2J\\x0d\\x0aDate : x\" names no "
       "descriptor (fd:N or telnet:N, N a number)"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    DoorBoard Fresh;
    DoorOptions O = Fresh.Options();
    O.Env["FOSSIL_COM1"] = C.Fossil;
    DoorProcess Door(O);
    EXPECT_EQ(Door.Wait(), 0);
    EXPECT_BYTES("", Door.Received);
    auto Lines = LogLines(Fresh.Read("PROG_ERR.LOG"));
    ASSERT_EQ(Lines.size(), 5u) << Fresh.Read("PROG_ERR.LOG");
    EXPECT_TRUE(IsTerminationEntry(Lines, 0, NodeLine, "Fossil not detected"));
    EXPECT_EQ(Lines[4], C.Reason);
    EXPECT_EQ(Fresh.Files(), With(BoardFiles, "PROG_ERR.LOG"));
  }
}

TEST_F(DoorTest, UnreadableConfigurationIsASharingErrorEndingWithZero) {
  // The door runs as root here, so the file is made unopenable by its kind
  // or its place rather than by its mode.
  struct Case {
    const char* What;
    const char* Arg;
  };
  const Case Cases[] = {{"a directory", "door.cfg"}, {"in a missing directory", "none/door.cfg"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    DoorBoard Fresh;
    Fresh.Remove("door.cfg");
    std::filesystem::create_directory(Fresh.Dir() / "door.cfg");
    DoorProcess Door(Fresh.Options({C.Arg}));
    EXPECT_EQ(Door.Wait(), 0);
    EXPECT_BYTES("", Door.Received);
    EXPECT_EQ(Fresh.Files(), BoardFiles);
    EXPECT_TRUE(std::filesystem::is_empty(Fresh.Dir() / "door.cfg"));
  }
}

TEST_F(DoorTest, AnswersThatAreNoPictureInThisDirectory) {
  // Files that a path or a drive in the answer would reach if it were used:
  // the board's parent, a Linux name holding a backslash, a colon name.
  Board.Root.Write(".ans", "PARENT\r\n");
  Board.Write("..\\.ans", "BACKSLASH\r\n");
  Board.Write("C:1.ans", "DRIVE\r\n");
  DoorProcess Door(Board.Options());
  ASSERT_NO_FATAL_FAILURE(ToPicturePrompt(Door));
  std::string Want = ToPrompt;
  // A missing picture, the three answers that name none, and last a single
  // space: it is looked for too, then ends the loop after its key.
  for (const std::string Answer : {"9", "../", "..\\", "C:1", " "}) {
    SCOPED_TRACE(Answer);
    Door.Type(Answer + "\r");
    ASSERT_TRUE(Door.ReadUntil(Answer + "\r\nError :2 File Not Found...\r\n")) << Visible(Door.Received);
    Door.Type("k");
    Want += Answer + "\r\n" + "Error :2 File Not Found...\r\n";
    if (Answer != " ") {
      ASSERT_TRUE(Door.ReadUntil(Want + MenuAfterYellow())) << Visible(Door.Received);
      Want += MenuAfterYellow();
    }
  }
  EXPECT_EQ(Door.Wait(), 0);
  EXPECT_BYTES(Want + FarewellZero(), Door.Received);
  EXPECT_EQ(Board.Files(), With(With(BoardFiles, "..\\.ans"), "C:1.ans"));
  EXPECT_EQ(Board.Read("..\\.ans"), "BACKSLASH\r\n");
}

TEST_F(DoorTest, TwoRunsEndingWithOneShareTheLog) {
  for (int Run = 0; Run < 2; ++Run) {
    SCOPED_TRACE(Run);
    DoorProcess Door(Board.Options());
    ASSERT_TRUE(Door.ReadUntil("[Y/N] ? ")) << Visible(Door.Received);
    EXPECT_BYTES(Opening(), Door.Received);
    Door.HangUp();
    EXPECT_EQ(Door.Wait(), 1);
  }
  auto Lines = LogLines(Board.Read("PROG_ERR.LOG"));
  EXPECT_EQ(Lines.size(), 8u);
  EXPECT_TRUE(IsTerminationEntry(Lines, 0, NodeLine, "Carrier Lost"));
  EXPECT_TRUE(IsTerminationEntry(Lines, 4, NodeLine, "Carrier Lost"));
  EXPECT_EQ(Board.Files(), With(BoardFiles, "PROG_ERR.LOG"));
}

TEST_F(DoorTest, TerminationSignalWhileWaitingIsCarrierLost) {
  DoorProcess Door(Board.Options());
  ASSERT_NO_FATAL_FAILURE(ToPicturePrompt(Door));
  Door.Signal(SIGTERM);
  // The board still holds the caller's line, so the farewell reaches them.
  ASSERT_TRUE(Door.ReadUntil("Returning to BBS.\r\n")) << Visible(Door.Received);
  // A second signal during the ending does not cut it short.
  Door.Signal(SIGTERM);
  EXPECT_EQ(Door.Wait(), 1);
  EXPECT_BYTES(ToPrompt + "Carrier lost.  Returning to BBS.\r\n", Door.Received);
  auto Lines = LogLines(Board.Read("PROG_ERR.LOG"));
  EXPECT_EQ(Lines.size(), 4u);
  EXPECT_TRUE(IsTerminationEntry(Lines, 0, NodeLine, "Carrier Lost"));
  EXPECT_EQ(Board.Files(), With(BoardFiles, "PROG_ERR.LOG"));
}

TEST_F(DoorTest, SignalsDuringAnEndingChangeNothing) {
  DoorProcess Door(Board.Options());
  ASSERT_TRUE(Door.ReadUntil("[Y/N] ? ")) << Visible(Door.Received);
  Door.Type("n\r");
  // The entry is in the log; the door is in its last pause.
  ASSERT_TRUE(Door.ReadUntil("n\r\n")) << Visible(Door.Received);
  for (int Try = 0; Try < 1000 && LogLines(Board.Has("PROG_ERR.LOG") ? Board.Read("PROG_ERR.LOG") : "").size() < 4;
       ++Try)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  Door.Signal(SIGTERM);
  Door.Signal(SIGHUP);
  EXPECT_EQ(Door.Wait(), 75);
  auto Lines = LogLines(Board.Read("PROG_ERR.LOG"));
  EXPECT_EQ(Lines.size(), 4u);
  EXPECT_TRUE(IsTerminationEntry(Lines, 0, NodeLine, "75"));
}

TEST(DoorOptionsTest, HelpAndVersionPrintToStandardOutput) {
  struct Case {
    std::vector<std::string> Args;
    const char* Starts;
    int Code = 0;
  };
  const std::string Usage = "usage: vistorin CONFIG\n";
  const Case Cases[] = {
      {{"--help"}, Usage.c_str()},
      {{"-h"}, Usage.c_str()},
      {{"--version"}, "Vistorin 1.0"},
      // Together the usage wins, in either order; no door starts.
      {{"--version", "--help"}, Usage.c_str()},
      {{"--help", "--version"}, Usage.c_str()},
      {{"--version", "--version"}, "Vistorin 1.0"},
      {{"--version", "door.cfg"}, "vistorin: --version takes no argument\nusage: vistorin CONFIG\n", 2},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Args[0] + (C.Args.size() > 1 ? " " + C.Args[1] : std::string()));
    DoorBoard Board;
    DoorOptions O = Board.Options(C.Args);
    O.CallerOnSocket = false;
    DoorProcess Door(O);
    EXPECT_EQ(Door.Wait(), C.Code);
    EXPECT_EQ(Door.LocalOut.rfind(C.Starts, 0), 0u) << Door.LocalOut;
    EXPECT_EQ(Door.LocalOut.back(), '\n');
    EXPECT_EQ(Board.Files(), BoardFiles);
  }
}

// `vistorin --exit-code N`: the meaning of each code the door ends with, in
// one line on standard output; anything but one number from 0 to 255 is a
// usage error (2).
TEST(DoorOptionsTest, ExitCodeSaysWhatACodeMeans) {
  struct Case {
    std::vector<std::string> Args;
    int Code;
    std::string Out;
  };
  const std::string Usage = "usage: vistorin --exit-code CODE (0 to 255)\n";
  const Case Cases[] = {
      {{"0"}, 0, "normal end (also Ctrl-C quick exit, F10 sysop return, no FOSSIL, configuration file unreadable)\n"},
      {{"1"}, 0, "carrier lost (or SIGHUP, SIGTERM or another signal that ends the door)\n"},
      // 2 and 5 are also the run-time errors the door ends with (a drop
      // file that is not there, one it may not read): the log says which.
      {{"2"}, 0, "time limit exceeded, or run-time error 2 (file not found, see PROG_ERR.LOG)\n"},
      {{"3"}, 0, "five minutes without a key\n"},
      {{"4"}, 0, "DORINFO1.DEF not found\n"},
      {{"5"}, 0,
       "run-time error 5 (access denied, see PROG_ERR.LOG); as the kit's code, EXITINFO.BBS not found, which "
       "Vistorin does not read\n"},
      {{"6"}, 0, "a directory could not be entered (drop-file directory, RA, QUICK or RASEM)\n"},
      {{"7"}, 0, "the caller's line took no data (transmit time-out)\n"},
      {{"8"}, 0, "RAXIT semaphore found\n"},
      {{"9"}, 0, "DOOR.SYS not found\n"},
      {{"10"}, 0, "no configuration file named on the command line (or an unknown option)\n"},
      {{"75"}, 0, "the caller answered N to the ANSI question\n"},
      {{"77"}, 0, "F9 forced exit: the sysop hung up on the caller\n"},
      {{"101"}, 0, "run-time error (DOS error 101, see PROG_ERR.LOG)\n"},
      {{"128"}, 0, "run-time error (DOS error 128, see PROG_ERR.LOG)\n"},
      {{"129"}, 0, "run-time error (DOS error 129, see PROG_ERR.LOG), or ended by signal 1\n"},
      // The reasons of the entries SIGINT and SIGQUIT leave, and what a shell says of them.
      {{"130"}, 0, "interrupted by SIGINT: the entry written, the door died by the signal\n"},
      {{"131"}, 0, "quit by SIGQUIT: the entry written, the door died by the signal\n"},
      {{"192"}, 0, "run-time error (DOS error 192, see PROG_ERR.LOG), or ended by signal 64\n"},
      {{"193"}, 0, "run-time error (DOS error 193, see PROG_ERR.LOG)\n"},
      {{"255"}, 0, "run-time error (DOS error 255, see PROG_ERR.LOG)\n"},
      {{"256"}, 2, Usage},
      {{"-1"}, 2, Usage},
      {{"07"}, 2, Usage},
      {{"7x"}, 2, Usage},
      {{""}, 2, Usage},
      {{}, 2, Usage},
      {{"1", "2"}, 2, Usage},
  };
  for (const Case& C : Cases) {
    std::vector<std::string> Args = {"--exit-code"};
    Args.insert(Args.end(), C.Args.begin(), C.Args.end());
    SCOPED_TRACE(C.Args.empty() ? "no code" : "\"" + C.Args[0] + "\"" + (C.Args.size() > 1 ? " and more" : ""));
    DoorBoard Board;
    DoorOptions O = Board.Options(Args);
    O.CallerOnSocket = false;
    DoorProcess Door(O);
    EXPECT_EQ(Door.Wait(), C.Code);
    EXPECT_EQ(Door.LocalOut, C.Out);
    EXPECT_EQ(Board.Files(), BoardFiles);
  }
}

// An answer that cannot be written (standard output on a full disk) is a
// failure said on standard error, not a success with nothing said.
TEST(DoorOptionsTest, AnAnswerThatCannotBeWrittenIsAFailure) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full to write to";
  const std::vector<std::vector<std::string>> Cases = {{"--help"}, {"--version"}, {"--exit-code", "5"}};
  for (const auto& Args : Cases) {
    SCOPED_TRACE(Args[0]);
    DoorBoard Board;
    DoorOptions O = Board.Options(Args);
    O.CallerOnSocket = false;
    O.StdoutTo = "/dev/full";
    DoorProcess Door(O);
    EXPECT_EQ(Door.Wait(), 1);
    EXPECT_EQ(Door.LocalOut, "vistorin: standard output could not be written: No space left on device\n");
  }
}

// A mistyped option names no configuration file: it ends as a door started
// without one (exit code 10 and its log entry), with the reason and the usage.
// A short one too (`-v` for the version, `-?`): no board names its door's
// configuration file with a leading dash, and a search for a file "-v" would
// end with 0 and a "File Sharing error" that tells the sysop nothing.
TEST(DoorOptionsTest, AnUnknownOptionEndsAsNoConfigurationFile) {
  for (const char* Arg : {"--hlep", "--", "--check-config", "-v", "-V", "-?"}) {
    SCOPED_TRACE(Arg);
    DoorBoard Board;
    DoorOptions O = Board.Options({Arg, "door.cfg"});
    O.CallerOnSocket = false;
    DoorProcess Door(O);
    EXPECT_EQ(Door.Wait(), 10);
    EXPECT_EQ(Door.LocalOut.rfind("vistorin: unknown option " + std::string(Arg) + "\nusage: vistorin CONFIG\n", 0), 0u)
        << Door.LocalOut;
    auto Lines = LogLines(Board.Read("PROG_ERR.LOG"));
    EXPECT_EQ(Lines.size(), 4u);
    EXPECT_TRUE(IsTerminationEntry(Lines, 0, "01", "10"));
    EXPECT_EQ(Board.Files(), With(BoardFiles, "PROG_ERR.LOG"));
  }
}

}  // namespace
