// The console services over the buffer: the local console stream, cursor,
// clearing in the clearing colour, the bell.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "host/BufferedScreen.h"
#include "host/HostWait.h"
#include "host/LocalConsole.h"
#include "host/PosixServices.h"
#include "unit/TerminalModel.h"

namespace torvex::host {
namespace {

TEST(BufferedScreenTest, StreamAndCursorServicesShareTheScreen) {
  BufferedScreen C;
  C.GotoXY(10, 5);
  C.Write("ab");
  EXPECT_EQ(C.WhereX(), 12);
  EXPECT_EQ(C.WhereY(), 5);
  EXPECT_EQ(C.Buffer().At(10, 5).Ch, 'a');
  // A place off the screen is ignored.
  for (auto [X, Y] : {std::pair{0, 1}, {81, 1}, {1, 0}, {1, 26}}) {
    C.GotoXY(X, Y);
    EXPECT_EQ(C.WhereX(), 12);
    EXPECT_EQ(C.WhereY(), 5);
  }
  C.GotoXY(80, 25);
  EXPECT_EQ(C.WhereX(), 80);
  EXPECT_EQ(C.WhereY(), 25);
}

TEST(BufferedScreenTest, ClearingUsesTheClearingColor) {
  BufferedScreen C;
  C.Write("\x1b[1;33;44m");
  for (int R = 1; R <= 25; ++R) { C.GotoXY(1, R); C.Write(std::string(79, '#')); }
  C.SetClearAttr(0x07);
  C.GotoXY(5, 3);
  C.ClrEol();
  EXPECT_EQ(C.Buffer().At(4, 3), (Cell{'#', 0x1E}));
  EXPECT_EQ(C.Buffer().At(5, 3), (Cell{' ', 0x07}));
  EXPECT_EQ(C.Buffer().At(80, 3), (Cell{' ', 0x07}));
  EXPECT_EQ(C.Buffer().At(1, 4).Ch, '#');
  EXPECT_EQ(C.WhereX(), 5);
  C.SetClearAttr(0x70);
  C.ClrScr();
  ScreenBuffer Want;
  Want.Fill(0x70);
  EXPECT_EQ(Want, C.Buffer());
  EXPECT_EQ(C.WhereX(), 1);  // and the cursor is home
  EXPECT_EQ(C.WhereY(), 1);
}

TEST(BufferedScreenTest, BelRingsAndIsNotShown) {
  BufferedScreen C;
  C.Write("a\x07" "b");
  EXPECT_EQ(C.Bells, 1);
  EXPECT_EQ(C.Buffer().At(2, 1).Ch, 'b');
  EXPECT_FALSE(C.KeyPressed());  // headless: no keyboard
}

TEST(TerminalConsoleTest, AKeyboardThatHangsUpLeavesTheWait) {
  int Master = -1, Slave = -1;
  ASSERT_EQ(0, openpty(&Master, &Slave, nullptr, nullptr, nullptr));
  PosixClock Clock;
  HostWait Wait;
  {
    TerminalConsole T(Slave, Slave, XtermInfo(), Clock);
    T.Start();
    T.RegisterWith(Wait);
    ASSERT_TRUE(Wait.Watches(Slave));
    ASSERT_EQ(1, ::write(Master, "k", 1));
    // Once the byte has arrived it is the key; the terminal is still there.
    // The pty hands the byte on a moment later: wait until it is readable.
    struct pollfd Ready = {Slave, POLLIN, 0};
    ASSERT_EQ(1, poll(&Ready, 1, 10000));
    ASSERT_TRUE(T.KeyPressed());
    EXPECT_EQ('k', T.ReadKey());
    EXPECT_TRUE(Wait.Watches(Slave));
    // The sysop's terminal window closes: a hung-up terminal polls as
    // ready for ever, so it must not stay among the wait's descriptors.
    ::close(Master);
    EXPECT_FALSE(T.KeyWaiting());
    EXPECT_FALSE(Wait.Watches(Slave));
    EXPECT_EQ(0, T.ReadKey());  // no keyboard: no key will come
    Wait.Clear();
  }
  ::close(Slave);
}

// The sysop's terminal stops reading (a frozen ssh session): a paint never
// blocks the door. Frames made while the terminal takes nothing are
// dropped; once it reads again, the next paint brings it up to the buffer
// with nothing lost or torn. One that takes nothing for long is given up.
TEST(TerminalConsoleTest, ATerminalThatStopsReadingNeverHoldsThePaint) {
  int Master = -1, Slave = -1;
  struct winsize Size {};
  Size.ws_col = 80;
  Size.ws_row = 25;
  ASSERT_EQ(0, openpty(&Master, &Slave, nullptr, nullptr, &Size));
  struct termios Raw {};
  tcgetattr(Slave, &Raw);
  cfmakeraw(&Raw);
  tcsetattr(Slave, TCSANOW, &Raw);
  fcntl(Slave, F_SETFL, O_NONBLOCK);
  fcntl(Master, F_SETFL, O_NONBLOCK);
  std::string Shown;
  auto Read = [&] {
    char Buf[4096];
    for (ssize_t N; (N = ::read(Master, Buf, sizeof Buf)) > 0;) Shown.append(Buf, static_cast<std::size_t>(N));
  };
  auto Screenful = [](int I) {
    std::string S = "\x1b[1;1H";
    for (int Row = 0; Row < 24; ++Row) S += std::string(79, static_cast<char>('A' + (I + Row) % 26)) + "\r\n";
    return S + "\x1b[" + std::to_string(I % 80 + 1) + "G";
  };
  PosixClock Clock;
  {
    TerminalConsole T(Slave, -1, XtermInfo(), Clock);
    T.HeadlessAfterMs = 500;
    T.Start();
    constexpr int Paints = 200;
    for (int I = 0; I < Paints; ++I) {
      T.Write(Screenful(I));
      T.PaintNow();
    }
    EXPECT_LT(T.Frames, Paints) << "no frame was dropped: the pty took everything";
    EXPECT_FALSE(T.GaveUp());
    // It reads again: the paints that follow bring it up to the buffer.
    for (int I = 0; I < 50; ++I) {
      Read();
      T.PaintNow();
    }
    Read();
    TerminalModel Term;
    Term.Feed(Shown);
    EXPECT_EQ(T.Buffer(), Term.S);
    // It stops for good.
    for (int I = 0; I < 400 && !T.GaveUp(); ++I) {
      T.Write(Screenful(I));
      T.PaintNow();
      usleep(10000);
    }
    EXPECT_TRUE(T.GaveUp());
  }
  ::close(Master);
  ::close(Slave);
}

}  // namespace
}  // namespace torvex::host
