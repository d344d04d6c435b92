// vistorin --check CONFIG run from the door's directory on small boards, a
// good one and one fault each: the lines it prints, its exit status, and a
// board left exactly as it was (names, contents and times of every file).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/DoorBoard.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

/// Every entry below Dir: its kind, its bytes (files) and its time.
std::map<std::string, std::string> Snapshot(const fs::path& Dir) {
  std::map<std::string, std::string> Out;
  for (const auto& E : fs::recursive_directory_iterator(Dir)) {
    std::string What = E.is_directory() ? "dir" : "file:";
    if (E.is_regular_file()) {
      std::ifstream In(E.path(), std::ios::binary);
      std::ostringstream S;
      S << In.rdbuf();
      What += S.str();
    }
    What += " @" + std::to_string(fs::last_write_time(E.path()).time_since_epoch().count());
    Out[fs::relative(E.path(), Dir).string()] = What;
  }
  return Out;
}

using e2e::ItemLine;

std::vector<std::string> Items(const std::string& Report) {
  std::vector<std::string> Out;
  std::istringstream In(Report);
  std::string Line;
  while (std::getline(In, Line)) Out.push_back(Line.substr(0, Line.find(": ")));
  return Out;
}

std::string Lines(const std::vector<std::string>& L) {
  std::string S;
  for (const auto& Line : L) S += Line + "\r\n";
  return S;
}

struct Case {
  const char* Name;
  std::function<void(DoorBoard&, DoorOptions&)> Set;
  int Status;
  /// Item, and a text its line must hold ("ok: " for a line that is ok).
  std::vector<std::pair<std::string, std::string>> Want;
};

TEST(CheckTest, ReportsEachItemAndChangesNoFile) {
  const std::string B = "BOARD";  // stands for the board's directory in the texts below
  const std::vector<Case> Cases = {
      {"good board", [](DoorBoard&, DoorOptions&) {}, 0,
       {{"configuration file", "ok: door.cfg, 3 lines read: node 3, drop-file directory \"BOARD\", drop file DOOR.SYS"},
        {"drop file",
         "ok: BOARD/DOOR.SYS, GAP/PCBoard layout: caller \"John Doe\", 60 minutes left, ANSI, node 3, COM1, remote"},
        {"caller's line", "ok: COM1 (FOSSIL_COM1=fd:3): descriptor 3, a connected socket"},
        {"title screen", "ok: BOARD/!VIST10.ASC"},
        {"menu", "ok: BOARD/menu.ans"},
        {"pictures", "ok: 1 found: 1 (.ans)"},
        {"error log", "ok: BOARD/PROG_ERR.LOG can be created (an entry for each abnormal ending)"},
        {"RA/QUICK", "ok: not set, not used with DOOR.SYS"},
        {"RASEM", "ok: not set"},
        {"result", "ok: the door would start and show its title"}}},
      {"missing drop file", [](DoorBoard& Bd, DoorOptions&) { Bd.Remove("DOOR.SYS"); }, 1,
       {{"drop file", "BOARD/door.sys not found: the door would end with 9 (DOOR.SYS not found); fix: line 2"},
        {"caller's line", "not checked"},
        {"title screen", "ok: "},
        {"result", "would not start and show its title (see drop file)"}}},
      // The configuration was read: it is the board's file that is missing.
      {"missing DOOR32.SYS",
       [](DoorBoard& Bd, DoorOptions&) { Bd.Write("door.cfg", "3\r\n" + Bd.Dir().string() + "\r\nDOOR32.SYS\r\n"); },
       1,
       {{"configuration file", "ok: door.cfg, 3 lines read"},
        {"conversion", "BOARD/DOOR32.SYS cannot be read (error 2, File not found): the door would end with run-time "
                       "error 2; fix: line 2 must be the directory the board writes DOOR32.SYS into"},
        {"drop file", "not read: the board's drop file cannot be read (see conversion); fix: see above"},
        {"result", "would not start and show its title (see conversion)"}}},
      {"DOOR.SYS in the RemoteAccess layout",
       [](DoorBoard& Bd, DoorOptions&) { Bd.Write("DOOR.SYS", Lines({"JANE ROE", "1", "2400", "45", "G"})); }, 0,
       {{"drop file",
         "ok: BOARD/DOOR.SYS, RemoteAccess layout (port line 2 is 1, which the door takes as COM2): caller \"Jane Roe\", 45 minutes left, ANSI, node 3, COM2, remote"},
        {"caller's line", "ok: COM2 (FOSSIL_COM2=stdio): standard input and output, which the board gives"}}},
      {"missing menu.ans", [](DoorBoard& Bd, DoorOptions&) { Bd.Remove("menu.ans"); }, 0,
       {{"menu",
         "BOARD/menu.ans cannot be opened (error 2, File not found): the caller would get \"Error :2 File Not "
         "Found...\" in place of the menu; fix: "},
        {"title screen", "ok: "},
        {"result", "ok: the door would start and show its title (1 item to look at above)"}}},
      {"missing title", [](DoorBoard& Bd, DoorOptions&) { Bd.Remove("!VIST10.ASC"); }, 1,
       {{"title screen", "BOARD/!VIST10.ASC cannot be opened (error 2, File not found)"},
        {"result", "(see title screen)"}}},
      {"FOSSIL_COM1=fd:9 not open", [](DoorBoard&, DoorOptions& O) { O.Env["FOSSIL_COM1"] = "fd:9"; }, 1,
       {{"caller's line",
         "COM1 (FOSSIL_COM1=fd:9): descriptor 9 is not open: the door would say \"WARNING!  Fossil not "
         "detected!\" and end with 0; fix: the board must start the door with the caller's connection open"},
        {"result", "(see caller's line)"}}},
      {"telnet: on something that is not a socket",
       [](DoorBoard&, DoorOptions& O) {
         // Descriptor 5 is /dev/null: open, but no socket.
         O.Env["FOSSIL_COM1"] = "telnet:5";
         O.Args = {"-c", "exec 5</dev/null; exec \"$0\" --check door.cfg", O.Program};
         O.Program = "/bin/sh";
       },
       1, {{"caller's line", "COM1 (FOSSIL_COM1=telnet:5): descriptor 5 is not a socket, as telnet needs: the door"}}},
      {"telnet: on a standard stream", [](DoorBoard&, DoorOptions& O) { O.Env["FOSSIL_COM1"] = "telnet:1"; }, 1,
       {{"caller's line", "COM1 (FOSSIL_COM1=telnet:1): \"telnet:1\" names a standard stream; \"stdio\" puts the "
                          "caller there: the door would say \"WARNING!  Fossil not detected!\" and end with 0; fix: "
                          "FOSSIL_COM1=stdio for a caller on standard input and output"}}},
      {"tcp: looked up, not connected", [](DoorBoard&, DoorOptions& O) { O.Env["FOSSIL_COM1"] = "tcp:127.0.0.1:9"; }, 0,
       {{"caller's line",
         "ok: COM1 (FOSSIL_COM1=tcp:127.0.0.1:9): TCP to 127.0.0.1:9 (not connected: the board waits for the door's "
         "one connection)"}}},
      {"CALLER_CHARSET of no known kind", [](DoorBoard&, DoorOptions& O) { O.Env["CALLER_CHARSET"] = "latin1"; }, 1,
       {{"caller's line", "COM1 (FOSSIL_COM1=fd:3): CALLER_CHARSET=\"latin1\" is not cp437, utf-8 or auto: the door"}}},
      {"CALLER_WRAP of no known kind", [](DoorBoard&, DoorOptions& O) { O.Env["CALLER_WRAP"] = "vt100"; }, 1,
       {{"caller's line", "COM1 (FOSSIL_COM1=fd:3): CALLER_WRAP=\"vt100\" is not bbs, xterm or auto: the door"}}},
      {"serial device missing", [](DoorBoard&, DoorOptions& O) { O.Env["FOSSIL_COM1"] = "/dev/ttyNONE"; }, 1,
       {{"caller's line", "COM1 (FOSSIL_COM1=/dev/ttyNONE): cannot open /dev/ttyNONE: No such file or directory"}}},
      {"PROG_ERR.LOG that is a directory",
       [](DoorBoard& Bd, DoorOptions&) { fs::create_directory(Bd.Dir() / "PROG_ERR.LOG"); }, 0,
       {{"error log",
         "BOARD/PROG_ERR.LOG is a directory: an entry for each abnormal ending would be lost (the door still runs); fix: "},
        {"result", "ok: the door would start"}}},
      {"PROG_ERR.LOG that is a pipe",
       [](DoorBoard& Bd, DoorOptions&) {
         ASSERT_EQ(std::system(("mkfifo '" + (Bd.Dir() / "PROG_ERR.LOG").string() + "'").c_str()), 0);
       },
       0, {{"error log", "BOARD/PROG_ERR.LOG is not a regular file: an entry for each abnormal ending would be lost"}}},
      {"PROG_ERR.LOG there", [](DoorBoard& Bd, DoorOptions&) { Bd.Write("PROG_ERR.LOG", "an old entry\r\n"); }, 0,
       {{"error log", "ok: BOARD/PROG_ERR.LOG can be appended to (an entry for each abnormal ending)"}}},
      {"QZ_DEBUG=ON: the trace kept in memory", [](DoorBoard&, DoorOptions& O) { O.Env["QZ_DEBUG"] = "ON"; }, 0,
       {{"debug log", "ok: BOARD/QZ_Debug.Log can be created (the trace of QZ_DEBUG=ON)"},
        {"drop file", "ok: BOARD/DOOR.SYS, GAP/PCBoard layout"}}},
      {"one minute left", [](DoorBoard& Bd, DoorOptions&) { Bd.Write("DOOR.SYS", DoorSys("COM1:", 1)); }, 1,
       {{"drop file", "1 minute left, ANSI, node 3, COM1, remote: the door charges the first minute as it starts"}}},
      {"no configuration file", [](DoorBoard& Bd, DoorOptions&) { Bd.Remove("door.cfg"); }, 1,
       {{"configuration file", "\"door.cfg\" cannot be opened from BOARD (error 2, File not found)"},
        {"drop file", "not read: the configuration file comes first"}}},
      {"unknown drop file on line 3",
       [](DoorBoard& Bd, DoorOptions&) { Bd.Write("door.cfg", "3\r\n" + Bd.Dir().string() + "\r\nDOOR.SIS\r\n"); },
       1,
       {{"configuration file", "door.cfg, 3 lines read; line 3 \"DOOR.SIS\" names no drop file the door knows"},
        {"drop file", "dorinfo1.def not found: the door would end with 4"}}},
      {"SFDOORS.DAT converted in memory",
       [](DoorBoard& Bd, DoorOptions&) {
         Bd.Remove("DOOR.SYS");
         Bd.Write("door.cfg", "3\r\n" + Bd.Dir().string() + "\r\nSFDOORS.DAT\r\n");
         std::vector<std::string> L(32, "");
         L[1] = "SAM SPADE", L[4] = "9600", L[5] = "1", L[6] = "30", L[9] = "TRUE", L[10] = "50";
         Bd.Write("SFDOORS.DAT", Lines(L));
       },
       0,
       {{"conversion",
         "ok: BOARD/SFDOORS.DAT read; the door would write BOARD/DOOR.SYS (31 lines, 113 bytes); --check writes "
         "nothing"},
        {"drop file",
         "ok: BOARD/DOOR.SYS as the conversion would write it, GAP/PCBoard layout: caller \"Sam Spade\", 30 "
         "minutes left, ANSI, node 3, COM1, remote"}}},
      {"DOOR32.SYS hands over the socket",
       [](DoorBoard& Bd, DoorOptions& O) {
         O.Env.erase("FOSSIL_COM1");
         Bd.Write("door.cfg", "3\r\n" + Bd.Dir().string() + "\r\nDOOR32.SYS\r\n");
         // Spelt as a board on Linux writes it; the configuration names it in capitals.
         Bd.Write("door32.sys",
                  Lines({"2", "3", "38400", "Board 1.0", "12", "John Doe", "JD", "100", "60", "1", "3"}));
       },
       0,
       {{"conversion", "ok: BOARD/door32.sys read in memory; no DOOR.SYS is written, the drop directory stays as "
                       "the board wrote it"},
        {"board", "ok: DOOR32.SYS line 4 \"Board 1.0\" names no board the door has rules of its own for"},
        {"drop file", "ok: BOARD/door32.sys: caller \"John Doe\", 60 minutes left, ANSI, node 3, COM1, remote"},
        {"caller's line", "ok: COM1 (DOOR32.SYS line 2: telnet socket 3): descriptor 3, a connected socket"}}},
      // Run by hand, a socket door's descriptor is not open: the fix is to
      // run --check as the board starts the door, not to set FOSSIL_COM1.
      {"DOOR32.SYS names a socket not handed over",
       [](DoorBoard& Bd, DoorOptions& O) {
         O.Env.erase("FOSSIL_COM1");
         Bd.Write("door.cfg", "3\r\n" + Bd.Dir().string() + "\r\nDOOR32.SYS\r\n");
         Bd.Write("door32.sys",
                  Lines({"2", "9", "38400", "Board 1.0", "12", "John Doe", "JD", "100", "60", "1", "3"}));
       },
       1,
       {{"caller's line",
         "COM1 (DOOR32.SYS line 2: telnet socket 9): descriptor 9 is not open: the door would say \"WARNING!  "
         "Fossil not detected!\" and end with 0; fix: the board must leave the descriptor of DOOR32.SYS line 2 "
         "open for the door (run --check the way the board starts the door), or set FOSSIL_COM1 only when the "
         "caller is on another line"}}},
      {"Synchronet's DOOR32.SYS: its row named, the socket raw",
       [](DoorBoard& Bd, DoorOptions& O) {
         O.Env.erase("FOSSIL_COM1");
         Bd.Write("door.cfg", "3\n" + Bd.Dir().string() + "\nDOOR32.SYS\n");
         Bd.Write("DOOR32.SYS", Lines({"2", "3", "38400", "Synchronet BBS for Linux  Version 3.21a", "12", "John Doe",
                                       "JD", "100", "60", "1", "3"}));
       },
       0,
       {{"board", "ok: Synchronet (DOOR32.SYS line 4 \"Synchronet BBS for Linux  Version 3.21a\"): comm type 2's "
                  "socket carries raw bytes (as fd:N)"},
        {"board", "the rule rests on: Synchronet writes DOOR32.SYS line 4"},
        {"caller's line", "ok: COM1 (DOOR32.SYS line 2: socket 3 of raw bytes (Synchronet does the telnet)): "
                          "descriptor 3, a connected socket"}}},
      {"WWIV's DOOR32.SYS: minutes from seconds, comm type 0 with its socket",
       [](DoorBoard& Bd, DoorOptions& O) {
         O.Env.erase("FOSSIL_COM1");
         Bd.Write("door.cfg", "3\n" + Bd.Dir().string() + "\nDOOR32.SYS\n");
         Bd.Write("door32.sys",
                  Lines({"0", "3", "38400", "WWIV 5.9.0", "12", "John Doe", "JD", "100", "2460", "1", "3"}));
       },
       0,
       {{"board", "ok: WWIV (DOOR32.SYS line 4 \"WWIV 5.9.0\"): line 9 holds seconds"},
        {"drop file", "caller \"John Doe\", 41 minutes left, ANSI, node 3, COM1, remote"},
        {"caller's line", "ok: COM1 (DOOR32.SYS comm type 0, line 2: telnet socket 3): descriptor 3"}}},
      {"DOOR32.SYS comm type 0, handle -1: standard input and output, not local",
       [](DoorBoard& Bd, DoorOptions& O) {
         O.Env.erase("FOSSIL_COM1");
         Bd.Write("door.cfg", "3\n" + Bd.Dir().string() + "\nDOOR32.SYS\n");
         Bd.Write("DOOR32.SYS", Lines({"0", "-1", "38400", "Synchronet BBS for Linux  Version 3.21a", "12",
                                       "John Doe", "JD", "100", "60", "1", "3"}));
       },
       0,
       {{"drop file", "node 3, COM1, remote"},
        {"caller's line", "ok: COM1 (DOOR32.SYS line 2: standard input and output): standard input and output"}}},
      {"a DOOR32.SYS without its node line",
       [](DoorBoard& Bd, DoorOptions& O) {
         O.Env.erase("FOSSIL_COM1");
         Bd.Write("door.cfg", "3\n" + Bd.Dir().string() + "\nDOOR32.SYS\n");
         Bd.Write("door32.sys", Lines({"2", "3", "38400", "Board 1.0", "12", "John Doe", "JD", "100", "60", "1"}));
       },
       0,
       {{"conversion", "read in memory; no DOOR.SYS is written, the drop directory stays as the board wrote it; it "
                       "has 10 of its 11 lines: the others read as empty"},
        {"drop file", "caller \"John Doe\", 60 minutes left, ANSI, node 3, COM1, remote"}}},
      {"the configuration's node against the drop file's",
       [](DoorBoard& Bd, DoorOptions& O) {
         O.Env.erase("FOSSIL_COM1");
         Bd.Write("door.cfg", "3\n" + Bd.Dir().string() + "\nDOOR32.SYS\n");
         Bd.Write("door32.sys", Lines({"2", "3", "38400", "Board 1.0", "12", "John Doe", "JD", "100", "60", "1", "5"}));
       },
       0,
       {{"node", "the configuration's line 1 says node \"3\", the drop file's DOOR32.SYS line 11 says \"5\""},
        {"result", "ok: the door would start and show its title (1 item to look at above)"}}},
      {"DOOR.SYS line 4 names another node", [](DoorBoard& Bd, DoorOptions&) {
         std::string D = DoorSys();
         D.replace(D.find("\r\n8\r\n3\r\n") + 5, 1, "4");
         Bd.Write("DOOR.SYS", D);
       },
       0, {{"node", "says node \"3\", the drop file's DOOR.SYS line 4 says \"4\""}}},
      {"a DOOR.SYS shorter than its layout",
       [](DoorBoard& Bd, DoorOptions&) {
         const std::string D = DoorSys();
         std::size_t At = 0;
         for (int L = 0; L < 15; ++L) At = D.find("\r\n", At) + 2;
         Bd.Write("DOOR.SYS", D.substr(0, At));
       },
       1,
       {{"drop file", "the file has 15 lines, fewer than the 20 its layout takes values from: lines 16 to 20 read "
                      "as empty: the door charges the first minute as it starts and would end at once with 2"}}},
      {"a DOOR.SYS without its last lines",
       [](DoorBoard& Bd, DoorOptions&) {
         const std::string D = DoorSys();
         std::size_t At = 0;
         for (int L = 0; L < 19; ++L) At = D.find("\r\n", At) + 2;
         Bd.Write("DOOR.SYS", D.substr(0, At));
       },
       0,
       {{"drop file", "the file has 19 lines, fewer than the 20 its layout takes values from: line 20 reads as "
                      "empty; fix: a DOOR.SYS the board writes whole for this call"}}},
      {"the first port beyond COM4", [](DoorBoard& Bd, DoorOptions& O) {
         Bd.Write("DOOR.SYS", DoorSys("COM5:"));
         O.Env.erase("FOSSIL_COM1");
         O.Env["FOSSIL_COM5"] = "fd:3";
       },
       0,
       {{"drop file", "COM5 (a port beyond COM4: FOSSIL_COM5 names its line), remote"},
        {"caller's line", "ok: COM5 (FOSSIL_COM5=fd:3): descriptor 3, a connected socket"}}},
      {"DORINFO without RA", [](DoorBoard& Bd, DoorOptions&) {
         Bd.Write("door.cfg", "3\r\n" + Bd.Dir().string() + "\r\nDORINFO1.DEF\r\n");
         Bd.Write("DORINFO1.DEF", Lines({"BOARD", "Sam", "Sysop", "COM1", "38400 BAUD,N,8,1", "0", "JOHN", "DOE",
                                         "Springfield", "1", "100", "60"}));
       },
       0,
       {{"drop file", "ok: BOARD/DORINFO1.DEF: caller \"John Doe\", 60 minutes left, ANSI, node 3, COM1, remote"},
        {"RA/QUICK", "not set: with DORINFO the local screen warns"},
        {"result", "ok: the door would start and show its title (1 item"}}},
      {"RA that cannot be entered",
       [](DoorBoard& Bd, DoorOptions& O) {
         Bd.Write("door.cfg", "3\r\n" + Bd.Dir().string() + "\r\nDORINFO1.DEF\r\n");
         Bd.Write("DORINFO1.DEF", Lines({"BOARD", "Sam", "Sysop", "COM1", "38400 BAUD,N,8,1", "0", "JOHN", "DOE",
                                         "Springfield", "1", "100", "60"}));
         O.Env["RA"] = (Bd.Dir() / "nowhere").string();
       },
       1, {{"RA/QUICK", "RA=BOARD/nowhere cannot be entered: the door would end with 6"}}},
      {"RASEM that cannot be entered",
       [](DoorBoard& Bd, DoorOptions& O) { O.Env["RASEM"] = (Bd.Dir() / "nowhere").string(); }, 1,
       {{"RASEM", "RASEM=BOARD/nowhere cannot be entered: the door would end with 6 as it starts"},
        {"drop file", "ok: "}}},
      // The door keeps 45 characters of RASEM, RA and QUICK: a directory
      // that is there under a longer name is not the one it enters.
      {"RASEM longer than the door keeps",
       [](DoorBoard& Bd, DoorOptions& O) {
         Bd.Write("semaphores-of-every-node-of-the-board/keep", "");
         O.Env["RASEM"] = (Bd.Dir() / "semaphores-of-every-node-of-the-board").string();
       },
       1,
       {{"RASEM", "-of-the-board is longer than the 45 characters the door keeps of it: the door would enter \""},
        {"RASEM", "\", which cannot be entered, and end with 6 as it starts; fix: a path of at most 45 characters"}}},
      {"RA longer than the door keeps",
       [](DoorBoard& Bd, DoorOptions& O) {
         Bd.Write("door.cfg", "3\r\n" + Bd.Dir().string() + "\r\nDORINFO1.DEF\r\n");
         Bd.Write("DORINFO1.DEF", Lines({"BOARD", "Sam", "Sysop", "COM1", "38400 BAUD,N,8,1", "0", "JOHN", "DOE",
                                         "Springfield", "1", "100", "60"}));
         Bd.Write("the-system-directory-of-the-board/keep", "");
         O.Env["RA"] = (Bd.Dir() / "the-system-directory-of-the-board").string();
       },
       1,
       {{"RA/QUICK", "-of-the-board is longer than the 45 characters the door keeps of it: the door would enter \""},
        {"RA/QUICK", "\", which cannot be entered, and end with 6 before the caller sees anything; fix: a path of"}}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    DoorBoard Board;
    DoorOptions O = Board.Options({"--check", "door.cfg"});
    C.Set(Board, O);
    auto Before = Snapshot(Board.Root.Path());
    DoorProcess Door(O);
    int Status = Door.Wait();
    std::string Report = Door.LocalOut;
    // The board's directory named as BOARD, so that the texts above hold.
    for (std::size_t At; (At = Report.find(Board.Dir().string())) != std::string::npos;)
      Report.replace(At, Board.Dir().string().size(), B);
    EXPECT_EQ(Status, C.Status) << Report;
    for (const auto& [Item, Text] : C.Want)
      EXPECT_NE(ItemLine(Report, Item).find(Text), std::string::npos) << Item << " should hold: " << Text << "\n"
                                                                      << Report;
    EXPECT_EQ(Snapshot(Board.Root.Path()), Before) << "the check changed the board";
  }
}

// Root may write any file, so a log the door cannot write is one on a
// read-only file system: the board's directory bound read-only onto itself.
TEST(CheckTest, ALogDirectoryOnAReadOnlyFileSystem) {
  DoorBoard Board;
  const std::string Dir = Board.Dir().string();
  if (std::system(("mount --bind '" + Dir + "' '" + Dir + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "cannot bind-mount (needs root and mount rights): no read-only board";
  struct Unmount {
    std::string Dir;
    ~Unmount() { std::system(("umount '" + Dir + "'").c_str()); }
  } Guard{Dir};
  ASSERT_EQ(std::system(("mount -o remount,ro,bind '" + Dir + "' 2>/dev/null").c_str()), 0);
  auto Before = Snapshot(Board.Root.Path());
  DoorProcess Door(Board.Options({"--check", "door.cfg"}));
  EXPECT_EQ(Door.Wait(), 0) << Door.LocalOut;
  EXPECT_EQ(ItemLine(Door.LocalOut, "error log"),
            "cannot create " + Dir + "/PROG_ERR.LOG in " + Dir +
                ": Read-only file system: an entry for each abnormal ending would be lost (the door still runs); "
                "fix: let the door's user write PROG_ERR.LOG in the door's directory")
      << Door.LocalOut;
  EXPECT_EQ(Snapshot(Board.Root.Path()), Before);
}

TEST(CheckTest, OneLinePerItemInOrder) {
  DoorBoard Board;
  DoorProcess Door(Board.Options({"--check", "door.cfg"}));
  EXPECT_EQ(Door.Wait(), 0);
  EXPECT_EQ(Items(Door.LocalOut),
            (std::vector<std::string>{"configuration file", "drop file", "caller's line", "title screen", "menu",
                                      "pictures", "picture 1", "playback", "error log", "RA/QUICK", "RASEM",
                                      "result"}))
      << Door.LocalOut;
}

TEST(CheckTest, WithoutAConfigurationFileIsAUsageError) {
  DoorBoard Board;
  DoorOptions O = Board.Options({"--check"});
  DoorProcess Door(O);
  EXPECT_EQ(Door.Wait(), 1);
  EXPECT_EQ(Door.LocalOut, "usage: vistorin --check CONFIG\n");
}

}  // namespace
