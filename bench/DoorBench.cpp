// The real door, build/vistorin, on a board with a 1 MB picture, the caller
// on a socketpair that this program drains: start-up to the ANSI question,
// write calls per KB and throughput of the picture against one write of
// the same bytes, CPU of the door idle at its prompt against the busy loop
// a DOS door ran, and the door's peak memory against /bin/true's.
//
// DOOR_BENCH_IDLE_MS shortens the idle measurement (default 10000 ms).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

void WriteFile(const fs::path& P, const std::string& Bytes) {
  std::ofstream Out(P, std::ios::binary);
  Out << Bytes;
}

fs::path MakeBoard(const std::string& Pic) {
  fs::path Dir = fs::temp_directory_path() / ("vistorin-doorbench-" + std::to_string(getpid()));
  fs::create_directories(Dir);
  WriteFile(Dir / "door.cfg", "1\r\n" + Dir.string() + "/\r\nDOOR.SYS\r\n");
  WriteFile(Dir / "DOOR.SYS",
            "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nBENCH CALLER\r\nHarbour Town\r\n"
            "555 555-0100\r\n555 555-0101\r\n\r\n100\r\n12\r\n12-22-26\r\n3600\r\n60\r\nGR\r\n24\r\nY\r\n"
            "\r\n\r\n\r\n12-31-99\r\n1\r\nY\r\n0\r\n0\r\n0\r\n");
  WriteFile(Dir / "!VIST10.ASC", "\x1b[1;33mVISTORIN\r\n");
  WriteFile(Dir / "menu.ans", "1) a large picture\r\n");
  WriteFile(Dir / "1.ans", Pic);
  return Dir;
}

/// Starts Program in Dir with the caller's end of a socketpair as
/// descriptor 3 and nothing on standard input and output; Sock gets ours.
pid_t Start(const std::string& Program, const std::vector<std::string>& Args, const fs::path& Dir, int& Sock) {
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
    char Com[] = "FOSSIL_COM1=fd:3";
    char Path[] = "PATH=/usr/bin:/bin";
    char Term[] = "TERM=dumb";
    char* Env[] = {Com, Path, Term, nullptr};
    execve(Program.c_str(), Argv.data(), Env);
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

/// CPU seconds the process has used so far (/proc/PID/stat).
double CpuOf(pid_t Pid) {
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

// The DOS door's key wait: read the clock and look for a key without pause.
double BusyLoopCpuShare(double Seconds) {
  std::clock_t C0 = std::clock();
  auto T0 = Steady::now();
  volatile long Minute = 0;
  while (Since(T0) < Seconds) Minute = std::time(nullptr) / 60;
  (void)Minute;
  return double(std::clock() - C0) / CLOCKS_PER_SEC / Since(T0);
}

/// The process's peak resident memory so far, in kB (VmHWM): its own, not
/// the forking parent's pages that the rusage figure would also count.
long PeakRssKb(pid_t Pid) {
  std::ifstream In("/proc/" + std::to_string(Pid) + "/status");
  std::string Key;
  while (In >> Key) {
    if (Key == "VmHWM:") {
      long V;
      In >> V;
      return V;
    }
    In.ignore(1 << 10, '\n');
  }
  return -1;
}

// Start-up of /bin/true and the peak memory of /bin/sleep: the least a
// program costs here.
void SmallestProgram(double& Seconds, long& PeakKb) {
  auto T0 = Steady::now();
  pid_t Pid = fork();
  if (Pid == 0) {
    execl("/bin/true", "true", nullptr);
    _exit(127);
  }
  int Status;
  waitpid(Pid, &Status, 0);
  Seconds = Since(T0);
  Pid = fork();
  if (Pid == 0) {
    execl("/bin/sleep", "sleep", "1", nullptr);
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  PeakKb = PeakRssKb(Pid);
  kill(Pid, SIGKILL);
  waitpid(Pid, &Status, 0);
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

std::string SelfDir() {
  std::error_code Ec;
  fs::path Exe = fs::read_symlink("/proc/self/exe", Ec);
  return Exe.parent_path().string();
}

}  // namespace

void RunDoorBench() {
  std::printf("the door (vistorin, caller on a drained socketpair)\n");
  const std::string Program = SelfDir() + "/vistorin";
  if (!fs::exists(Program)) {
    std::printf("  %s is not built\n", Program.c_str());
    return;
  }
  const std::string Pic = Picture();
  const fs::path Board = MakeBoard(Pic);
  unsigned IdleMs = 10000;
  if (const char* E = std::getenv("DOOR_BENCH_IDLE_MS")) IdleMs = static_cast<unsigned>(std::strtoul(E, nullptr, 10));

  int Sock;
  std::string Got;
  auto T0 = Steady::now();
  pid_t Pid = Start(Program, {(Board / "door.cfg").string()}, Board, Sock);
  bool Asked = ReadUntil(Sock, Got, "[Y/N] ? ");
  double StartUp = Since(T0);
  Type(Sock, "Y\r");
  bool Ready = Asked && ReadUntil(Sock, Got, "continue..");
  Type(Sock, " ");
  Ready = Ready && ReadUntil(Sock, Got, "to quit ? ");

  // The idle door at its prompt.
  double Cpu0 = CpuOf(Pid);
  auto Idle0 = Steady::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(IdleMs));
  double IdleWall = Since(Idle0), IdleCpu = CpuOf(Pid) - Cpu0;

  // The picture.
  std::size_t Before = Got.size();
  auto P0 = Steady::now();
  Type(Sock, "1\r");
  bool Shown = Ready && ReadUntil(Sock, Got, EndMark, 60000);
  double Show = Since(P0);
  std::size_t Bytes = Got.size() - Before;
  const long DoorPeakKb = PeakRssKb(Pid);

  Type(Sock, " ");
  ReadUntil(Sock, Got, "to quit ? ");
  Type(Sock, "\r");
  ReadUntil(Sock, Got, "\x01never", 3000);
  int Status = 0;
  waitpid(Pid, &Status, 0);
  close(Sock);
  long Writes = -1;
  std::size_t SessionBytes = 0;
  bool Counted = fs::exists("/usr/bin/strace") && CountedSession(Program, Board, Writes, SessionBytes);
  fs::remove_all(Board);
  if (!Shown) {
    std::printf("  the door did not show the picture (%zu bytes received)\n", Got.size());
    return;
  }

  double Direct = OneWrite(Pic);
  double Busy = BusyLoopCpuShare(1.0);
  double TrueStart;
  long TrueRss;
  SmallestProgram(TrueStart, TrueRss);
  const double MB = 1048576.0;
  std::printf("  start-up to the ANSI question: %6.1f ms (target < 20 ms); /bin/true start to exit: %.1f ms\n",
              StartUp * 1000, TrueStart * 1000);
  if (Counted)
    std::printf("  whole session with the 1 MB picture: %zu bytes in %ld write calls, %.3f per KB (target <= 1)\n",
                SessionBytes, Writes, double(Writes) / (double(SessionBytes) / 1024));
  else
    std::printf("  write calls not counted (needs /usr/bin/strace)\n");
  std::printf("  1 MB picture: %7.1f MB/s; one write of the same bytes: %7.1f MB/s; ratio %.3f (target >= 0.333)\n",
              double(Bytes) / MB / Show, double(Pic.size()) / MB / Direct, Direct / Show);
  std::printf("  idle at the prompt: %.3f s CPU over %.1f s = %.3f%% (target < 1%%); busy loop: %.1f%%\n", IdleCpu,
              IdleWall, 100 * IdleCpu / IdleWall, 100 * Busy);
  std::printf("  peak RSS after the picture: %.1f MB (target < 8 MB); /bin/sleep: %.1f MB; exit code %d\n",
              DoorPeakKb / 1024.0,
              TrueRss / 1024.0, WIFEXITED(Status) ? WEXITSTATUS(Status) : -1);
}
