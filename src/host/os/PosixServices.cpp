#include "host/os/PosixServices.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/os/OwnedFd.h"
#include "kit/DosError.h"
#include "kit/OutsideText.h"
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

bool LocaleReadsUtf8() {
  PosixEnv Env;
  return Utf8Locale(Env.Get("LC_ALL"), Env.Get("LC_CTYPE"), Env.Get("LANG"));
}

namespace {

// A link the door may write through: its own user's or root's. Anyone
// else's may have been planted to make the door write where they may not.
bool TrustedLinkOwner(uid_t Owner) { return Owner == geteuid() || Owner == 0; }

// What a link's text names, read relative to the link's directory.
std::string LinkedPath(const std::string& Link, const std::string& Text) {
  if (!Text.empty() && Text[0] == '/') return Text;
  const std::size_t Slash = Link.find_last_of('/');
  return Slash == std::string::npos ? Text : Link.substr(0, Slash + 1) + Text;
}

constexpr int MaxLinks = 8;

}  // namespace

LinkLook LookAtLink(const std::string& Path) {
  LinkLook Out;
  std::string At = Path;
  for (int Links = 0; Links < MaxLinks; ++Links) {
    struct stat St;
    if (lstat(At.c_str(), &St) != 0 || !S_ISLNK(St.st_mode)) return Out;
    std::vector<char> Buf(PATH_MAX + 1);
    const ssize_t N = readlink(At.c_str(), Buf.data(), Buf.size());
    if (N <= 0 || static_cast<std::size_t>(N) >= Buf.size()) return Out;
    const std::string Text(Buf.data(), static_cast<std::size_t>(N));
    if (Links == 0) Out.Target = Text;
    Out.IsLink = true;
    if (!TrustedLinkOwner(St.st_uid)) {
      Out.Trusted = false;
      Out.Owner = St.st_uid;
      Out.Untrusted = At;
      return Out;
    }
    At = LinkedPath(At, Text);
    Out.Final = At;
  }
  return Out;
}

std::string ReplaceProblem(const std::string& Path) {
  struct stat St;
  if (lstat(Path.c_str(), &St) == 0) {
    if (S_ISDIR(St.st_mode)) return Path + " is a directory";
    if (S_ISREG(St.st_mode) && faccessat(AT_FDCWD, Path.c_str(), W_OK, AT_EACCESS) != 0)
      return "cannot write " + Path + ": " + std::strerror(errno);
    if (!S_ISREG(St.st_mode) && !S_ISLNK(St.st_mode)) return Path + " is not a regular file";
  } else if (errno != ENOENT) {
    return "cannot reach " + Path + ": " + std::strerror(errno);
  }
  std::size_t Slash = Path.find_last_of('/');
  std::string Dir = Slash == std::string::npos ? "." : Slash == 0 ? "/" : Path.substr(0, Slash);
  if (faccessat(AT_FDCWD, Dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return "cannot create files in " + Dir + ": " + std::strerror(errno);
  return "";
}

std::string AppendProblem(const std::string& Given) {
  const LinkLook L = LookAtLink(Given);
  if (L.IsLink && !L.Trusted)
    return Given + " is a link owned by uid " + std::to_string(L.Owner) +
           " (neither the door's user nor root), which the door does not write through";
  // Through the door's own link: where it leads.
  const std::string Path = L.IsLink ? L.Final : Given;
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
    case ENOENT: return DosFileNotFound;
    // A path DOS could not follow: a directory missing or not one, a name
    // longer than the file system takes, links in a loop.
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return DosPathNotFound;
    case EACCES: case EPERM: case EROFS: return DosAccessDenied;
    case EMFILE: case ENFILE: return DosTooManyOpenFiles;
    case EBADF: return DosBadHandle;
    case EISDIR: return DosAccessDenied;
    case ENOSPC: case EDQUOT: case EFBIG: return IoWriteError;
    default: return Write ? IoWriteError : IoReadError;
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
  explicit PosixHandle(OwnedFd F) : File(std::move(F)) {}

  int Read(void* Buffer, std::size_t Size, std::size_t& Got) override {
    Got = 0;
    if (!File) return IoFileNotOpen;
    for (;;) {
      ssize_t N = ::read(File.Get(), Buffer, Size);
      if (N >= 0) { Got = static_cast<std::size_t>(N); return 0; }
      if (errno != EINTR) return DosError(errno);
    }
  }
  int Write(const void* Buffer, std::size_t Size) override {
    if (!File) return IoFileNotOpen;
    const char* P = static_cast<const char*>(Buffer);
    while (Size > 0) {
      ssize_t N = ::write(File.Get(), P, Size);
      if (N < 0) {
        if (errno == EINTR) continue;
        return DosError(errno, true);
      }
      if (N == 0) return IoWriteError;
      P += N;
      Size -= static_cast<std::size_t>(N);
    }
    return 0;
  }
  int AppendWhole(const void* Buffer, std::size_t Size) override {
    if (!File) return IoFileNotOpen;
    // Doors of other nodes append to the same log. The lock keeps their
    // pieces apart and lets a piece that did not fit be cut away without
    // taking another's with it. A lock that another process keeps for long
    // (it holds it only for one write) is not waited for: the piece then
    // goes in one write, which O_APPEND keeps whole on a local file system.
    bool Locked = false;
    for (int Try = 0; Try < 100 && !Locked; ++Try) {
      if (::flock(File.Get(), LOCK_EX | LOCK_NB) == 0) Locked = true;
      else if (errno == EWOULDBLOCK || errno == EINTR) SleepMs(10);
      else break;  // a file system without locks
    }
    struct stat St;
    std::int64_t Start = fstat(File.Get(), &St) == 0 ? St.st_size : -1;
    std::size_t Done = 0;
    int Err = 0;
    const char* P = static_cast<const char*>(Buffer);
    while (Done < Size) {
      ssize_t N = ::write(File.Get(), P + Done, Size - Done);
      if (N < 0 && errno == EINTR) continue;
      if (N <= 0) {
        Err = N < 0 ? DosError(errno, true) : IoWriteError;
        break;
      }
      Done += static_cast<std::size_t>(N);
    }
    if (Err != 0 && Done > 0 && Start >= 0) {
      // A torn entry would run on into the next one: the part that went
      // in is cut away. Without the lock only while nothing came after it.
      if (Locked || (fstat(File.Get(), &St) == 0 && St.st_size == Start + static_cast<std::int64_t>(Done))) {
        [[maybe_unused]] int Cut = ::ftruncate(File.Get(), Start);
      }
    }
    if (Locked) ::flock(File.Get(), LOCK_UN);
    return Err;
  }
  int Seek(std::int64_t Offset) override {
    if (!File) return IoFileNotOpen;
    return ::lseek(File.Get(), Offset, SEEK_SET) < 0 ? DosError(errno) : 0;
  }
  int Size(std::int64_t& Out) override {
    struct stat St;
    if (!File) return IoFileNotOpen;
    if (fstat(File.Get(), &St) != 0) return DosError(errno);
    Out = St.st_size;
    return 0;
  }
  int Sync() override {
    if (!File) return IoFileNotOpen;
    return ::fsync(File.Get()) != 0 && errno != EINVAL ? DosError(errno, true) : 0;
  }
  void TakeAccessOf(std::string_view Like) override {
    struct stat St;
    // Only a regular file's access: a link's target is nobody's choice here.
    if (!File || lstat(ResolvePath(Like).c_str(), &St) != 0 || !S_ISREG(St.st_mode)) return;
    // Through the descriptor, never by name: the name may be swapped for a
    // link meanwhile. The owner first: a change of owner may clear set-id
    // bits that the mode then puts back. Only root may give a file away;
    // an ordinary user may still give it the board's group when it belongs
    // to it. What is refused leaves the file as this process made it.
    if (::fchown(File.Get(), St.st_uid, St.st_gid) != 0) {
      [[maybe_unused]] int GroupOnly = ::fchown(File.Get(), static_cast<uid_t>(-1), St.st_gid);
    }
    [[maybe_unused]] int Mode = ::fchmod(File.Get(), St.st_mode & 07777);
  }
  int Close() override {
    if (!File) return IoFileNotOpen;
    return File.Close() != 0 ? DosError(errno, true) : 0;
  }

 private:
  OwnedFd File;
};

// A new file written under a name of its own beside Target and renamed
// over it at Close: Target is never truncated or half written, and a link
// standing there is replaced, not followed.
class ReplacingHandle : public PosixHandle {
 public:
  ReplacingHandle(OwnedFd F, std::string T, std::string N)
      : PosixHandle(std::move(F)), Temp(std::move(T)), Target(std::move(N)) {}
  ~ReplacingHandle() override {
    if (!Temp.empty()) ::unlink(Temp.c_str());
  }
  void TakeAccessOf(std::string_view Like) override {
    AccessTaken = true;
    PosixHandle::TakeAccessOf(Like);
  }
  int Close() override {
    if (Temp.empty()) return IoFileNotOpen;
    // The access of the file it replaces, as truncating that file kept it.
    if (!AccessTaken) PosixHandle::TakeAccessOf(Target);
    int Err = PosixHandle::Close();
    if (Err == 0 && ::rename(Temp.c_str(), Target.c_str()) != 0) Err = DosError(errno, true);
    if (Err != 0) ::unlink(Temp.c_str());
    Temp.clear();
    return Err;
  }

 private:
  std::string Temp, Target;
  bool AccessTaken = false;
};

// Six letters or digits nobody can guess ahead.
std::string RandomSuffix() {
  static const char Chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char Bytes[6];
  if (getrandom(Bytes, sizeof Bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof Bytes)) {
    // No entropy yet (early boot): the clock and the process, which the
    // exclusive create below makes safe in any case.
    static unsigned Count = 0;
    struct timespec Ts;
    clock_gettime(CLOCK_MONOTONIC, &Ts);
    std::uint64_t V = static_cast<std::uint64_t>(Ts.tv_nsec) ^ (static_cast<std::uint64_t>(getpid()) << 32) ^ ++Count;
    for (unsigned char& B : Bytes) {
      B = static_cast<unsigned char>(V);
      V = V * 6364136223846793005ULL + 1442695040888963407ULL;
      V ^= V >> 29;
    }
  }
  std::string S;
  for (unsigned char B : Bytes) S += Chars[B % (sizeof Chars - 1)];
  return S;
}

// ENOENT for a name whose directory is missing is DOS's "path not found".
int OpenError(int Errno, const std::string& Path) {
  if (Errno == ENOENT) {
    std::string Dir, Base;
    SplitPath(Path, Dir, Base);
    if (!Dir.empty() && !Exists(Dir)) return DosPathNotFound;
  }
  return DosError(Errno);
}

// Opens Path for writing (Flags) without going through a link that someone
// else planted: a link at the last component is followed only when it is
// the door's own user's or root's, and so is each link it leads to. The
// link is held while it is looked at, so its owner and its text come from
// the same link, whatever is renamed into its place meanwhile. A file made
// exclusively (O_EXCL, a new log) is made where such a link leads, so a
// sysop's PROG_ERR.LOG pointed at /var/log starts there. -1 and errno
// (EACCES for another's link) when it cannot be opened.
int OpenNotThroughPlantedLink(std::string Path, int Flags) {
  for (int Links = 0;; ++Links) {
    int Fd;
    do Fd = ::open(Path.c_str(), Flags | O_NOFOLLOW, 0666);
    while (Fd < 0 && errno == EINTR);
    if (Fd >= 0) return Fd;
    const int Err = errno;
    // O_NOFOLLOW reports a link as ELOOP; O_EXCL reports anything there,
    // a link or not, as EEXIST.
    if (Err != ELOOP && !(Err == EEXIST && (Flags & O_EXCL))) return -1;
    const OwnedFd Link(::open(Path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!Link) {
      errno = Err;
      return -1;
    }
    struct stat St;
    if (fstatat(Link.Get(), "", &St, AT_EMPTY_PATH) != 0 || !S_ISLNK(St.st_mode) || Links >= MaxLinks) {
      // A file there (EEXIST), or links in a loop further up the path or here.
      errno = Err == EEXIST && !S_ISLNK(St.st_mode) ? EEXIST : ELOOP;
      return -1;
    }
    if (!TrustedLinkOwner(St.st_uid)) {
      errno = EACCES;
      return -1;
    }
    std::vector<char> Buf(PATH_MAX + 1);
    const ssize_t N = readlinkat(Link.Get(), "", Buf.data(), Buf.size());
    if (N <= 0 || static_cast<std::size_t>(N) >= Buf.size()) {
      errno = ELOOP;
      return -1;
    }
    Path = LinkedPath(Path, std::string(Buf.data(), static_cast<std::size_t>(N)));
  }
}

// OpenMode::Create: a name of its own beside Path, made exclusively (no
// link, no file of that name can be there), for a ReplacingHandle.
int CreateReplacing(std::string Path, std::unique_ptr<FileHandle>& Out) {
  struct stat St;
  if (lstat(Path.c_str(), &St) == 0) {
    // A directory, a FIFO or a device is no file a door replaces; a file it
    // may not write stays, as DOS kept a read-only one. A link goes.
    if (S_ISDIR(St.st_mode) || (!S_ISREG(St.st_mode) && !S_ISLNK(St.st_mode))) return DosAccessDenied;
    if (S_ISREG(St.st_mode) && faccessat(AT_FDCWD, Path.c_str(), W_OK, AT_EACCESS) != 0) return DosError(errno);
  }
  // The rename at Close goes where the name was when it was opened,
  // whatever directory the door is in by then.
  if (Path[0] != '/') {
    std::vector<char> Cwd(PATH_MAX + 1);
    if (getcwd(Cwd.data(), Cwd.size())) Path = std::string(Cwd.data()) + "/" + Path;
  }
  std::string Dir, Base;
  SplitPath(Path, Dir, Base);
  for (int Try = 0; Try < 100; ++Try) {
    // Hidden (a leading dot), as no DOS search finds it, and short enough
    // for any name the file system takes.
    const std::string Temp = Dir + "." + Base.substr(0, 200) + "." + RandomSuffix();
    int Fd = ::open(Temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (Fd >= 0) {
      Out = std::make_unique<ReplacingHandle>(OwnedFd(Fd), Temp, Path);
      return 0;
    }
    if (errno != EEXIST && errno != EINTR) return OpenError(errno, Path);
  }
  return DosAccessDenied;
}

}  // namespace

int PosixFiles::Open(std::string_view Name, OpenMode Mode, std::unique_ptr<FileHandle>& Out) {
  Out.reset();
  if (Name.empty()) return DosFileNotFound;
  std::string Path = ResolvePath(Name);
  if (Mode == OpenMode::Create) return CreateReplacing(Path, Out);
  int Flags = O_CLOEXEC;
  switch (Mode) {
    case OpenMode::Read: Flags |= O_RDONLY; break;
    case OpenMode::ReadWrite: Flags |= O_RDWR; break;
    case OpenMode::Create: break;  // above
    case OpenMode::Append: Flags |= O_WRONLY | O_APPEND; break;
    case OpenMode::CreateNew: Flags |= O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW; break;
  }
  // Not blocking in the open: a FIFO where a board's file should be would
  // hold the door there until something opened its other end.
  Flags |= O_NONBLOCK;
  int Fd;
  if (Mode == OpenMode::Read) {
    do Fd = ::open(Path.c_str(), Flags, 0666);
    while (Fd < 0 && errno == EINTR);
  } else {
    Fd = OpenNotThroughPlantedLink(Path, Flags);
  }
  if (Fd < 0) {
    if (errno == EEXIST && Mode == OpenMode::CreateNew) return DosFileExists;
    // A FIFO nobody reads, opened for writing; a device that is not there.
    if (errno == ENXIO || errno == ENODEV) return DosAccessDenied;
    return OpenError(errno, Path);
  }
  // Regular files only. DOS could not open a directory as a file; a FIFO
  // or a device (a DOOR.SYS that is /dev/zero) would hang the door or feed
  // it an endless line, and neither is a file a board hands over.
  OwnedFd File(Fd);
  struct stat St;
  if (fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode) || fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) & ~O_NONBLOCK) != 0)
    return DosAccessDenied;
  Out = std::make_unique<PosixHandle>(std::move(File));
  return 0;
}

int PosixFiles::Rename(std::string_view From, std::string_view To) {
  std::string F = ResolvePath(From), T = ResolvePath(To);
  if (::rename(F.c_str(), T.c_str()) != 0) return OpenError(errno, F);
  return 0;
}

int PosixFiles::Remove(std::string_view Name) {
  std::string P = ResolvePath(Name);
  if (::unlink(P.c_str()) != 0) return OpenError(errno, P);
  return 0;
}

int PosixFiles::FindFirst(std::string_view Name, std::uint8_t Mask, FoundEntry& Out) {
  std::string Dir, Pattern;
  SplitPath(ResolvePath(Name), Dir, Pattern);
  if (Pattern.empty()) return DosNoMoreFiles;
  DIR* D = opendir(Dir.empty() ? "." : Dir.c_str());
  if (!D) return Exists(Dir) ? DosAccessDenied : DosPathNotFound;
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
  return DosNoMoreFiles;
}

int PosixFiles::GetCurrentDir(std::string& Out) {
  std::vector<char> Buf(4096);
  if (!getcwd(Buf.data(), Buf.size())) return DosError(errno);
  Out = Buf.data();
  return 0;
}

int PosixFiles::ChangeDir(std::string_view Path) {
  std::string P = ResolvePath(Path);
  if (::chdir(P.c_str()) != 0) return errno == ENOENT || errno == ENOTDIR ? DosPathNotFound : DosError(errno);
  return 0;
}

std::string PosixFiles::Resolve(std::string_view Name) { return ResolvePath(Name); }

}  // namespace torvex::host
