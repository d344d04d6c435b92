// The door started the way each board of today starts it, with the settings
// README.md gives its sysop ("Setting it up on today's boards"): each
// recipe's settings, configuration file and script are found there word for
// word, and then run as that board runs its doors (through execvp, sh -c or
// bash -c, from the directory it sets, with the caller on a pty, a socket
// of telnet or of raw bytes handed over as the board hands it, or a TCP
// connection to a board listening for the door), the board's placeholders
// filled in and its paths moved into a scratch directory. The drop files
// are as the board's own drop-file code writes them (tests/data/dropfiles/
// SOURCES.md, "Boards of today").
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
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

std::string Lines(const std::vector<std::string>& L, const char* End) {
  std::string S;
  for (const auto& Line : L) S += Line + End;
  return S;
}

/// DOOR.SYS as DoorBoard writes it, with line 1, the minutes and the line ends changed.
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

/// DOOR32.SYS: comm type, handle, the board's line 4, the time left (minutes,
/// or seconds for WWIV), the caller John Doe with ANSI, node 3.
std::string Door32(const std::string& Type, const std::string& Handle, const std::string& Line4,
                   const std::string& Left, const char* End) {
  return Lines({Type, Handle, "38400", Line4, "12", "John Doe", "JD", "100", Left, "1", "3"}, End);
}

const std::string SbbsLine4 = "Synchronet BBS for Linux  Version 3.22a";

/// How the board runs the door's command.
enum class Launch {
  Words,   ///< split at spaces and executed (Synchronet without a shell)
  Argv,    ///< the program and its arguments as given (ENiGMA½'s cmd and args)
  Sh,      ///< /bin/sh -c (Mystic, Maximus)
  Bash,    ///< /bin/bash -c (WWIV)
  Script,  ///< the script, then the node and the socket (Magicka)
};

struct Recipe {
  const char* Name;
  /// Blocks README.md holds word for word (settings, node3.cfg, scripts).
  std::vector<std::string> Readme;
  Launch How;
  /// The command as the board is told it (README paths, the board's own
  /// placeholders); for Argv and Script, the program (or script) and its
  /// arguments, one per entry.
  std::vector<std::string> Command;
  /// The board's placeholders and what they stand for on node 3.
  std::vector<std::pair<std::string, std::string>> Fill;
  const char* Cwd;         ///< the directory the board starts the door in (a README path)
  const char* NodeDir;     ///< where the board writes node 3's drop files (a README path)
  const char* ConfigName;  ///< the configuration file in the door's directory
  std::string Config;      ///< its text as the README gives it
  std::vector<std::pair<std::string, std::string>> Drop;  ///< files the board leaves in NodeDir
  CallerLine Line;
  bool StderrOnLine = false;  ///< a pty on all three standard streams
  int SocketFd = -1;          ///< the caller's socket's descriptor (Socket)
  int ExtraSocketFd = -1;     ///< the board's own copy of a connection it relays
  bool Telnet = false;        ///< the socket speaks telnet (the door escapes 0xFF)
  /// Scripts the sysop writes from the README (path, text) and makes executable.
  std::vector<std::pair<std::string, std::string>> Scripts = {};
  const char* BoardName = "BBS";  ///< the farewell names it
};

const std::string Iac = "\xFF";
// The client's answers to the board's WILL ECHO and WILL SGA, and one of
// its own offers, arriving after the door started.
const std::string TelnetReplies = Iac + "\xFD\x01" + Iac + "\xFD\x03" + Iac + "\xFB\x01";

const char DoorDir[] = "/bbs/doors/vistorin";
const std::string DoorPath = "/bbs/doors/vistorin/vistorin";
// How the README puts the installed door where every recipe starts it.
const std::string InstalledDoor = "/usr/bin/vistorin";
const std::string LinkTheDoor = "ln -s " + InstalledDoor + " " + DoorPath;

std::string Cfg(const std::string& Dir, const std::string& Drop) { return "3\n" + Dir + "\n" + Drop + "\n"; }

// ---------------------------------------------------------------- Synchronet

std::string SbbsSettings(const std::string& Command, const std::string& Io, const std::string& DropType) {
  return "Start-up Directory         /bbs/doors/vistorin\n"
         "Command Line               " + Command + "\n"
         "Native Executable          Yes\n"
         "I/O Method                 " + Io + "\n"
         "BBS Drop File Type         " + DropType + "\n"
         "Place Drop File In         Node Directory\n";
}
const std::string SbbsPlain = DoorPath + " /bbs/doors/vistorin/node%#.cfg";
const std::string SbbsFd = "env FOSSIL_COM1=fd:%H " + SbbsPlain;
const std::string SbbsDoorSysCfg = Cfg("/bbs/sbbs/node3", "DOOR.SYS");
const std::string SbbsDoor32Cfg = Cfg("/bbs/sbbs/node3", "DOOR32.SYS");
const std::vector<std::pair<std::string, std::string>> SbbsFill = {{"%#", "3"}, {"%H", "5"}};

// ---------------------------------------------------------------- ENiGMA½

std::string EnigmaEntry(const std::string& Cmd, const std::vector<std::string>& Args, const std::string& Io) {
  std::string A;
  for (const auto& Arg : Args) A += (A.empty() ? "" : ", ") + ("\"" + Arg + "\"");
  return "doorVistorin: {\n"
         "    desc: Vistorin pictures\n"
         "    module: abracadabra\n"
         "    config: {\n"
         "        name: Vistorin\n"
         "        dropFileType: DOOR\n"
         "        cmd: " + Cmd + "\n"
         "        args: [ " + A + " ]\n"
         "        cwd: /bbs/doors/vistorin\n"
         "        io: " + Io + "\n"
         "    }\n"
         "}\n";
}
const std::vector<std::string> EnigmaStdio = {DoorPath, "/bbs/doors/vistorin/node{node}.cfg"};
const std::vector<std::string> EnigmaSocket = {"/usr/bin/env", "FOSSIL_COM1=tcp:127.0.0.1:{srvPort}", DoorPath,
                                               "/bbs/doors/vistorin/node{node}.cfg"};
const std::string EnigmaDir = "/bbs/enigma-bbs/drop/node3";

// ---------------------------------------------------------------- the others

const std::string MysticData = "cd /bbs/doors/vistorin && exec ./vistorin node%3.cfg";
const std::string MaximusArgs = "cd /bbs/doors/vistorin && exec ./vistorin node%k.cfg";
const std::string WwivSocket = "cd /bbs/doors/vistorin && exec env FOSSIL_COM1=telnet:%H ./vistorin node%N.cfg";
const std::string WwivStdio = "cd /bbs/doors/vistorin && exec ./vistorin node%N.cfg";
const std::string WwivDir = "/bbs/wwiv/e/3/temp";
const std::string MagickaDir = "/bbs/magicka/node3";
const std::string MagickaDoorScript =
    "#!/bin/sh\n"
    "# Magicka passes the node number and the caller's socket.\n"
    "cd /bbs/doors/vistorin || exit 1\n"
    "exec ./vistorin \"node$1.cfg\"\n";
const std::string MagickaStdioScript =
    "#!/bin/sh\n"
    "# Magicka relays the caller through a pty; its socket is not the door's.\n"
    "cd /bbs/doors/vistorin || exit 1\n"
    "exec env FOSSIL_COM1=stdio ./vistorin \"node$1.cfg\"\n";

// ---------------------------------------------------------------- other boards

const std::string Plain = DoorPath + " /bbs/doors/vistorin/node%N.cfg";
const std::string PlainTelnet = "env FOSSIL_COM1=telnet:%H " + Plain;
const std::string PlainTcp = "env FOSSIL_COM1=tcp:127.0.0.1:%P " + Plain;
const std::vector<std::pair<std::string, std::string>> PlainFill = {{"%N", "3"}, {"%H", "5"}, {"%P", "PORT"}};

std::string Dorinfo(const std::string& Board, const std::string& Minutes) {
  return Lines({Board, "Sam", "Sysop", "COM1", "38400 BAUD,N,8,1", "0", "JOHN", "DOE", "Springfield", "1", "100",
                Minutes},
               "\r\n");
}

const Recipe Recipes[] = {
    {"SynchronetStandardDoorSys",
     {SbbsSettings(SbbsPlain, "Standard", "DOOR.SYS (31 lines)"), SbbsDoorSysCfg},
     Launch::Words, {SbbsPlain}, SbbsFill, DoorDir, "/bbs/sbbs/node3", "node3.cfg", SbbsDoorSysCfg,
     {{"DOOR.SYS", DoorSysWith("COM1:", "\n")}}, CallerLine::BoardPty},
    {"SynchronetStandardDoor32",
     {SbbsDoor32Cfg}, Launch::Words, {SbbsPlain}, SbbsFill, DoorDir, "/bbs/sbbs/node3", "node3.cfg", SbbsDoor32Cfg,
     {{"DOOR32.SYS", Door32("0", "-1", SbbsLine4, "60", "\n")}}, CallerLine::BoardPty},
    // Synchronet's pass-through socket: raw bytes, the board does the telnet.
    {"SynchronetSocketFd",
     {SbbsSettings(SbbsFd, "Socket", "DOOR.SYS (31 lines)")},
     Launch::Words, {SbbsFd}, SbbsFill, DoorDir, "/bbs/sbbs/node3", "node3.cfg", SbbsDoorSysCfg,
     {{"DOOR.SYS", DoorSysWith("COM1:", "\n")}}, CallerLine::Socket, false, 5},
    {"SynchronetSocketDoor32",
     {SbbsSettings(SbbsPlain, "Socket", "DOOR32.SYS")},
     Launch::Words, {SbbsPlain}, SbbsFill, DoorDir, "/bbs/sbbs/node3", "node3.cfg", SbbsDoor32Cfg,
     {{"door32.sys", Door32("2", "5", SbbsLine4, "60", "\n")}}, CallerLine::Socket, false, 5},
    // ENiGMA½ runs the door on a pty, standard error included.
    {"EnigmaStdioDoorSys",
     {EnigmaEntry(EnigmaStdio[0], {EnigmaStdio[1]}, "stdio"), Cfg(EnigmaDir, "DOOR.SYS")},
     Launch::Argv, EnigmaStdio, {{"{node}", "3"}}, DoorDir, EnigmaDir.c_str(), "node3.cfg", Cfg(EnigmaDir, "DOOR.SYS"),
     {{"DOOR.SYS", DoorSysWith("COM1:", "\r\n", 256)}}, CallerLine::BoardPty, true},
    {"EnigmaStdioDoor32",
     {Cfg(EnigmaDir, "DOOR32.SYS")},
     Launch::Argv, EnigmaStdio, {{"{node}", "3"}}, DoorDir, EnigmaDir.c_str(), "node3.cfg",
     Cfg(EnigmaDir, "DOOR32.SYS"), {{"door32.sys", Door32("2", "-1", "Another Fine ENiGMA\xAB BBS", "546", "\r\n")}},
     CallerLine::BoardPty, true},
    {"EnigmaSocket",
     {EnigmaEntry(EnigmaSocket[0], {EnigmaSocket.begin() + 1, EnigmaSocket.end()}, "socket")},
     Launch::Argv, EnigmaSocket, {{"{node}", "3"}, {"{srvPort}", "PORT"}}, DoorDir, EnigmaDir.c_str(), "node3.cfg",
     Cfg(EnigmaDir, "DOOR.SYS"), {{"DOOR.SYS", DoorSysWith("COM1:", "\r\n", 256)}}, CallerLine::Accept},
    // Mystic for Linux: its own pty, through sh; door32.sys with handle 0.
    {"Mystic",
     {"Command      D3\nData         " + MysticData + "\n", Cfg("/bbs/mystic/temp3", "DOOR32.SYS")},
     Launch::Sh, {MysticData}, {{"%3", "3"}}, "/bbs/mystic", "/bbs/mystic/temp3", "node3.cfg",
     Cfg("/bbs/mystic/temp3", "DOOR32.SYS"), {{"door32.sys", Door32("2", "0", "Mystic 1.10", "60", "\n")}},
     CallerLine::BoardPty, true},
    // Maximus: the caller's telnet socket kept open, the command through sh.
    {"Maximus",
     {"[[option]]\ncommand = \"xtern_door32\"\narguments = \"" + MaximusArgs +
          "\"\ndescription = \"Vistorin pictures\"\nkey = \"V\"\n",
      Cfg("/bbs/maximus/run/tmp/node03", "DOOR32.SYS")},
     Launch::Sh, {MaximusArgs}, {{"%k", "3"}}, "/bbs/maximus", "/bbs/maximus/run/tmp/node03", "node3.cfg",
     Cfg("/bbs/maximus/run/tmp/node03", "DOOR32.SYS"),
     {{"door32.sys", Door32("2", "5", "Maximus 3.03", "60", "\n")}}, CallerLine::Socket, false, 5, -1, true},
    // WWIV: comm type 0 with its telnet socket, seconds on line 9.
    {"WwivSocket",
     {"B) Filename     : " + WwivSocket + "\nE) Exec Mode    : DOOR32 (Socket)\n", Cfg(WwivDir, "DOOR32.SYS")},
     Launch::Bash, {WwivSocket}, {{"%N", "3"}, {"%H", "5"}}, "/bbs/wwiv", WwivDir.c_str(), "node3.cfg",
     Cfg(WwivDir, "DOOR32.SYS"), {{"door32.sys", Door32("0", "5", "WWIV 5.9.0", "3600", "\n")}}, CallerLine::Socket,
     false, 5, -1, true},
    // WWIV's STDIO mode relays a pty and leaves its socket open to the door.
    {"WwivStdio",
     {"B) Filename     : " + WwivStdio + "\nE) Exec Mode    : STDIO\n", Cfg(WwivDir, "DOOR.SYS")},
     Launch::Bash, {WwivStdio}, {{"%N", "3"}}, "/bbs/wwiv", WwivDir.c_str(), "node3.cfg", Cfg(WwivDir, "DOOR.SYS"),
     {{"door.sys", DoorSysWith("COM1", "\n")}, {"door32.sys", Door32("0", "5", "WWIV 5.9.0", "3600", "\n")}},
     CallerLine::BoardPty, true, -1, 5},
    // Magicka: a script in front of the door for its two arguments.
    {"MagickaSocket",
     {"[Vistorin]\ncommand = /bbs/doors/vistorin/magicka-door.sh\nstdio = false\n", MagickaDoorScript,
      Cfg(MagickaDir, "DOOR32.SYS")},
     Launch::Script, {"/bbs/doors/vistorin/magicka-door.sh", "3", "5"}, {}, "/bbs/magicka", MagickaDir.c_str(),
     "node3.cfg", Cfg(MagickaDir, "DOOR32.SYS"),
     {{"door32.sys", Door32("2", "5", "Magicka 0.14", "60", "\r\n")},
      {"dorinfo1.def", Lines({"BOARD", "Sam", "Sysop", "COM1", "38400 BAUD,N,8,1", "0", "JOHN", "DOE",
                              "Springfield", "1", "100", "60", "-1"}, "\r\n")}},
     CallerLine::Socket, false, 5, -1, true, {{"/bbs/doors/vistorin/magicka-door.sh", MagickaDoorScript}}},
    // Any other board: on a pty with DOOR.SYS (the port with or without its
    // colon) or DOOR32.SYS, its telnet socket named on the command line or
    // in DOOR32.SYS, a board listening for its door (and writing 256
    // minutes whatever the caller has), and node 3's DORINFO3.DEF beside
    // another node's dorinfo1.def, whose caller has a minute left: read,
    // it would end the door at once.
    {"OtherPtyDoorSys", {Plain}, Launch::Words, {Plain}, PlainFill, DoorDir, "/bbs/node3", "node3.cfg",
     Cfg("/bbs/node3", "DOOR.SYS"), {{"DOOR.SYS", DoorSysWith("COM1:", "\r\n")}}, CallerLine::BoardPty},
    {"OtherPtyDoorSysComWithoutColon", {Plain}, Launch::Words, {Plain}, PlainFill, DoorDir, "/bbs/node3",
     "node3.cfg", Cfg("/bbs/node3", "DOOR.SYS"), {{"DOOR.SYS", DoorSysWith("COM1", "\n")}}, CallerLine::BoardPty},
    {"OtherPtyDoor32", {Plain}, Launch::Words, {Plain}, PlainFill, DoorDir, "/bbs/node3", "node3.cfg",
     Cfg("/bbs/node3", "DOOR32.SYS"), {{"door32.sys", Door32("2", "-1", "Board 1.0", "60", "\r\n")}},
     CallerLine::BoardPty},
    {"OtherInheritedSocket", {PlainTelnet}, Launch::Words, {PlainTelnet}, PlainFill, DoorDir, "/bbs/node3",
     "node3.cfg", Cfg("/bbs/node3", "DOOR.SYS"), {{"DOOR.SYS", DoorSysWith("COM1:", "\r\n")}}, CallerLine::Socket,
     false, 5, -1, true},
    {"OtherDoor32Socket", {Plain}, Launch::Words, {Plain}, PlainFill, DoorDir, "/bbs/node3", "node3.cfg",
     Cfg("/bbs/node3", "DOOR32.SYS"), {{"door32.sys", Door32("2", "5", "Board 1.0", "60", "\r\n")}},
     CallerLine::Socket, false, 5, -1, true},
    {"OtherSocketMode", {PlainTcp}, Launch::Words, {PlainTcp}, PlainFill, DoorDir, "/bbs/node3", "node3.cfg",
     Cfg("/bbs/node3", "DOOR.SYS"), {{"DOOR.SYS", DoorSysWith("COM1:", "\r\n", 256)}}, CallerLine::Accept},
    {"OtherDorinfoOfTheNode", {Plain}, Launch::Words, {Plain}, PlainFill, DoorDir, "/bbs/node3", "node3.cfg",
     Cfg("/bbs/node3", "DORINFO3.DEF"),
     {{"DORINFO3.DEF", Dorinfo("NODE THREE", "60")}, {"dorinfo1.def", Dorinfo("OTHER NODE", "1")}},
     CallerLine::BoardPty, false, -1, -1, false, {}, "NODE THREE"},
    {"MagickaStdio",
     {"[Vistorin]\ncommand = /bbs/doors/vistorin/magicka-stdio.sh\nstdio = true\n", MagickaStdioScript},
     Launch::Script, {"/bbs/doors/vistorin/magicka-stdio.sh", "3", "5"}, {}, "/bbs/magicka", MagickaDir.c_str(),
     "node3.cfg", Cfg(MagickaDir, "DOOR32.SYS"), {{"door32.sys", Door32("2", "5", "Magicka 0.14", "60", "\r\n")}},
     CallerLine::BoardPty, false, -1, 5, false, {{"/bbs/doors/vistorin/magicka-stdio.sh", MagickaStdioScript}}},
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

/// The door's directory, the board's and node 3's drop directory, from a recipe.
struct BoardFromRecipe {
  explicit BoardFromRecipe(const Recipe& R) {
    Root.Write(Here("/bbs/doors/vistorin/!VIST10.ASC"), "TITLE\r\n");
    Root.Write(Here("/bbs/doors/vistorin/menu.ans"), "MENU\r\n");
    // A 0xFF in the picture: once on a line of raw bytes, twice on telnet.
    Root.Write(Here("/bbs/doors/vistorin/1.ans"), "ONE \xFF\r\n");
    // The README's link, to the door under test in place of the installed one.
    const std::string Link = Replace(Local(LinkTheDoor), InstalledDoor, BuildPath("vistorin"));
    EXPECT_EQ(std::system(Link.c_str()), 0) << Link;
    Root.Write(Here(std::string(DoorDir) + "/" + R.ConfigName), Local(R.Config));
    std::filesystem::create_directories(Root.Path() / Here(R.Cwd));
    for (const auto& [Name, Bytes] : R.Drop) Root.Write(Here(std::string(R.NodeDir) + "/" + Name), Bytes);
    for (const auto& [Path, Text] : R.Scripts) {
      Root.Write(Here(Path), Local(Text));
      std::filesystem::permissions(Root.Path() / Here(Path), std::filesystem::perms::owner_all);
    }
    NodeDir = Root.Path() / Here(R.NodeDir);
  }
  /// A README path as a path below the scratch directory.
  static std::string Here(const std::string& ReadmePath) { return ReadmePath.substr(1); }
  /// The README's paths moved into the scratch directory.
  std::string Local(const std::string& S) const { return Replace(S, "/bbs/", (Root.Path() / "bbs").string() + "/"); }
  std::set<std::string> NodeFiles() const {
    std::set<std::string> Names;
    for (const auto& E : std::filesystem::directory_iterator(NodeDir)) Names.insert(E.path().filename().string());
    return Names;
  }
  DoorOptions Options(const Recipe& R, int ListenPort) const {
    auto Fill = [&](std::string S) {
      for (const auto& [From, To] : R.Fill) S = Replace(S, From, To == "PORT" ? std::to_string(ListenPort) : To);
      return Local(S);
    };
    DoorOptions O;
    switch (R.How) {
      case Launch::Words: {
        std::vector<std::string> W = Words(Fill(R.Command[0]));
        O.Program = W.front() == "env" ? "/usr/bin/env" : W.front();
        O.Args.assign(W.begin() + 1, W.end());
        break;
      }
      case Launch::Argv:
      case Launch::Script:
        O.Program = Fill(R.Command[0]);
        for (std::size_t I = 1; I < R.Command.size(); ++I) O.Args.push_back(Fill(R.Command[I]));
        break;
      case Launch::Sh:
      case Launch::Bash:
        O.Program = R.How == Launch::Sh ? "/bin/sh" : "/bin/bash";
        O.Args = {"-c", Fill(R.Command[0])};
        break;
    }
    O.Cwd = Root.Path() / Here(R.Cwd);
    O.Line = R.Line;
    O.StderrOnLine = R.StderrOnLine;
    if (R.SocketFd >= 0) O.SocketFd = R.SocketFd;
    O.ExtraSocketFd = R.ExtraSocketFd;
    return O;
  }
  Board Root;
  std::filesystem::path NodeDir;
};

void PrintTo(const Recipe& R, std::ostream* Os) { *Os << R.Name; }

class BoardsTest : public ::testing::TestWithParam<Recipe> {};

TEST_P(BoardsTest, TheReadmeGivesTheRecipe) {
  const Recipe& R = GetParam();
  const std::string Text = Readme();
  // The door itself is in the door directory, as every recipe starts it.
  EXPECT_NE(std::string::npos, Text.find(Indented(LinkTheDoor))) << LinkTheDoor;
  for (const std::string& Block : R.Readme) EXPECT_NE(std::string::npos, Text.find(Indented(Block))) << Block;
  EXPECT_NE(std::string::npos, Text.find(Indented(R.Config))) << R.Config;
  for (const std::string& Part : R.Command) {
    if (Part.find('/') == std::string::npos) continue;
    EXPECT_NE(std::string::npos, Text.find(Part)) << Part;
  }
}

TEST_P(BoardsTest, WholeDialogueToAnEmptyAnswer) {
  const Recipe& R = GetParam();
  BoardFromRecipe Board(R);
  Listener Listening;
  DoorOptions O = Board.Options(R, Listening.Port);
  O.ListenFd = Listening.Fd;
  DoorProcess Door(O);
  const std::string Enter = R.Telnet ? std::string("\r\0", 2) : "\r";
  const std::string Ff = R.Telnet ? "\xFF\xFF" : "\xFF";

  ASSERT_TRUE(Door.ReadUntil("[Y/N] ? ")) << Visible(Door.Received) << Door.LocalOut;
  Door.Type((R.Telnet ? TelnetReplies : "") + "y" + Enter);
  ASSERT_TRUE(Door.ReadUntil("to continue..")) << Visible(Door.Received);
  Door.Type("x");
  ASSERT_TRUE(Door.ReadUntil("to quit ? ")) << Visible(Door.Received);
  Door.Type("1" + Enter);
  ASSERT_TRUE(Door.ReadUntil("ONE " + Ff + "\r\n")) << Visible(Door.Received);
  Door.Type("x");
  ASSERT_TRUE(Door.ReadUntil(MenuAfterWhite())) << Visible(Door.Received);
  Door.Type(Enter);
  EXPECT_EQ(Door.Wait(), 0) << Door.LocalOut;

  // An ANSI caller's screen is cleared with ESC[2J ESC[H; a 0xFF of the
  // picture arrives once on a line of raw bytes (a pty, Synchronet's
  // pass-through socket, a TCP connection), doubled on telnet; the telnet
  // replies never reached the door as keys (the answer echoed is "y").
  EXPECT_BYTES(ToPicturePromptBytes() + "1\r\n" + Clear + White + "ONE " + Ff + "\r\n" + MenuAfterWhite() + "\r\n" +
                   FarewellZero(R.BoardName),
               Door.Received);
  // Nothing logged: a normal ending; the drop directory as the board left
  // it (a DOOR32.SYS is read in memory); nothing on the board's own socket.
  EXPECT_FALSE(std::filesystem::exists(Board.Root.Path() / "bbs/doors/vistorin/PROG_ERR.LOG"));
  std::set<std::string> Want;
  for (const auto& F : R.Drop) Want.insert(F.first);
  EXPECT_EQ(Board.NodeFiles(), Want);
  EXPECT_BYTES("", Door.ExtraReceived());
}

INSTANTIATE_TEST_SUITE_P(Boards, BoardsTest, ::testing::ValuesIn(Recipes),
                         [](const auto& Info) { return std::string(Info.param.Name); });

const Recipe& Named(const std::string& Name) {
  return *std::find_if(std::begin(Recipes), std::end(Recipes), [&](const Recipe& R) { return R.Name == Name; });
}

TEST(BoardsDoor32Test, CommTypeZeroOnAPtyIsACallerNotTheSysop) {
  // Synchronet's DOOR32.SYS for a door on a pty: comm type 0, handle -1.
  // The caller gets the dialogue and no status line or sysop's screen, and
  // F9 typed by the caller is the caller's keys, not the sysop's forced exit.
  const Recipe& R = Named("SynchronetStandardDoor32");
  BoardFromRecipe Board(R);
  DoorProcess Door(Board.Options(R, 0));
  ToPicturePrompt(Door);
  const std::size_t Before = Door.Received.size();
  Door.Type("\x1b[20~");  // F9 on an xterm
  ASSERT_TRUE(Door.ReadUntil("\a\a")) << Visible(Door.Received);
  Door.Type("\b\b\b\r");
  EXPECT_EQ(Door.Wait(), 0) << Door.LocalOut;
  // ESC, "[" and "2" fill the three places of the answer, the rest rings;
  // erased again, the empty answer ends the door.
  EXPECT_BYTES(ToPicturePromptBytes(), Door.Received.substr(0, Before));
  EXPECT_BYTES("\x1b[2\a\a\b \b\b \b\b \b\r\n" + FarewellZero(), Door.Received.substr(Before));
  EXPECT_EQ(Door.Received.find("Twit User"), std::string::npos);
}

TEST(BoardsDoor32Test, AStaleDoorSysBesideTheConvertedOne) {
  // SFDOORS.DAT converted into DOOR.SYS, beside another caller's door.sys
  // (and the DOOR.SYS of an earlier conversion), each with a minute left:
  // the door reads what it wrote, not the lower-case file of that name.
  DoorBoard B;
  B.Write("door.cfg", "3\n" + B.Dir().string() + "\nSFDOORS.DAT\n");
  std::vector<std::string> L(32, "");
  L[1] = "JOHN DOE", L[4] = "2400", L[5] = "1", L[6] = "60", L[9] = "TRUE", L[10] = "100";
  B.Write("SFDOORS.DAT", Lines(L, "\r\n"));
  const std::string Stale = DoorSysWith("COM1:", "\r\n", 1);
  B.Write("door.sys", Stale);
  B.Write("DOOR.SYS", Stale);
  DoorProcess Door(B.Options());
  ToPicturePrompt(Door);
  Door.Type("\r");
  EXPECT_EQ(Door.Wait(), 0) << Door.LocalOut;
  EXPECT_BYTES(ToPicturePromptBytes() + "\r\n" + FarewellZero(), Door.Received);
  EXPECT_EQ(B.Read("door.sys"), Stale) << "another caller's file is not touched";
  EXPECT_EQ(B.Files(), (std::set<std::string>{"!VIST10.ASC", "1.ans", "DOOR.SYS", "SFDOORS.DAT", "door.cfg",
                                              "door.sys", "menu.ans"}));
}

TEST(BoardsStderrTest, AnEndingBeforeTheDropFileOnAPtyThatIsAlsoStandardError) {
  // ENiGMA½ gives the door its pty on all three standard streams. Without a
  // drop file the door ends with 9 before it knows where the caller is:
  // the caller gets nothing of it, the debug log has what would have gone
  // to standard error.
  const Recipe& R = Named("EnigmaStdioDoorSys");
  BoardFromRecipe Board(R);
  std::filesystem::remove(Board.NodeDir / "DOOR.SYS");
  DoorOptions O = Board.Options(R, 0);
  O.Env["QZ_DEBUG"] = "ON";
  DoorProcess Door(O);
  Door.ReadToEnd();
  EXPECT_EQ(Door.Wait(), 9);
  EXPECT_BYTES("", Door.Received);
  std::ifstream In(Board.Root.Path() / "bbs/doors/vistorin/QZ_Debug.Log", std::ios::binary);
  std::ostringstream Log;
  Log << In.rdbuf();
  EXPECT_NE(Log.str().find("Not written to standard error, the caller's line: DOOR.SYS file not found."),
            std::string::npos)
      << Log.str();
  std::ifstream Err(Board.Root.Path() / "bbs/doors/vistorin/PROG_ERR.LOG");
  EXPECT_TRUE(Err.good()) << "the ending's entry is kept";
  // Without arguments (the usage) the same.
  O.Args.clear();
  DoorProcess Bare(O);
  Bare.ReadToEnd();
  EXPECT_EQ(Bare.Wait(), 10);
  EXPECT_BYTES("", Bare.Received);
}

TEST(BoardsStderrTest, ADebugLogThatCannotBeWrittenOnSuchAPtyKeepsItsEnding) {
  // The same pty, QZ_DEBUG=ON and a directory where QZ_Debug.Log goes: the
  // first line of the trace is run-time error 5. What would have gone to
  // standard error cannot go to the debug log either once the door has
  // ended: it is passed over, and the board still gets 5 (not a process
  // killed by SIGABRT).
  const Recipe& R = Named("EnigmaStdioDoorSys");
  BoardFromRecipe Board(R);
  std::filesystem::create_directory(Board.Root.Path() / "bbs/doors/vistorin/QZ_Debug.Log");
  DoorOptions O = Board.Options(R, 0);
  O.Env["QZ_DEBUG"] = "ON";
  DoorProcess Door(O);
  Door.ReadToEnd();
  EXPECT_EQ(Door.Wait(), 5) << Door.LocalOut;
  EXPECT_BYTES("", Door.Received);
  std::ifstream Err(Board.Root.Path() / "bbs/doors/vistorin/PROG_ERR.LOG");
  std::ostringstream Entry;
  Entry << Err.rdbuf();
  EXPECT_NE(Entry.str().find("Run-time error occurred"), std::string::npos) << Entry.str();
}

TEST(BoardsFailureTest, ADoor32HandleThatIsNotOpenIsNoFossil) {
  Recipe R = Named("MagickaSocket");
  R.Drop = {{"door32.sys", Door32("2", "9", "Magicka 0.14", "60", "\r\n")}};
  BoardFromRecipe Board(R);
  DoorOptions O = Board.Options(R, 0);
  DoorProcess Door(O);
  EXPECT_EQ(Door.Wait(), 0);
  EXPECT_BYTES("", Door.Received);
  EXPECT_NE(std::string::npos,
            Door.LocalOut.find("COM1 (DOOR32.SYS line 2: telnet socket 9): descriptor 9 is not open\n"))
      << Door.LocalOut;
}

// The board names descriptor 3 but hands nothing over (close-on-exec left
// on its socket). The door's own descriptors (its wake-up pipe, its watch
// socket) then take the lowest numbers, 3 among them: none is the caller's.
TEST(BoardsFailureTest, AHandleTheBoardDidNotHandOverIsNotTheDoorsOwnDescriptor) {
  Recipe R = Named("MagickaSocket");
  R.Drop = {{"door32.sys", Door32("2", "3", "Magicka 0.14", "60", "\r\n")}};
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
