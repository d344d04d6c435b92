// A file descriptor that is closed by whoever holds it: when the holder
// goes, when another takes its place, or by Close. Moved, never copied, so
// a descriptor has one owner and is closed once. Closing on the way out
// keeps errno as it was: an error path can close what it opened and still
// report why it failed.
#pragma once

#include <unistd.h>

#include <cerrno>

namespace torvex::host {

class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int F) : Fd(F) {}
  OwnedFd(OwnedFd&& Other) noexcept : Fd(Other.Release()) {}
  OwnedFd& operator=(OwnedFd&& Other) noexcept {
    if (this != &Other) {
      Drop();
      Fd = Other.Release();
    }
    return *this;
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() { Drop(); }

  /// The descriptor, still owned here; -1 when none.
  int Get() const { return Fd; }
  explicit operator bool() const { return Fd >= 0; }
  /// The descriptor, no longer owned here (the caller closes it).
  int Release() {
    const int F = Fd;
    Fd = -1;
    return F;
  }
  /// Closes it now: close's answer, 0 or -1 with errno (0 when none is held).
  int Close() {
    if (Fd < 0) return 0;
    return ::close(Release());
  }

 private:
  void Drop() {
    if (Fd < 0) return;
    const int Saved = errno;
    ::close(Release());
    errno = Saved;
  }
  int Fd = -1;
};

}  // namespace torvex::host
