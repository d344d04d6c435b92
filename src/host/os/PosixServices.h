// The Linux implementations of the kit's clock, waiting, environment and
// file services.
#pragma once

#include "kit/Services.h"

namespace torvex::host {

/// Local date and time for seconds since 1970, with the calendar worked out
/// (localtime_r, its time-zone rules and all) once a minute: within the
/// minute of the last reading only the seconds move. A clock set back, or
/// forward past the minute, is worked out afresh.
class LocalCalendar {
 public:
  DateTime At(std::int64_t Seconds, long Nanoseconds);

 private:
  [[gnu::noinline]] DateTime Afresh(std::int64_t Seconds, long Nanoseconds);
  bool Known = false;
  std::int64_t MinuteStart = 0;  // the first second of the known minute
  DateTime Minute;               // its date, hour and minute
};

class PosixClock : public ClockService {
 public:
  DateTime Now() override;
  std::uint64_t MonotonicMs() override;

 private:
  LocalCalendar Calendar;
};

/// The monotonic clock at the kernel's tick (a few milliseconds) for the
/// FOSSIL driver, which reads the clock two or three times for every byte
/// the kit sends: the coarse clock costs a fifth of the precise one (about
/// 6 ns against 30 on a virtual machine, where the precise clock was most of
/// the per-byte cost), and its tick is fine for flush ages of 10 ms, looks
/// at the line and time-outs in seconds.
class CoarseClock : public PosixClock {
 public:
  std::uint64_t MonotonicMs() override;
};

class PosixEnv : public EnvService {
 public:
  std::string Get(std::string_view Name) override;
};

/// DOS file semantics on a Linux file system; see FileService.
class PosixFiles : public FileService {
 public:
  int Open(std::string_view Name, OpenMode Mode, std::unique_ptr<FileHandle>& Out) override;
  int Rename(std::string_view From, std::string_view To) override;
  int Remove(std::string_view Name) override;
  int FindFirst(std::string_view Name, std::uint8_t Mask, FoundEntry& Out) override;
  int GetCurrentDir(std::string& Out) override;
  int ChangeDir(std::string_view Path) override;
  std::string Resolve(std::string_view Name) override;
};

/// Whether a terminal this process writes to reads UTF-8, as the locale of
/// its environment says (Utf8Locale of LC_ALL, LC_CTYPE and LANG).
bool LocaleReadsUtf8();

/// The DOS error number for a failed system call's errno. Write selects
/// the number a failed write gets (101) for errors that are not about the name.
int DosError(int Errno, bool Write = false);

/// Why this process could not append to the file Path (or create it where
/// it is missing), found without opening or creating anything: "" when it
/// could. The test is for the effective user, so root passes permission
/// bits but not a read-only file system. A link of another user's at Path
/// (or on the way from it) is a problem: the door does not write through it.
std::string AppendProblem(const std::string& Path);

/// Why this process could not put a new file in Path's place (Create: a
/// file beside it, renamed over it): "" when it could.
std::string ReplaceProblem(const std::string& Path);

/// A link at Path, as the door's writes see it.
struct LinkLook {
  bool IsLink = false;
  std::string Target;     ///< the link's text
  bool Trusted = true;    ///< it, and each link it leads to, is the door's user's or root's
  unsigned Owner = 0;     ///< when not: the owner of the first link that is not
  std::string Untrusted;  ///< and where that link stands
  std::string Final;      ///< when trusted: where the links lead (which may not exist)
};
LinkLook LookAtLink(const std::string& Path);

/// A sleep that wakes nobody: nanosleep. The full idle wait, which also
/// watches the caller's line and the keyboard, is HostWait (HostWait.h).
void SleepMs(unsigned Ms);

}  // namespace torvex::host
