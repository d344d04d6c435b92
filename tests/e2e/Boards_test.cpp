// The door started the way each style of board starts it, with the settings
// the README gives a sysop: its command lines and per-node configuration
// files, found in README.md word for word, run with the board's
// placeholders filled in (%N the node, %H the caller's socket, %P the port
// the board listens on) and its paths put in a scratch directory.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/LoopbackListener.h"
#include "e2e/DoorBoard.h"

namespace {

using namespace e2e;

// The paths the README's recipes use.
const std::string ReadmeDoorDir = "/bbs/doors/vistorin";
const std::string ReadmeNodeDir = "/bbs/node";

std::string Lines(const std::vector<std::string>& L, const char* End) {
  std::string S;
  for (const auto& Line : L) S += Line + End;
  return S;
}

/// DOOR.SYS as DoorBoard writes it, with line 1 and the line ends changed.
std::string DoorSysWith(const std::string& Port, const char* End, int Minutes = 60) {
  std::string Crlf = DoorSys(Port, Minutes);
  std::string Out;
  for (std::size_t At = 0; At < Crlf.size();) {
    std::size_t Nl = Crlf.find("\r\n", At);
    Out += Crlf.substr(At, Nl - At) + End;
    At = Nl + 2;
  }
  return Out;
}

/// DOOR32.SYS: comm type, handle, then the caller John Doe with 60 minutes and ANSI.
std::string Door32(const std::string& Type, const std::string& Handle) {
  return Lines({Type, Handle, "38400", "Board 1.0", "12", "John Doe", "JD", "100", "60", "1", "3"}, "\r\n");
}

std::string Dorinfo(const std::string& Board, const std::string& Minutes) {
  return Lines({Board, "Sam", "Sysop", "COM1", "38400 BAUD,N,8,1", "0", "JOHN", "DOE", "Springfield", "1",
                "100", Minutes},
               "\r\n");
}

struct Recipe {
  const char* Name;
  std::string Command;  // as the README gives it
  std::string Config;   // node3.cfg as the README gives it, LF ends
  std::vector<std::pair<std::string, std::string>> Drop;  // files the board leaves in /bbs/node3
  CallerLine Line;
  std::string Prelude;  // what the caller's client sends before the first key
  std::string Enter;
  const char* BoardName = "BBS";  // the farewell names it
};

const std::string Iac = "\xFF";
// The client's answers to the board's WILL ECHO and WILL SGA, and one of
// its own offers, arriving after the door started.
const std::string TelnetReplies = Iac + "\xFD\x01" + Iac + "\xFD\x03" + Iac + "\xFB\x01";

const std::string Plain = ReadmeDoorDir + "/vistorin " + ReadmeDoorDir + "/node%N.cfg";

const Recipe Recipes[] = {
    {"PtyDoorSys", Plain, "3\n/bbs/node3\nDOOR.SYS\n", {{"DOOR.SYS", DoorSysWith("COM1:", "\r\n")}},
     CallerLine::BoardPty, "", "\r"},
    // A board that writes the port without its colon, with LF line ends.
    {"PtyDoorSysComWithoutColon", Plain, "3\n/bbs/node3\nDOOR.SYS\n", {{"DOOR.SYS", DoorSysWith("COM1", "\n")}},
     CallerLine::BoardPty, "", "\r"},
    {"InheritedSocket", "env FOSSIL_COM1=telnet:%H " + Plain, "3\n/bbs/node3\nDOOR.SYS\n",
     {{"DOOR.SYS", DoorSysWith("COM1:", "\r\n")}}, CallerLine::Socket, TelnetReplies, std::string("\r\0", 2)},
    // The socket's number on DOOR32.SYS line 2, in the lower-case name
    // boards on Linux give it; no FOSSIL_COM1.
    {"Door32Socket", Plain, "3\n/bbs/node3\nDOOR32.SYS\n", {{"door32.sys", Door32("2", "3")}}, CallerLine::Socket,
     TelnetReplies, std::string("\r\0", 2)},
    {"Door32OnAPty", Plain, "3\n/bbs/node3\nDOOR32.SYS\n", {{"door32.sys", Door32("2", "-1")}},
     CallerLine::BoardPty, "", "\r"},
    // A board that listens for its door, and writes 256 minutes whatever the caller has.
    {"SocketMode", "env FOSSIL_COM1=tcp:127.0.0.1:%P " + Plain, "3\n/bbs/node3\nDOOR.SYS\n",
     {{"DOOR.SYS", DoorSysWith("COM1:", "\r\n", 256)}}, CallerLine::Accept, "", "\r"},
    // Node 3's DORINFO3.DEF beside another node's dorinfo1.def, whose caller
    // has a minute left: read, it would end the door at once.
    {"DorinfoOfTheNode", Plain, "3\n/bbs/node3\nDORINFO3.DEF\n",
     {{"DORINFO3.DEF", Dorinfo("NODE THREE", "60")}, {"dorinfo1.def", Dorinfo("OTHER NODE", "1")}},
     CallerLine::BoardPty, "", "\r", "NODE THREE"},
};

std::string Readme() {
  std::ifstream In(std::string(SOURCE_DIR) + "/README.md", std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

/// Text as the README shows it: an indented code block.
std::string Indented(const std::string& Text) {
  std::string Out;
  std::istringstream In(Text);
  for (std::string Line; std::getline(In, Line);) Out += "    " + Line + "\n";
  return Out;
}

std::string Replace(std::string S, const std::string& From, const std::string& To) {
  for (std::size_t At = S.find(From); At != std::string::npos; At = S.find(From, At + To.size()))
    S.replace(At, From.size(), To);
  return S;
}

std::vector<std::string> Words(const std::string& S) {
  std::vector<std::string> Out;
  std::istringstream In(S);
  for (std::string W; In >> W;) Out.push_back(W);
  return Out;
}

using Listener = testnet::LoopbackListener;

/// The door directory and node 3's drop directory of a board, from a recipe.
struct BoardFromRecipe {
  explicit BoardFromRecipe(const Recipe& R) {
    Root.Write("doors/vistorin/!VIST10.ASC", "TITLE\r\n");
    Root.Write("doors/vistorin/menu.ans", "MENU\r\n");
    Root.Write("doors/vistorin/1.ans", "ONE\r\n");
    std::filesystem::create_symlink(BuildPath("vistorin"), DoorDir() / "vistorin");
    Root.Write("doors/vistorin/node3.cfg", Local(R.Config));
    for (const auto& [Name, Bytes] : R.Drop) Root.Write("node3/" + Name, Bytes);
  }
  std::filesystem::path DoorDir() const { return Root.Path() / "doors/vistorin"; }
  std::filesystem::path NodeDir() const { return Root.Path() / "node3"; }
  /// The README's paths moved into the scratch directory.
  std::string Local(const std::string& S) const {
    return Replace(Replace(S, ReadmeDoorDir, DoorDir().string()), ReadmeNodeDir, (Root.Path() / "node").string());
  }
  std::set<std::string> NodeFiles() const {
    std::set<std::string> Names;
    for (const auto& E : std::filesystem::directory_iterator(NodeDir())) Names.insert(E.path().filename().string());
    return Names;
  }
  DoorOptions Options(const Recipe& R, int ListenPort) const {
    std::string Command = Replace(Replace(Replace(R.Command, "%N", "3"), "%H", "3"), "%P", std::to_string(ListenPort));
    std::vector<std::string> W = Words(Local(Command));
    DoorOptions O;
    O.Program = W.front() == "env" ? "/usr/bin/env" : W.front();
    O.Args.assign(W.begin() + 1, W.end());
    O.Cwd = DoorDir();
    O.Line = R.Line;
    return O;
  }
  Board Root;
};

void PrintTo(const Recipe& R, std::ostream* Os) { *Os << R.Name; }

class BoardsTest : public ::testing::TestWithParam<Recipe> {};

TEST_P(BoardsTest, TheReadmeGivesTheRecipe) {
  const Recipe& R = GetParam();
  const std::string Text = Readme();
  EXPECT_NE(std::string::npos, Text.find(Indented(R.Command))) << R.Command;
  EXPECT_NE(std::string::npos, Text.find(Indented(R.Config))) << R.Config;
}

TEST_P(BoardsTest, WholeDialogueToAnEmptyAnswer) {
  const Recipe& R = GetParam();
  BoardFromRecipe Board(R);
  Listener Listening;
  DoorOptions O = Board.Options(R, Listening.Port);
  O.ListenFd = Listening.Fd;
  DoorProcess Door(O);

  ASSERT_TRUE(Door.ReadUntil("[Y/N] ? ")) << Visible(Door.Received);
  Door.Type(R.Prelude + "y" + R.Enter);
  ASSERT_TRUE(Door.ReadUntil("to continue..")) << Visible(Door.Received);
  Door.Type("x");
  ASSERT_TRUE(Door.ReadUntil("to quit ? ")) << Visible(Door.Received);
  Door.Type("1" + R.Enter);
  ASSERT_TRUE(Door.ReadUntil("ONE\r\n")) << Visible(Door.Received);
  Door.Type("x");
  ASSERT_TRUE(Door.ReadUntil(MenuAfterWhite())) << Visible(Door.Received);
  Door.Type(R.Enter);
  EXPECT_EQ(Door.Wait(), 0) << Door.LocalOut;

  // The telnet replies never reached the door as keys: the answer echoed
  // is the "y" alone.
  EXPECT_BYTES(ToPicturePromptBytes() + "1\r\n" + Clear + White + "ONE\r\n" + MenuAfterWhite() + "\r\n" +
                   FarewellZero(R.BoardName),
               Door.Received);
  // Nothing logged: a normal ending. A DOOR32.SYS leaves the DOOR.SYS made from it.
  EXPECT_FALSE(std::filesystem::exists(Board.DoorDir() / "PROG_ERR.LOG"));
  std::set<std::string> Want;
  for (const auto& F : R.Drop) Want.insert(F.first);
  if (Want.count("door32.sys")) Want.insert("DOOR.SYS");
  EXPECT_EQ(Board.NodeFiles(), Want);
}

INSTANTIATE_TEST_SUITE_P(Boards, BoardsTest, ::testing::ValuesIn(Recipes),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(BoardsFailureTest, ADoor32HandleThatIsNotOpenIsNoFossil) {
  Recipe R = *std::find_if(std::begin(Recipes), std::end(Recipes),
                           [](const Recipe& Each) { return std::string(Each.Name) == "Door32Socket"; });
  R.Drop = {{"door32.sys", Door32("2", "9")}};
  BoardFromRecipe Board(R);
  DoorOptions O = Board.Options(R, 0);
  DoorProcess Door(O);
  EXPECT_EQ(Door.Wait(), 0);
  EXPECT_BYTES("", Door.Received);
  EXPECT_NE(std::string::npos,
            Door.LocalOut.find("COM1 (DOOR32.SYS line 2: telnet socket 9): descriptor 9 is not open\n"))
      << Door.LocalOut;
  auto Lines = LogLines(Board.Root.Read("doors/vistorin/PROG_ERR.LOG"));
  ASSERT_EQ(Lines.size(), 5u);
  EXPECT_TRUE(IsTerminationEntry(Lines, 0, NodeLine, "Fossil not detected"));
  EXPECT_EQ(Lines[4], "COM1 (DOOR32.SYS line 2: telnet socket 9): descriptor 9 is not open");
}

// The board names descriptor 3 but hands nothing over (close-on-exec left
// on its socket). The door's own descriptors (its wake-up pipe, its watch
// socket) then take the lowest numbers, 3 among them: none is the caller's.
TEST(BoardsFailureTest, AHandleTheBoardDidNotHandOverIsNotTheDoorsOwnDescriptor) {
  Recipe R = *std::find_if(std::begin(Recipes), std::end(Recipes),
                           [](const Recipe& Each) { return std::string(Each.Name) == "Door32Socket"; });
  R.Drop = {{"door32.sys", Door32("2", "3")}};
  BoardFromRecipe Board(R);
  testdirs::ScratchDir Run("vistorin-xdg");
  std::filesystem::permissions(Run.Path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  DoorOptions O = Board.Options(R, 0);
  O.CallerOnSocket = false;
  O.Env["VISTORIN_WATCH"] = "on";
  O.Env["XDG_RUNTIME_DIR"] = Run.Path().string();
  DoorProcess Door(O);
  EXPECT_EQ(Door.Wait(), 0);
  EXPECT_NE(std::string::npos,
            Door.LocalOut.find("COM1 (DOOR32.SYS line 2: telnet socket 3): descriptor 3 is not open\n"))
      << Door.LocalOut;
}

}  // namespace
