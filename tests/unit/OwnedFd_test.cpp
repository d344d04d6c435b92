// The owning descriptor: closed once, by its last holder, and closing on
// the way out of an error path leaves errno as that path set it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "host/os/OwnedFd.h"

namespace torvex::host {
namespace {

bool IsOpen(int Fd) { return fcntl(Fd, F_GETFD) != -1; }

TEST(OwnedFdTest, ClosedOnceByItsLastHolderAndErrnoKept) {
  int Fd = -1;
  {
    OwnedFd A(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(A);
    Fd = A.Get();
    OwnedFd B = std::move(A);
    EXPECT_EQ(B.Get(), Fd);
    A = OwnedFd();  // moved from: it holds nothing and closes nothing
    EXPECT_TRUE(IsOpen(Fd));
    errno = ECONNREFUSED;  // what the failed call said, to be reported after the close
  }
  EXPECT_EQ(errno, ECONNREFUSED);
  EXPECT_FALSE(IsOpen(Fd));

  OwnedFd C(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  Fd = C.Get();
  EXPECT_EQ(C.Close(), 0);
  EXPECT_FALSE(C);
  EXPECT_FALSE(IsOpen(Fd));
  EXPECT_EQ(C.Close(), 0);  // nothing held: nothing closed again

  OwnedFd D(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  Fd = D.Release();
  D = OwnedFd();
  EXPECT_TRUE(IsOpen(Fd));  // released: the caller's to close
  ::close(Fd);
}

}  // namespace
}  // namespace torvex::host
