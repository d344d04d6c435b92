// The real door, build/vistorin, on a board with a 1 MB picture, the caller
// on a socketpair that this program drains. Every figure is printed next to
// its baseline, measured in the same run (the machine may be shared):
//
//   the picture headless and with the sysop watching (LOCAL_TTY on a pty
//   that this program drains), each against one write of the bytes just
//   before it, medians of runs after warm-up runs;
//   write calls per KB of a whole session (strace -c, when present);
//   instructions per byte inside ShowFile (callgrind, when valgrind is present);
//   wake-ups per second and CPU of idle doors at their prompt, against the
//   100 ms poll loop the door's key wait was before;
//   a picture at a modem's speed (VISTORIN_BPS=9600): how long it takes
//   against the time its bits take, and the door's CPU and wake-ups while
//   it plays, against a door idle at its prompt over the same seconds;
//   start-up to the ANSI question against /bin/true; peak RSS at the prompt
//   (and whose pages: the door's own file, the shared libraries, the rest)
//   and after the picture, and PSS, against /bin/sleep.
//
// DOOR_BENCH_IDLE_MS sets the idle measurement (default 20000 ms);
// DOOR_BENCH_DOORS the number of idle doors (default 100);
// DOOR_BENCH_PROGRAM another build of the door to measure (an older one,
// for its figures beside these).
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/TestData.h"

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

double Since(Steady::time_point T) { return std::chrono::duration<double>(Steady::now() - T).count(); }

const char EndMark[] = "END OF THE PICTURE";
const char PacedMark[] = "END OF THE PACED PICTURE";
/// The paced picture: 120 lines of 78 characters and CR LF, then its mark.
constexpr unsigned PacedBps = 9600;
std::string PacedPicture() {
  std::string S;
  for (int I = 0; I < 120; ++I) S += std::string(78, static_cast<char>('a' + I % 26)) + "\r\n";
  return S + PacedMark + "\r\n";
}
/// Uncounted showings before a door's figures: at least WarmUps, and at
/// least WarmUpMs of work.
constexpr int WarmUps = 3;
/// Rounds of paired figures (a write and a showing, or two doors' showings).
constexpr int Pairs = 15;
constexpr double WarmUpMs = 200;

std::string ReadAll(const fs::path& P) {
  std::ifstream In(P, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

std::string Picture() {
  std::string Art = testdata::Read("ansi/b7-information.ans");
  Art = Art.substr(0, Art.find('\x1a'));
  std::string Out;
  while (Out.size() < (1u << 20)) Out += Art;
  return Out + "\r\n" + EndMark + "\r\n";
}

/// A piece of the test art as the door draws it: without its SAUCE record,
/// up to its Ctrl-Z, and ended by a line end (the door adds one to a last
/// line without it).
std::string AsDrawn(const std::string& File) {
  // The SAUCE record and its comment block, as testdata::WithoutSauce
  // takes them off (here without a copy of the file, which GCC 12 warns of
  // falsely).
  std::size_t Size = File.size();
  if (Size >= 128 && File.compare(Size - 128, 7, "SAUCE00") == 0) {
    const std::size_t Comments = static_cast<unsigned char>(File[Size - 128 + 104]);
    Size -= 128;
    const std::size_t Block = 5 + 64 * Comments;
    if (Comments > 0 && Size >= Block && File.compare(Size - Block, 5, "COMNT") == 0) Size -= Block;
  }
  std::string_view Art(File.data(), Size);
  Art = Art.substr(0, Art.find('\x1a'));
  std::string Out(Art);
  if (Out.empty() || (Out.back() != '\n' && Out.back() != '\r')) Out += "\r\n";
  return Out;
}

bool HasClearCode(const std::string& Art) {
  for (std::size_t I = Art.find('\x1b'); I != std::string::npos; I = Art.find('\x1b', I + 1))
    if (Art.compare(I + 1, 2, "[2") == 0 && I + 3 < Art.size() && (Art[I + 3] == 'J' || Art[I + 3] == 'j')) return true;
  return false;
}

/// Every piece of the test art in turn (in the order of their names), as
/// drawn, over and over to a megabyte; WithClears false: only the pieces
/// that hold no clear code, so that nothing the door draws is ever wiped.
std::string ArtMix(bool WithClears) {
  std::vector<fs::path> Files;
  for (const auto& E : fs::directory_iterator(testdata::Path("ansi"))) {
    std::string Ext = E.path().extension().string();
    for (char& C : Ext) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    if (Ext == ".ans") Files.push_back(E.path());
  }
  std::sort(Files.begin(), Files.end());
  std::string Round;
  for (const fs::path& F : Files) {
    const std::string Art = AsDrawn(testdata::ReadPath(F));
    if (WithClears || !HasClearCode(Art)) Round += Art;
  }
  std::string Out;
  while (Out.size() < (1u << 20)) Out += Round;
  return Out + "\x1b[0m\r\n" + EndMark + "\r\n";
}

/// The big pictures on the bench's board: its number at the menu, what it is, its bytes.
struct BenchPicture {
  int Number;
  const char* What;
  std::string Bytes;
};

void WriteFile(const fs::path& P, const std::string& Bytes) {
  std::ofstream Out(P, std::ios::binary);
  Out << Bytes;
}

fs::path MakeBoard(const std::vector<BenchPicture>& Pics) {
  fs::path Dir = fs::temp_directory_path() / ("vistorin-doorbench-" + std::to_string(getpid()));
  fs::create_directories(Dir / "run");
  WriteFile(Dir / "door.cfg", "1\r\n" + Dir.string() + "/\r\nDOOR.SYS\r\n");
  WriteFile(Dir / "DOOR.SYS",
            "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nBENCH CALLER\r\nHarbour Town\r\n"
            "555 555-0100\r\n555 555-0101\r\n\r\n100\r\n12\r\n12-22-26\r\n3600\r\n60\r\nGR\r\n24\r\nY\r\n"
            "\r\n\r\n\r\n12-31-99\r\n1\r\nY\r\n0\r\n0\r\n0\r\n");
  WriteFile(Dir / "!VIST10.ASC", "\x1b[1;33mVISTORIN\r\n");
  WriteFile(Dir / "menu.ans", "1) a large picture 3) all the art 4) art without a clear\r\n");
  for (const BenchPicture& P : Pics) WriteFile(Dir / (std::to_string(P.Number) + ".ans"), P.Bytes);
  WriteFile(Dir / "2.ans", PacedPicture());
  return Dir;
}

/// Starts Program in Dir with the caller's end of a socketpair as
/// descriptor 3 and nothing on standard input and output; Sock gets ours.
pid_t Start(const std::string& Program, const std::vector<std::string>& Args, const fs::path& Dir, int& Sock,
            const std::string& LocalTty = "", const std::string& RunDir = "", const std::string& Extra = "") {
  int Sv[2];
  socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Sv);
  pid_t Pid = fork();
  if (Pid == 0) {
    if (chdir(Dir.c_str()) != 0) _exit(126);
    int Null = open("/dev/null", O_RDWR);
    dup2(Null, 0);
    dup2(Null, 1);
    dup2(Null, 2);
    dup2(Sv[1], 3);
    setsid();
    std::vector<char*> Argv{const_cast<char*>(Program.c_str())};
    for (const auto& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    std::string Tty = "LOCAL_TTY=" + LocalTty;
    // The board's own watch sockets: no other door or watcher on this
    // machine knocks on them while the idle doors are measured.
    std::string Run = "XDG_RUNTIME_DIR=" + (RunDir.empty() ? (Dir / "run").string() : RunDir);
    char NoWatch[] = "VISTORIN_WATCH=off";
    char Com[] = "FOSSIL_COM1=fd:3";
    char Path[] = "PATH=/usr/bin:/bin";
    char Dumb[] = "TERM=dumb";
    char Xterm[] = "TERM=xterm";
    // RunDir "off": no watch socket at all.
    std::string More = Extra;  // one more variable, NAME=VALUE
    std::vector<char*> Env{Com, Path, RunDir == "off" ? NoWatch : Run.data(), LocalTty.empty() ? Dumb : Xterm};
    if (!LocalTty.empty()) Env.push_back(Tty.data());
    if (!More.empty()) Env.push_back(More.data());
    Env.push_back(nullptr);
    execve(Program.c_str(), Argv.data(), Env.data());
    _exit(127);
  }
  close(Sv[1]);
  Sock = Sv[0];
  return Pid;
}

/// The caller: reads until Want is in Got (true) or Ms pass.
bool ReadUntil(int Sock, std::string& Got, const std::string& Want, int Ms = 20000) {
  auto End = Steady::now() + std::chrono::milliseconds(Ms);
  std::size_t From = Got.size() > Want.size() ? Got.size() - Want.size() : 0;
  char Buf[65536];
  while (Got.find(Want, From) == std::string::npos) {
    if (Steady::now() >= End) return false;
    From = Got.size() > Want.size() ? Got.size() - Want.size() : 0;
    struct pollfd P{Sock, POLLIN, 0};
    if (poll(&P, 1, 50) <= 0) continue;
    ssize_t N = read(Sock, Buf, sizeof Buf);
    if (N <= 0) return false;
    Got.append(Buf, static_cast<std::size_t>(N));
  }
  return true;
}

void Type(int Sock, const std::string& S) { (void)!write(Sock, S.data(), S.size()); }

/// Write calls (write, send, sendto, sendmsg) that strace -c counted in File.
long WriteCallsIn(const fs::path& File) {
  std::ifstream In(File);
  std::string Line;
  long Calls = 0;
  while (std::getline(In, Line)) {
    std::istringstream S(Line);
    std::vector<std::string> F;
    for (std::string W; S >> W;) F.push_back(W);
    if (F.size() < 5) continue;
    const std::string& Name = F.back();
    if (Name == "write" || Name == "sendto" || Name == "sendmsg" || Name == "send") Calls += std::atol(F[3].c_str());
  }
  return Calls;
}

/// CPU seconds the process has used so far: /proc/PID/schedstat, to the
/// nanosecond, else /proc/PID/stat in clock ticks.
double CpuOf(pid_t Pid) {
  {
    std::ifstream In("/proc/" + std::to_string(Pid) + "/schedstat");
    unsigned long long Ns = 0;
    if (In >> Ns) return double(Ns) / 1e9;
  }
  std::string Stat = ReadAll("/proc/" + std::to_string(Pid) + "/stat");
  std::size_t Paren = Stat.rfind(')');
  if (Paren == std::string::npos) return 0;
  std::istringstream S(Stat.substr(Paren + 2));
  std::string F;
  unsigned long long U = 0, Sy = 0;
  for (int I = 3; I <= 15 && S >> F; ++I) {
    if (I == 14) U = std::stoull(F);
    if (I == 15) Sy = std::stoull(F);
  }
  return double(U + Sy) / double(sysconf(_SC_CLK_TCK));
}

// The same bytes in one write to a drained socketpair.
double OneWrite(const std::string& Data) {
  int Sv[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, Sv);
  auto T0 = Steady::now();
  std::thread Reader([&] {
    char Buf[65536];
    std::size_t Got = 0;
    while (Got < Data.size()) {
      ssize_t N = read(Sv[1], Buf, sizeof Buf);
      if (N <= 0) break;
      Got += static_cast<std::size_t>(N);
    }
  });
  for (std::size_t Done = 0; Done < Data.size();) {
    ssize_t N = write(Sv[0], Data.data() + Done, Data.size() - Done);
    if (N <= 0) break;
    Done += static_cast<std::size_t>(N);
  }
  Reader.join();
  double T = Since(T0);
  close(Sv[0]);
  close(Sv[1]);
  return T;
}

/// A figure of /proc/PID/status ("VmHWM:", "voluntary_ctxt_switches:"...), or -1.
long StatusField(pid_t Pid, const std::string& Field) {
  std::ifstream In("/proc/" + std::to_string(Pid) + "/status");
  std::string Key;
  while (In >> Key) {
    if (Key == Field) {
      long V;
      In >> V;
      return V;
    }
    In.ignore(1 << 10, '\n');
  }
  return -1;
}

/// The process's peak resident memory so far, in kB (VmHWM): its own, not
/// the forking parent's pages that the rusage figure would also count.
long PeakRssKb(pid_t Pid) { return StatusField(Pid, "VmHWM:"); }

/// Its proportional share of the memory it maps, in kB (shared pages
/// divided among the processes that map them), or -1.
long PssKb(pid_t Pid) {
  std::ifstream In("/proc/" + std::to_string(Pid) + "/smaps_rollup");
  std::string Key;
  while (In >> Key) {
    if (Key == "Pss:") {
      long V;
      In >> V;
      return V;
    }
    In.ignore(1 << 10, '\n');
  }
  return -1;
}

/// Where a process's resident memory is, in kB: the pages of the program's
/// own file, of the shared libraries, and the rest (heap, stack, anonymous).
struct Resident {
  long Own = 0, Libraries = 0, Rest = 0;
};
Resident ResidentOf(pid_t Pid, const std::string& Program) {
  std::error_code Ec;
  const std::string Self = fs::canonical(Program, Ec).string();
  std::ifstream In("/proc/" + std::to_string(Pid) + "/smaps");
  Resident R;
  long* Into = &R.Rest;
  for (std::string Line; std::getline(In, Line);) {
    if (Line.rfind("Rss:", 0) == 0) {
      *Into += std::atol(Line.c_str() + 4);
      continue;
    }
    // A mapping's first line: address range, permissions, offset, device, inode, path.
    std::istringstream S(Line);
    std::string Range, Perms, Offset, Dev, Inode, Path;
    if (!(S >> Range >> Perms >> Offset >> Dev >> Inode) || Range.find('-') == std::string::npos) continue;
    S >> Path;
    Into = Path == Self ? &R.Own : Path.find(".so") != std::string::npos ? &R.Libraries : &R.Rest;
  }
  return R;
}

/// Times the process has been woken: context switches, both kinds.
long Wakeups(pid_t Pid) {
  return StatusField(Pid, "voluntary_ctxt_switches:") + StatusField(Pid, "nonvoluntary_ctxt_switches:");
}

double Median(std::vector<double> V) {
  if (V.empty()) return 0;
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
}

/// Start of /bin/true to its exit, median of 5.
double TrueStartUp() {
  std::vector<double> T;
  for (int I = 0; I < 5; ++I) {
    auto T0 = Steady::now();
    pid_t Pid = fork();
    if (Pid == 0) {
      execl("/bin/true", "true", nullptr);
      _exit(127);
    }
    int Status;
    waitpid(Pid, &Status, 0);
    T.push_back(Since(T0));
  }
  return Median(T);
}

/// /bin/sleep's peak RSS and PSS: the least a program costs here.
void SmallestProgram(long& PeakKb, long& Pss) {
  pid_t Pid = fork();
  if (Pid == 0) {
    execl("/bin/sleep", "sleep", "1", nullptr);
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  PeakKb = PeakRssKb(Pid);
  Pss = PssKb(Pid);
  kill(Pid, SIGKILL);
  int Status;
  waitpid(Pid, &Status, 0);
}

/// The key wait of before: a poll with a 100 ms time-out, round and round.
pid_t PollLoop() {
  pid_t Pid = fork();
  if (Pid == 0) {
    for (;;) poll(nullptr, 0, 100);
  }
  return Pid;
}

/// One whole session under strace -c: the caller answers, views the picture
/// and quits. Gives the write calls and the bytes the caller received.
bool CountedSession(const std::string& Program, const fs::path& Board, long& Writes, std::size_t& Bytes) {
  const fs::path Counts = Board / "strace.out";
  int Sock;
  std::string Got;
  pid_t Pid = Start("/usr/bin/strace",
                    {"-f", "-c", "-o", Counts.string(), "-e", "trace=write,send,sendto,sendmsg", Program,
                     (Board / "door.cfg").string()},
                    Board, Sock);
  bool Ok = ReadUntil(Sock, Got, "[Y/N] ? ");
  Type(Sock, "Y\r");
  Ok = Ok && ReadUntil(Sock, Got, "continue..");
  Type(Sock, " ");
  Ok = Ok && ReadUntil(Sock, Got, "to quit ? ");
  Type(Sock, "1\r");
  Ok = Ok && ReadUntil(Sock, Got, EndMark, 60000);
  Type(Sock, " ");
  Ok = Ok && ReadUntil(Sock, Got, "to quit ? ");
  Type(Sock, "\r");
  ReadUntil(Sock, Got, "\x01never", 3000);
  int Status;
  waitpid(Pid, &Status, 0);
  close(Sock);
  Writes = WriteCallsIn(Counts);
  Bytes = Got.size();
  return Ok && Writes > 0;
}

/// Instructions executed inside ShowFile for one showing of picture Number
/// (and the small title and menu files of the session), counted by
/// callgrind; -1 when valgrind is not there or the run failed.
double InstructionsInShowFile(const std::string& Program, const fs::path& Board, int Number) {
  if (!fs::exists("/usr/bin/valgrind")) return -1;
  const fs::path Out = Board / "callgrind.out";
  int Sock;
  std::string Got;
  pid_t Pid = Start("/usr/bin/valgrind",
                    {"-q", "--tool=callgrind", "--callgrind-out-file=" + Out.string(), "--toggle-collect=*ShowFile*",
                     Program, (Board / "door.cfg").string()},
                    Board, Sock);
  bool Ok = ReadUntil(Sock, Got, "[Y/N] ? ", 60000);
  Type(Sock, "Y\r");
  Ok = Ok && ReadUntil(Sock, Got, "continue..", 60000);
  Type(Sock, " ");
  Ok = Ok && ReadUntil(Sock, Got, "to quit ? ", 60000);
  Type(Sock, std::to_string(Number) + "\r");
  Ok = Ok && ReadUntil(Sock, Got, EndMark, 120000);
  Type(Sock, " ");
  Ok = Ok && ReadUntil(Sock, Got, "to quit ? ", 60000);
  Type(Sock, "\r");
  ReadUntil(Sock, Got, "\x01never", 10000);
  int Status;
  waitpid(Pid, &Status, 0);
  close(Sock);
  std::ifstream In(Out);
  std::string Line;
  double Total = -1;
  while (std::getline(In, Line))
    if (Line.rfind("totals:", 0) == 0 || Line.rfind("summary:", 0) == 0) Total = std::atof(Line.c_str() + Line.find(':') + 1);
  return Ok ? Total : -1;
}

std::string SelfDir() {
  std::error_code Ec;
  fs::path Exe = fs::read_symlink("/proc/self/exe", Ec);
  return Exe.parent_path().string();
}

/// A door at its picture prompt, the caller on Sock.
struct Door {
  pid_t Pid = -1;
  int Sock = -1;
  std::string Got;
  bool Ready = false;
};

/// RunDir: the door's XDG_RUNTIME_DIR for its watch socket (empty: the
/// board's run/, shared by every door of the board; "off": no socket).
Door StartDoor(const std::string& Program, const fs::path& Board, const std::string& LocalTty = "",
               const std::string& RunDir = "", const std::string& Extra = "") {
  Door D;
  D.Pid = Start(Program, {(Board / "door.cfg").string()}, Board, D.Sock, LocalTty, RunDir, Extra);
  return D;
}

bool ToPrompt(Door& D) {
  D.Ready = ReadUntil(D.Sock, D.Got, "[Y/N] ? ");
  Type(D.Sock, "Y\r");
  D.Ready = D.Ready && ReadUntil(D.Sock, D.Got, "continue..");
  Type(D.Sock, " ");
  D.Ready = D.Ready && ReadUntil(D.Sock, D.Got, "to quit ? ");
  return D.Ready;
}

/// Quits the door at its prompt; its exit code, or -1.
int Quit(Door& D) {
  Type(D.Sock, "\r");
  ReadUntil(D.Sock, D.Got, "\x01never", 3000);
  int Status = 0;
  waitpid(D.Pid, &Status, 0);
  close(D.Sock);
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

/// Shows picture Number Times times from the prompt; the seconds of each, empty on failure.
std::vector<double> ShowPicture(Door& D, int Times, std::size_t& Bytes, int Number = 1) {
  std::vector<double> T;
  for (int I = 0; I < Times; ++I) {
    // What came before is read: kept, the growing copy would be moved to
    // new memory now and then in the middle of a measured showing.
    D.Got.clear();
    std::size_t Before = D.Got.size();
    auto P0 = Steady::now();
    Type(D.Sock, std::to_string(Number) + "\r");
    if (!ReadUntil(D.Sock, D.Got, EndMark, 60000)) return {};
    T.push_back(Since(P0));
    Bytes = D.Got.size() - Before;
    Type(D.Sock, " ");
    if (!ReadUntil(D.Sock, D.Got, "to quit ? ")) return {};
  }
  return T;
}

/// Showings that are not counted: at least WarmUps of them, and at least
/// WarmUpMs of showing (the slow spell of this machine after a pause lasts
/// up to about 100 ms of work); false on failure.
bool WarmUp(Door& D, int Number = 1) {
  if (!D.Ready) return false;
  std::size_t Bytes = 0;
  double Warm = 0;
  for (int I = 0; I < WarmUps || Warm < WarmUpMs / 1000.0; ++I) {
    const std::vector<double> T = ShowPicture(D, 1, Bytes, Number);
    if (T.empty()) return false;
    Warm += T[0];
  }
  return true;
}

/// Figures taken in turns, Pairs rounds of A then B: a spell of the
/// machine's (it is shared, and its speed moves for seconds at a time)
/// then falls on both of a round, and the median of the rounds' ratios
/// is steadier than a ratio of two medians taken apart.
struct Paired {
  std::vector<double> A, B;
  bool Taken() const { return !A.empty(); }
  std::vector<double> Ratios() const {
    std::vector<double> R;
    for (std::size_t I = 0; I < A.size(); ++I) R.push_back(A[I] / B[I]);
    std::sort(R.begin(), R.end());
    return R;
  }
  double RatioMedian() const { return Median(Ratios()); }
  /// The ratio's median and its spread over the rounds: "0.071 (0.052-0.083)".
  std::string Spread() const {
    const std::vector<double> R = Ratios();
    if (R.empty()) return "-";
    char Buf[64];
    std::snprintf(Buf, sizeof Buf, "%.3f (%.3f-%.3f)", Median(R), R.front(), R.back());
    return Buf;
  }
};

template <typename FA, typename FB>
Paired InTurns(FA&& TakeA, FB&& TakeB) {
  Paired P;
  for (int I = 0; I < Pairs; ++I) {
    const double A = TakeA(), B = TakeB();
    if (A <= 0 || B <= 0) return {};
    P.A.push_back(A);
    P.B.push_back(B);
  }
  return P;
}

/// One showing of the picture: its seconds, or -1.
double ShowOnce(Door& D, std::size_t& Bytes, int Number = 1) {
  const std::vector<double> T = ShowPicture(D, 1, Bytes, Number);
  return T.empty() ? -1 : T[0];
}

/// The sysop's terminal: a pty whose other side this drains at once.
struct Watcher {
  int Master = -1, Slave = -1;
  std::string Name;
  std::thread Reader;
  std::atomic<std::size_t> Bytes{0};
  bool Open() {
    struct winsize Ws {};
    Ws.ws_col = 80;
    Ws.ws_row = 25;
    char N[256];
    if (openpty(&Master, &Slave, N, nullptr, &Ws) != 0) return false;
    Name = N;
    Reader = std::thread([this] {
      char Buf[65536];
      for (;;) {
        ssize_t R = read(Master, Buf, sizeof Buf);
        if (R <= 0) return;
        Bytes += static_cast<std::size_t>(R);
      }
    });
    return true;
  }
  ~Watcher() {
    if (Slave >= 0) close(Slave);  // the reader sees EIO once the door has gone too
    if (Reader.joinable()) Reader.join();
    if (Master >= 0) close(Master);
  }
};

/// A `vistorin --watch` of its own on node 1's socket in RunDir: attached,
/// and either reading every frame or never reading at all.
struct WatchClient {
  int Fd = -1;
  std::thread Reader;
  std::atomic<std::size_t> Bytes{0};
  bool Attach(const std::string& RunDir, bool Reads) {
    const std::string Path = RunDir + "/vistorin/node1.sock";
    sockaddr_un A{};
    A.sun_family = AF_UNIX;
    std::strncpy(A.sun_path, Path.c_str(), sizeof A.sun_path - 1);
    Fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0) return false;
    const char Hello[5] = {'A', 0, 0, 0, 0};  // attach, no payload
    if (write(Fd, Hello, sizeof Hello) != 5) return false;
    if (Reads)
      Reader = std::thread([this] {
        char Buf[65536];
        for (ssize_t R; (R = read(Fd, Buf, sizeof Buf)) > 0;) Bytes += static_cast<std::size_t>(R);
      });
    return true;
  }
  ~WatchClient() {
    if (Fd >= 0) shutdown(Fd, SHUT_RDWR);
    if (Reader.joinable()) Reader.join();
    if (Fd >= 0) close(Fd);
  }
};

/// A door of its own watch directory at its prompt, with one watcher
/// attached that reads every frame (Reads) or never reads.
struct WatchedDoor {
  Door D;
  WatchClient W;
  bool Ready = false;
  WatchedDoor(const std::string& Program, const fs::path& Board, bool Reads) {
    const fs::path Run = Board / (Reads ? "run-reading" : "run-stalled");
    fs::create_directories(Run);
    D = StartDoor(Program, Board, "", Run.string());
    Ready = ToPrompt(D) && W.Attach(Run.string(), Reads) && WarmUp(D);
  }
  ~WatchedDoor() { Quit(D); }
  std::size_t Frames() const { return W.Bytes / 8008; }  // a whole frame is 8008 bytes on the socket
};

}  // namespace

void RunDoorBench() {
  std::printf("the door (vistorin, caller on a drained socketpair)\n");
  const char* Other = std::getenv("DOOR_BENCH_PROGRAM");
  const std::string Program = Other && *Other ? std::string(Other) : SelfDir() + "/vistorin";
  if (!fs::exists(Program)) {
    std::printf("  %s is not built\n", Program.c_str());
    return;
  }
  const std::vector<BenchPicture> Pics = {{1, "1 MB picture", Picture()},
                                          {3, "1 MB of all the test art", ArtMix(true)},
                                          {4, "1 MB of art without a clear", ArtMix(false)}};
  const std::string& Pic = Pics[0].Bytes;
  const fs::path Board = MakeBoard(Pics);
  unsigned IdleMs = 20000, Doors = 100;
  if (const char* E = std::getenv("DOOR_BENCH_IDLE_MS")) IdleMs = static_cast<unsigned>(std::strtoul(E, nullptr, 10));
  if (const char* E = std::getenv("DOOR_BENCH_DOORS")) Doors = std::max(2u, static_cast<unsigned>(std::strtoul(E, nullptr, 10)));
  const double MB = 1048576.0;

  // Start-up, five times.
  std::vector<double> StartUps;
  for (int I = 0; I < 5; ++I) {
    auto T0 = Steady::now();
    Door D = StartDoor(Program, Board);
    bool Asked = ReadUntil(D.Sock, D.Got, "[Y/N] ? ");
    if (Asked) StartUps.push_back(Since(T0));
    kill(D.Pid, SIGKILL);
    waitpid(D.Pid, nullptr, 0);
    close(D.Sock);
  }
  const double TrueStart = TrueStartUp();

  // The picture headless and with the sysop watching, each against one
  // write of the same bytes: rounds of a write and a showing, after
  // uncounted showings (on this virtual machine the first 50-100 ms of
  // work after a pause run at about 60% of the speed that follows, and the
  // first showing also pages in the file and the door's buffers).
  std::size_t Bytes = 0;
  Door Headless = StartDoor(Program, Board);
  Watcher Sysop;
  const bool HaveTty = Sysop.Open();
  Door Watched;
  if (HaveTty) Watched = StartDoor(Program, Board, Sysop.Name);
  ToPrompt(Headless);
  const long PromptPeakKb = Headless.Ready ? PeakRssKb(Headless.Pid) : -1;
  const Resident PromptResident = ResidentOf(Headless.Pid, Program);
  if (HaveTty) ToPrompt(Watched);
  for (int I = 0; I < 20 * WarmUps; ++I) OneWrite(Pic);
  // Each picture figure: writes, then one showing, in turns, headless and
  // then with the sysop watching.
  struct PictureFigures {
    Paired Shows, WatchedShows;
    std::size_t Bytes = 0, WatchedBytes = 0, Painted = 0;
  };
  std::vector<PictureFigures> Figures(Pics.size());
  for (std::size_t I = 0; I < Pics.size(); ++I) {
    const BenchPicture& P = Pics[I];
    PictureFigures& F = Figures[I];
    // The write of a round is the fastest of three: a single write after a
    // showing runs colder than writes back to back (1.7-2.5 GB/s against
    // 2.5-4.0 here), and the figure is the write at its best.
    const auto Write = [&P] { return std::min({OneWrite(P.Bytes), OneWrite(P.Bytes), OneWrite(P.Bytes)}); };
    if (WarmUp(Headless, P.Number)) F.Shows = InTurns(Write, [&] { return ShowOnce(Headless, F.Bytes, P.Number); });
    const std::size_t Painted0 = Sysop.Bytes;
    if (HaveTty && WarmUp(Watched, P.Number))
      F.WatchedShows = InTurns(Write, [&] { return ShowOnce(Watched, F.WatchedBytes, P.Number); });
    F.Painted = (Sysop.Bytes - Painted0) / (Pairs + 1);
  }
  if (Watched.Pid > 0) Quit(Watched);
  // Watchers on the socket, one that reads every frame and one that never
  // reads: their doors in turns with the headless one.
  std::size_t ReadFrames = 0, StalledFrames = 0;
  Paired WithReader, WithStalled;
  {
    WatchedDoor Reading(Program, Board, true), Stalled(Program, Board, false);
    const auto Plain = [&] { return ShowOnce(Headless, Bytes); };
    if (Reading.Ready) WithReader = InTurns(Plain, [&] { return ShowOnce(Reading.D, Bytes); });
    if (Stalled.Ready) WithStalled = InTurns(Plain, [&] { return ShowOnce(Stalled.D, Bytes); });
    ReadFrames = Reading.Frames();
    StalledFrames = Stalled.Frames();
  }
  const long DoorPeakKb = PeakRssKb(Headless.Pid), DoorPss = PssKb(Headless.Pid);
  const int Code = Quit(Headless);

  long Writes = -1;
  std::size_t SessionBytes = 0;
  const bool Counted = fs::exists("/usr/bin/strace") && CountedSession(Program, Board, Writes, SessionBytes);
  std::vector<double> Instructions;
  for (const BenchPicture& P : Pics) Instructions.push_back(InstructionsInShowFile(Program, Board, P.Number));

  // The paced picture, and a door idle at its prompt over the same seconds.
  Door PacedDoor = StartDoor(Program, Board, "", "off", "VISTORIN_BPS=" + std::to_string(PacedBps));
  Door Still = StartDoor(Program, Board, "", "off");
  const bool PacedReady = ToPrompt(PacedDoor) && ToPrompt(Still);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const double PacedCpu0 = CpuOf(PacedDoor.Pid), StillCpu0 = CpuOf(Still.Pid);
  const long PacedWake0 = Wakeups(PacedDoor.Pid), StillWake0 = Wakeups(Still.Pid);
  const auto Paced0 = Steady::now();
  Type(PacedDoor.Sock, "2\r");
  const bool PacedShown = PacedReady && ReadUntil(PacedDoor.Sock, PacedDoor.Got, PacedMark, 60000);
  const double PacedWall = Since(Paced0);
  const double PacedCpu = CpuOf(PacedDoor.Pid) - PacedCpu0, StillCpu = CpuOf(Still.Pid) - StillCpu0;
  const long PacedWake = Wakeups(PacedDoor.Pid) - PacedWake0, StillWake = Wakeups(Still.Pid) - StillWake0;
  Type(PacedDoor.Sock, " ");
  ReadUntil(PacedDoor.Sock, PacedDoor.Got, "to quit ? ");
  Quit(PacedDoor);
  Quit(Still);
  const double PacedBits = double(PacedPicture().size()) * 10 / PacedBps;

  // Idle doors at their prompt, and the old key wait's poll loop beside them.
  // The first door offers no watch socket at all, the second one of its
  // own; the rest share the board's directory (one of them offers node 1).
  std::vector<Door> Idle;
  fs::create_directories(Board / "run-idle");
  Idle.push_back(StartDoor(Program, Board, "", "off"));
  Idle.push_back(StartDoor(Program, Board, "", (Board / "run-idle").string()));
  for (unsigned I = 2; I < Doors; ++I) Idle.push_back(StartDoor(Program, Board));
  unsigned AtPrompt = 0;
  for (Door& D : Idle) AtPrompt += ToPrompt(D) ? 1 : 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the last screens painted, the waits begun
  pid_t Loop = PollLoop();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::vector<double> Cpu0;
  std::vector<long> Wake0;
  for (const Door& D : Idle) Cpu0.push_back(CpuOf(D.Pid)), Wake0.push_back(Wakeups(D.Pid));
  const double LoopCpu0 = CpuOf(Loop);
  const long LoopWake0 = Wakeups(Loop);
  auto Idle0 = Steady::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(IdleMs));
  const double IdleWall = Since(Idle0);
  double AllCpu = 0, OneCpu = 0, SocketCpu = 0;
  long OneWake = 0, SocketWake = 0;
  for (std::size_t I = 0; I < Idle.size(); ++I) {
    const double C = CpuOf(Idle[I].Pid) - Cpu0[I];
    AllCpu += C;
    if (I == 0) OneCpu = C, OneWake = Wakeups(Idle[I].Pid) - Wake0[I];
    if (I == 1) SocketCpu = C, SocketWake = Wakeups(Idle[I].Pid) - Wake0[I];
  }
  const double LoopCpu = CpuOf(Loop) - LoopCpu0;
  const long LoopWake = Wakeups(Loop) - LoopWake0;
  kill(Loop, SIGKILL);
  waitpid(Loop, nullptr, 0);
  for (Door& D : Idle) Quit(D);

  long TrueRss = -1, TruePss = -1;
  SmallestProgram(TrueRss, TruePss);
  fs::remove_all(Board);

  if (!StartUps.empty())
    std::printf("  start-up to the ANSI question: %6.2f ms; /bin/true start to exit: %.2f ms (median of 5; target: no worse than 3.2-3.5 ms)\n",
                Median(StartUps) * 1000, TrueStart * 1000);
  // What each picture is measured against (the figures a board can expect).
  const char* const HeadlessTarget[] = {"target >= 0.05, aim 0.2", "target >= 0.15", "target >= 0.1, aim 0.25"};
  const char* const WatchedTarget[] = {"target >= 0.03", "target >= 0.06", "no target"};
  for (std::size_t I = 0; I < Pics.size(); ++I) {
    const PictureFigures& F = Figures[I];
    const BenchPicture& P = Pics[I];
    if (!F.Shows.Taken()) {
      std::printf("  %s: the door did not show it\n", P.What);
    } else {
      std::printf("  %s, headless: %7.1f MB/s; one write of the same bytes: %7.1f MB/s; ratio %s (%s; median (min-max) of %d rounds of a write and a showing, after warm-up)\n",
                  P.What, double(F.Bytes) / MB / Median(F.Shows.B), double(P.Bytes.size()) / MB / Median(F.Shows.A),
                  F.Shows.Spread().c_str(), HeadlessTarget[I], Pairs);
    }
    if (!F.WatchedShows.Taken()) {
      std::printf("  %s, sysop watching: not measured (no pty, or the door did not show it)\n", P.What);
    } else {
      std::printf("  %s, sysop watching: %7.1f MB/s; one write in turns: %7.1f MB/s; ratio %s (%s); %.2f MB painted on LOCAL_TTY a showing\n",
                  P.What, double(F.WatchedBytes) / MB / Median(F.WatchedShows.B),
                  double(P.Bytes.size()) / MB / Median(F.WatchedShows.A), F.WatchedShows.Spread().c_str(), WatchedTarget[I],
                  double(F.Painted) / MB);
    }
  }
  if (WithReader.Taken() && WithStalled.Taken()) {
    std::printf("  1 MB picture's speed with a watcher that reads: %s x headless (%zu frames sent); with one that never reads: %s x headless (%zu frames read) (target: within a few percent; in turns with the headless door)\n",
                WithReader.Spread().c_str(), ReadFrames, WithStalled.Spread().c_str(), StalledFrames);
  } else {
    std::printf("  1 MB picture with watchers: not measured\n");
  }
  if (Counted)
    std::printf("  whole session with the 1 MB picture: %zu bytes in %ld write calls, %.3f per KB (target <= 0.25)\n",
                SessionBytes, Writes, double(Writes) / (double(SessionBytes) / 1024));
  else
    std::printf("  write calls not counted (needs /usr/bin/strace)\n");
  for (std::size_t I = 0; I < Pics.size(); ++I) {
    if (Instructions[I] > 0)
      std::printf("  instructions per byte inside ShowFile (callgrind), %s: %.1f%s; one write: a copy, about 1\n",
                  Pics[I].What, Instructions[I] / double(Pics[I].Bytes.size()), I == 1 ? " (target <= 10)" : "");
    else
      std::printf("  instructions per byte inside ShowFile, %s: not counted (needs /usr/bin/valgrind)\n", Pics[I].What);
  }
  std::printf("  one idle door, %.1f s: %.2f wake-ups/s (target <= 1), %.4f%% CPU; the old 100 ms poll loop: %.2f wake-ups/s, %.4f%% CPU\n",
              IdleWall, double(OneWake) / IdleWall, 100 * OneCpu / IdleWall, double(LoopWake) / IdleWall,
              100 * LoopCpu / IdleWall);
  std::printf("  one idle door without a watch socket: %.2f wake-ups/s, %.4f%% CPU; with one offered: %.2f wake-ups/s, %.4f%% CPU (target: no difference beyond noise)\n",
              double(OneWake) / IdleWall, 100 * OneCpu / IdleWall, double(SocketWake) / IdleWall,
              100 * SocketCpu / IdleWall);
  std::printf("  %u idle doors (%u at the prompt), %.1f s: %.3f%% of one core together (target < 0.5%%); %u poll loops would be %.3f%%\n",
              Doors, AtPrompt, IdleWall, 100 * AllCpu / IdleWall, Doors, 100 * LoopCpu * Doors / IdleWall);
  if (PacedShown)
    std::printf("  a %zu-byte picture at VISTORIN_BPS=%u: %.2f s (its bits take %.2f s); CPU %.3f%%, %.1f wake-ups/s while it plays; a door idle at its prompt meanwhile: %.4f%%, %.2f wake-ups/s; the old 100 ms poll loop: %.4f%%, %.2f wake-ups/s\n",
                PacedPicture().size(), PacedBps, PacedWall, PacedBits, 100 * PacedCpu / PacedWall,
                double(PacedWake) / PacedWall, 100 * StillCpu / PacedWall, double(StillWake) / PacedWall,
                100 * LoopCpu / IdleWall, double(LoopWake) / IdleWall);
  else
    std::printf("  the paced picture was not shown\n");
  std::printf("  at the prompt: peak RSS %.1f MB; resident: the door's own file %.2f MB, shared libraries %.2f MB, the rest %.2f MB; /bin/sleep: %.1f MB\n",
              PromptPeakKb / 1024.0, PromptResident.Own / 1024.0, PromptResident.Libraries / 1024.0,
              PromptResident.Rest / 1024.0, TrueRss / 1024.0);
  std::printf("  after the picture: peak RSS %.1f MB, PSS %.1f MB (target: no worse than 3.6 MB); /bin/sleep: %.1f MB, %.1f MB; exit code %d\n",
              DoorPeakKb / 1024.0, DoorPss / 1024.0, TrueRss / 1024.0, TruePss / 1024.0, Code);
}
