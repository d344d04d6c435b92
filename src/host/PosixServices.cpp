#include "host/PosixServices.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kit/TextHelpers.h"

namespace torvex::host {

DateTime LocalCalendar::At(std::int64_t Seconds, long Nanoseconds) {
  // Within the known minute (the usual case, asked twice a line): only the
  // seconds and hundredths move. The unsigned difference is out of range
  // for a second before the minute as well as one after it.
  if (!Known || static_cast<std::uint64_t>(Seconds - MinuteStart) >= 60) return Afresh(Seconds, Nanoseconds);
  DateTime D = Minute;
  D.Second = static_cast<int>(Seconds - MinuteStart);
  D.Hundredths = static_cast<int>(Nanoseconds / 10000000);
  return D;
}

DateTime LocalCalendar::Afresh(std::int64_t Seconds, long Nanoseconds) {
  const time_t T = static_cast<time_t>(Seconds);
  struct tm Tm;
  localtime_r(&T, &Tm);
  Minute = DateTime{};
  Minute.Year = Tm.tm_year + 1900;
  Minute.Month = Tm.tm_mon + 1;
  Minute.Day = Tm.tm_mday;
  Minute.Hour = Tm.tm_hour;
  Minute.Minute = Tm.tm_min;
  MinuteStart = Seconds - Tm.tm_sec;
  // A leap second (tm_sec 60, in the "right/" zones) is not kept.
  Known = Tm.tm_sec < 60;
  DateTime D = Minute;
  D.Second = Tm.tm_sec;
  D.Hundredths = static_cast<int>(Nanoseconds / 10000000);
  return D;
}

DateTime PosixClock::Now() {
  // The session clock reads the time twice for every line it sends: the
  // coarse clock costs a third of the precise one here (11 ns against
  // 32), and its tick of a few milliseconds is nothing to five-second
  // slots, minutes and the seconds of a log entry.
  struct timespec Ts;
  clock_gettime(CLOCK_REALTIME_COARSE, &Ts);
  return Calendar.At(Ts.tv_sec, Ts.tv_nsec);
}

std::uint64_t PosixClock::MonotonicMs() {
  struct timespec Ts;
  clock_gettime(CLOCK_MONOTONIC, &Ts);
  return static_cast<std::uint64_t>(Ts.tv_sec) * 1000u + static_cast<std::uint64_t>(Ts.tv_nsec / 1000000);
}

std::uint64_t CoarseClock::MonotonicMs() {
  struct timespec Ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &Ts);
  return static_cast<std::uint64_t>(Ts.tv_sec) * 1000u + static_cast<std::uint64_t>(Ts.tv_nsec / 1000000);
}

std::string PosixEnv::Get(std::string_view Name) {
  const char* V = std::getenv(std::string(Name).c_str());
  return V ? std::string(V) : std::string();
}

std::string AppendProblem(const std::string& Path) {
  struct stat St;
  if (stat(Path.c_str(), &St) == 0) {
    if (S_ISDIR(St.st_mode)) return Path + " is a directory";
    if (!S_ISREG(St.st_mode)) return Path + " is not a regular file";
    if (faccessat(AT_FDCWD, Path.c_str(), W_OK, AT_EACCESS) != 0) return "cannot write " + Path + ": " + std::strerror(errno);
    return "";
  }
  if (errno != ENOENT) return "cannot reach " + Path + ": " + std::strerror(errno);
  std::size_t Slash = Path.find_last_of('/');
  std::string Dir = Slash == std::string::npos ? "." : Slash == 0 ? "/" : Path.substr(0, Slash);
  if (faccessat(AT_FDCWD, Dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return "cannot create " + Path + " in " + Dir + ": " + std::strerror(errno);
  return "";
}

void SleepMs(unsigned Ms) {
  struct timespec Ts{static_cast<time_t>(Ms / 1000), static_cast<long>(Ms % 1000) * 1000000L};
  while (nanosleep(&Ts, &Ts) != 0 && errno == EINTR) {
  }
}

int DosError(int Errno, bool Write) {
  switch (Errno) {
    case ENOENT: return 2;
    // A path DOS could not follow: a directory missing or not one, a name
    // longer than the file system takes, links in a loop.
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return 3;
    case EACCES: case EPERM: case EROFS: return 5;
    case EMFILE: case ENFILE: return 4;
    case EBADF: return 6;
    case EISDIR: return 5;
    case ENOSPC: case EDQUOT: case EFBIG: return 101;
    default: return Write ? 101 : 100;
  }
}

namespace {

// Splits "dir/name" into the directory ("" for the current one) and the name.
void SplitPath(const std::string& Path, std::string& Dir, std::string& Base) {
  auto Slash = Path.find_last_of('/');
  if (Slash == std::string::npos) { Dir.clear(); Base = Path; return; }
  Dir = Path.substr(0, Slash + 1);
  Base = Path.substr(Slash + 1);
}

bool Exists(const std::string& Path) {
  struct stat St;
  return lstat(Path.c_str(), &St) == 0;
}

// The entry of Dir whose name matches Base without regard to case: the exact
// spelling first, then the first other match in name order (so the choice
// does not depend on the order readdir happens to give).
bool FindNoCase(const std::string& Dir, const std::string& Base, std::string& Found) {
  DIR* D = opendir(Dir.empty() ? "." : Dir.c_str());
  if (!D) return false;
  bool Any = false;
  while (struct dirent* E = readdir(D)) {
    std::string_view N = E->d_name;
    if (N == "." || N == "..") continue;
    if (EqualNoCase(N, Base) && (!Any || N < Found)) {
      Found = std::string(N);
      Any = true;
    }
  }
  closedir(D);
  return Any;
}

// The path as it stands on disk: each component that does not exist as
// spelled is looked up without regard to case.
std::string ResolvePath(std::string_view Name) {
  std::string In(Name);
  if (In.empty() || Exists(In)) return In;
  std::string Out;
  std::size_t Pos = 0;
  if (In[0] == '/') { Out = "/"; Pos = 1; }
  while (Pos <= In.size()) {
    std::size_t Next = In.find('/', Pos);
    std::string Part = In.substr(Pos, Next == std::string::npos ? std::string::npos : Next - Pos);
    if (!Part.empty()) {
      std::string Try = Out + Part;
      if (!Exists(Try) && Part != "." && Part != "..") {
        std::string Found;
        if (FindNoCase(Out, Part, Found)) Try = Out + Found;
      }
      Out = Try;
    }
    if (Next == std::string::npos) break;
    Out += '/';
    Pos = Next + 1;
  }
  return Out;
}

class PosixHandle : public FileHandle {
 public:
  explicit PosixHandle(int F) : Fd(F) {}
  ~PosixHandle() override { if (Fd >= 0) ::close(Fd); }

  int Read(void* Buffer, std::size_t Size, std::size_t& Got) override {
    Got = 0;
    if (Fd < 0) return 103;
    for (;;) {
      ssize_t N = ::read(Fd, Buffer, Size);
      if (N >= 0) { Got = static_cast<std::size_t>(N); return 0; }
      if (errno != EINTR) return DosError(errno);
    }
  }
  int Write(const void* Buffer, std::size_t Size) override {
    if (Fd < 0) return 103;
    const char* P = static_cast<const char*>(Buffer);
    while (Size > 0) {
      ssize_t N = ::write(Fd, P, Size);
      if (N < 0) {
        if (errno == EINTR) continue;
        return DosError(errno, true);
      }
      if (N == 0) return 101;
      P += N;
      Size -= static_cast<std::size_t>(N);
    }
    return 0;
  }
  int AppendWhole(const void* Buffer, std::size_t Size) override {
    if (Fd < 0) return 103;
    // Doors of other nodes append to the same log. The lock keeps their
    // pieces apart and lets a piece that did not fit be cut away without
    // taking another's with it. A lock that another process keeps for long
    // (it holds it only for one write) is not waited for: the piece then
    // goes in one write, which O_APPEND keeps whole on a local file system.
    bool Locked = false;
    for (int Try = 0; Try < 100 && !Locked; ++Try) {
      if (::flock(Fd, LOCK_EX | LOCK_NB) == 0) Locked = true;
      else if (errno == EWOULDBLOCK || errno == EINTR) SleepMs(10);
      else break;  // a file system without locks
    }
    struct stat St;
    std::int64_t Start = fstat(Fd, &St) == 0 ? St.st_size : -1;
    std::size_t Done = 0;
    int Err = 0;
    const char* P = static_cast<const char*>(Buffer);
    while (Done < Size) {
      ssize_t N = ::write(Fd, P + Done, Size - Done);
      if (N < 0 && errno == EINTR) continue;
      if (N <= 0) {
        Err = N < 0 ? DosError(errno, true) : 101;
        break;
      }
      Done += static_cast<std::size_t>(N);
    }
    if (Err != 0 && Done > 0 && Start >= 0) {
      // A torn entry would run on into the next one: the part that went
      // in is cut away. Without the lock only while nothing came after it.
      if (Locked || (fstat(Fd, &St) == 0 && St.st_size == Start + static_cast<std::int64_t>(Done))) {
        [[maybe_unused]] int Cut = ::ftruncate(Fd, Start);
      }
    }
    if (Locked) ::flock(Fd, LOCK_UN);
    return Err;
  }
  int Seek(std::int64_t Offset) override {
    if (Fd < 0) return 103;
    return ::lseek(Fd, Offset, SEEK_SET) < 0 ? DosError(errno) : 0;
  }
  int Size(std::int64_t& Out) override {
    struct stat St;
    if (Fd < 0) return 103;
    if (fstat(Fd, &St) != 0) return DosError(errno);
    Out = St.st_size;
    return 0;
  }
  int Sync() override {
    if (Fd < 0) return 103;
    return ::fsync(Fd) != 0 && errno != EINVAL ? DosError(errno, true) : 0;
  }
  int Close() override {
    if (Fd < 0) return 103;
    int R = ::close(Fd);
    Fd = -1;
    return R != 0 ? DosError(errno, true) : 0;
  }

 private:
  int Fd;
};

// ENOENT for a name whose directory is missing is DOS's "path not found".
int OpenError(int Errno, const std::string& Path) {
  if (Errno == ENOENT) {
    std::string Dir, Base;
    SplitPath(Path, Dir, Base);
    if (!Dir.empty() && !Exists(Dir)) return 3;
  }
  return DosError(Errno);
}

}  // namespace

int PosixFiles::Open(std::string_view Name, OpenMode Mode, std::unique_ptr<FileHandle>& Out) {
  Out.reset();
  if (Name.empty()) return 2;
  std::string Path = ResolvePath(Name);
  int Flags = O_CLOEXEC;
  switch (Mode) {
    case OpenMode::Read: Flags |= O_RDONLY; break;
    case OpenMode::ReadWrite: Flags |= O_RDWR; break;
    case OpenMode::Create: Flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case OpenMode::Append: Flags |= O_WRONLY | O_APPEND; break;
    case OpenMode::CreateNew: Flags |= O_WRONLY | O_APPEND | O_CREAT | O_EXCL; break;
  }
  // Not blocking in the open: a FIFO where a board's file should be would
  // hold the door there until something opened its other end.
  Flags |= O_NONBLOCK;
  int Fd;
  do Fd = ::open(Path.c_str(), Flags, 0666);
  while (Fd < 0 && errno == EINTR);
  if (Fd < 0) {
    if (errno == EEXIST && Mode == OpenMode::CreateNew) return 80;
    // A FIFO nobody reads, opened for writing; a device that is not there.
    if (errno == ENXIO || errno == ENODEV) return 5;
    return OpenError(errno, Path);
  }
  // Regular files only. DOS could not open a directory as a file; a FIFO
  // or a device (a DOOR.SYS that is /dev/zero) would hang the door or feed
  // it an endless line, and neither is a file a board hands over.
  struct stat St;
  if (fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode) || fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(Fd);
    return 5;
  }
  Out = std::make_unique<PosixHandle>(Fd);
  return 0;
}

int PosixFiles::Rename(std::string_view From, std::string_view To) {
  std::string F = ResolvePath(From), T = ResolvePath(To);
  if (::rename(F.c_str(), T.c_str()) != 0) return OpenError(errno, F);
  return 0;
}

void PosixFiles::CopyAccess(std::string_view From, std::string_view To) {
  struct stat St {};
  std::string F = ResolvePath(From), T = ResolvePath(To);
  if (::stat(F.c_str(), &St) != 0) return;
  // The owner first: a change of owner may clear set-id bits that the mode
  // then puts back. Only root may give a file away; an ordinary user may
  // still give it the board's group when it belongs to it. What is refused
  // leaves the file as this process made it.
  if (::chown(T.c_str(), St.st_uid, St.st_gid) != 0) {
    [[maybe_unused]] int GroupOnly = ::chown(T.c_str(), static_cast<uid_t>(-1), St.st_gid);
  }
  [[maybe_unused]] int Mode = ::chmod(T.c_str(), St.st_mode & 07777);
}

int PosixFiles::Remove(std::string_view Name) {
  std::string P = ResolvePath(Name);
  if (::unlink(P.c_str()) != 0) return OpenError(errno, P);
  return 0;
}

int PosixFiles::FindFirst(std::string_view Name, std::uint8_t Mask, FoundEntry& Out) {
  std::string Dir, Pattern;
  SplitPath(ResolvePath(Name), Dir, Pattern);
  if (Pattern.empty()) return 18;
  DIR* D = opendir(Dir.empty() ? "." : Dir.c_str());
  if (!D) return Exists(Dir) ? 5 : 3;
  // DOS patterns ignore case; fnmatch with FNM_CASEFOLD does the same. DOS
  // knows only * and ?: brackets and backslashes are plain characters of a
  // name, so they are escaped.
  std::string Glob;
  for (char C : Pattern) {
    if (C == '[' || C == ']' || C == '\\') Glob += '\\';
    Glob += C;
  }
  std::vector<std::string> Names;
  while (struct dirent* E = readdir(D)) {
    std::string N = E->d_name;
    if (N == "." || N == "..") continue;
    if (fnmatch(Glob.c_str(), N.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0) Names.push_back(N);
  }
  closedir(D);
  std::sort(Names.begin(), Names.end());
  // The exact spelling wins over other spellings, as the lookup elsewhere does.
  auto Exact = std::find(Names.begin(), Names.end(), Pattern);
  if (Exact != Names.end()) std::rotate(Names.begin(), Exact, Exact + 1);
  for (const std::string& N : Names) {
    struct stat St;
    if (stat((Dir + N).c_str(), &St) != 0) continue;
    std::uint8_t Attr = 0;
    if (S_ISDIR(St.st_mode)) Attr |= AttrDirectory;
    else Attr |= AttrArchive;
    if (N[0] == '.') Attr |= AttrHidden;  // Unix's hidden files
    if (access((Dir + N).c_str(), W_OK) != 0 && errno == EACCES) Attr |= AttrReadOnly;
    // DOS search: hidden, system and directory entries only when asked for.
    std::uint8_t Special = Attr & (AttrHidden | AttrSystem | AttrDirectory);
    if ((Special & ~Mask) != 0) continue;
    Out.Name = N;
    Out.Size = S_ISDIR(St.st_mode) ? 0 : St.st_size;
    Out.Attr = Attr;
    return 0;
  }
  return 18;
}

int PosixFiles::GetCurrentDir(std::string& Out) {
  std::vector<char> Buf(4096);
  if (!getcwd(Buf.data(), Buf.size())) return DosError(errno);
  Out = Buf.data();
  return 0;
}

int PosixFiles::ChangeDir(std::string_view Path) {
  std::string P = ResolvePath(Path);
  if (::chdir(P.c_str()) != 0) return errno == ENOENT || errno == ENOTDIR ? 3 : DosError(errno);
  return 0;
}

std::string PosixFiles::Resolve(std::string_view Name) { return ResolvePath(Name); }

}  // namespace torvex::host
