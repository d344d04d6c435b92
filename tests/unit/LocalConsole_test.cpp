// The console services over the buffer: the local console stream, cursor,
// clearing in the clearing colour, the bell.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/os/HostWait.h"
#include "host/os/PosixServices.h"
#include "host/term/BufferedScreen.h"
#include "host/term/LocalConsole.h"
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
  EXPECT_EQ(C.BellsRung(), 1);
  EXPECT_EQ(C.Buffer().At(2, 1).Ch, 'b');
  EXPECT_FALSE(C.KeyPressed());  // headless: no keyboard
}

// A headless screen that defers drawing, and one that draws at once, given
// the same calls: whatever is looked at afterwards is the same.
TEST(BufferedScreenTest, DeferredDrawingShowsWhatDrawingAtOnceDoes) {
  const std::string Art = "\x1b[0;1;33;44mab\x1b[5C\x1b[37m\xdb\x07\r\n\x1b[A\x1b[2;3Hc\x1b[35m";
  std::string Long;  // more than may wait, and no clear in it
  for (int I = 0; Long.size() <= BufferedScreen::MaxWaiting; ++I) Long += "\x1b[3" + std::to_string(I % 8) + "mline " + std::to_string(I) + "\r\n";
  using Seen = std::vector<int>;  // the cursor places asked for
  using Step = std::function<void(BufferedScreen&, Seen&)>;
  const auto W = [](const std::string& B) -> Step { return [B](BufferedScreen& C, Seen&) { C.Write(B); }; };
  const auto Rows = [](int N) -> Step { return [N](BufferedScreen& C, Seen&) { C.SetTextRows(N); }; };
  const Step ClearText = [](BufferedScreen& C, Seen&) { C.ClearRows(1, 23); };
  const Step ClearAll = [](BufferedScreen& C, Seen&) { C.ClrScr(); };
  const Step Goto = [](BufferedScreen& C, Seen&) { C.GotoXY(10, 5); };
  const Step Eol = [](BufferedScreen& C, Seen&) { C.ClrEol(); };
  const Step Where = [](BufferedScreen& C, Seen& S) { S.push_back(C.WhereX() * 100 + C.WhereY()); };
  const struct { const char* Name; std::vector<Step> Steps; } Cases[] = {
      {"art, the text area cleared, art", {Rows(23), W(Art), ClearText, W("x\x1b[1my")}},
      {"art, the screen cleared, art", {Rows(25), W(Art), ClearAll, W("x\x1b[1my")}},
      {"a cursor saved before the clear", {Rows(23), W("\x1b[7;9H\x1b[s" + Art), ClearText, W("\x1b[uz")}},
      {"a clear of rows the stream does not all reach", {Rows(25), W(Art + "\x1b[24;5Hlow"), ClearText, W("x")}},
      {"a sequence open at the clear", {Rows(23), W("\x1b[1;3"), ClearText, W("1mx")}},
      {"the text area changes between writes", {Rows(25), W(Art + "\x1b[25;1Hbottom\r\n"), Rows(23), W("\r\nend")}},
      {"the cursor moved and asked for", {Rows(23), W(Art), Where, Goto, W("g"), Eol, W(Art), Where}},
      {"more than may wait", {Rows(23), W(Long), W(Art)}},
      {"more than may wait, in one write", {Rows(23), W(Art), W(Long + Long)}},
      {"bells rung before clears", {Rows(23), W("\x07\x07"), ClearText, W("\x07"), ClearAll, W(Art)}},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Name);
    BufferedScreen AtOnce, Deferred;
    Deferred.DeferDrawing(true);
    Seen AtOnceSeen, DeferredSeen;
    for (const Step& S : K.Steps) {
      S(AtOnce, AtOnceSeen);
      S(Deferred, DeferredSeen);
    }
    EXPECT_EQ(AtOnceSeen, DeferredSeen);
    EXPECT_EQ(AtOnce.BellsRung(), Deferred.BellsRung());
    EXPECT_EQ(AtOnce.Buffer(), Deferred.Buffer());
    EXPECT_EQ(AtOnce.WhereX(), Deferred.WhereX());
    // The colour state went on too.
    AtOnce.Write("q");
    Deferred.Write("q");
    EXPECT_EQ(AtOnce.Buffer(), Deferred.Buffer());
  }
}

// The same for long runs of made-up calls: every test picture and made-up
// streams (cursor saves, clears in the stream and of the text area,
// scrolling, more than may wait, sequences split between writes), written
// in pieces of every size, with looks at random moments. Each look, and a
// probe at the end that shows the saved cursor and the colour state, must
// find the deferred screen as the one drawn at once.
TEST(BufferedScreenTest, DeferredDrawingEqualsDrawingAtOnceAtEveryLook) {
  std::vector<std::string> Pictures;
  std::string All;
  for (const auto& E : std::filesystem::directory_iterator(std::filesystem::path(TEST_DATA_DIR) / "ansi")) {
    if (E.path().extension() == ".md") continue;
    std::ifstream In(E.path(), std::ios::binary);
    std::ostringstream S;
    S << In.rdbuf();
    Pictures.push_back(S.str());
    All += S.str();
  }
  ASSERT_GT(Pictures.size(), 10u);
  std::mt19937 Random(31);
  const std::string_view Alphabet = "\x1b\x1b\x1b[[[[0123579;;;mmmsuuABCDHJ2?: \x07\x08\x09\r\r\n\n\nxxxxx\xdb";
  const auto MadeUp = [&](std::size_t N) {
    std::string B(N, ' ');
    for (char& C : B) C = Alphabet[Random() % Alphabet.size()];
    return B;
  };
  int Dropped = 0, Passed = 0;
  for (int Run = 0; Run < 40; ++Run) {
    SCOPED_TRACE("run " + std::to_string(Run));
    BufferedScreen AtOnce, Deferred;
    Deferred.DeferDrawing(true);
    const int Rows = Run % 3 ? 23 : 25;
    AtOnce.SetTextRows(Rows);
    Deferred.SetTextRows(Rows);
    // What this run writes: pictures, made-up bytes, and in some runs more
    // than may wait without a clear.
    std::string Stream;
    for (int K = 0; K < 8; ++K) {
      const unsigned What = Random() % 4;
      if (What == 0) Stream += MadeUp(Random() % 2000);
      else Stream += Pictures[Random() % Pictures.size()];
    }
    if (Run % 4 == 1) Stream += All + All;  // more than BufferedScreen::MaxWaiting
    for (std::size_t At = 0; At < Stream.size();) {
      const std::size_t N = std::min<std::size_t>(Stream.size() - At, 1 + Random() % (Random() % 8 ? 300 : 9000));
      const std::string_view Piece = std::string_view(Stream).substr(At, N);
      const std::size_t Before = Deferred.WaitingBytes();
      AtOnce.Write(Piece);
      Deferred.Write(Piece);
      At += N;
      const std::size_t Waited = Deferred.WaitingBytes();
      if (Waited < Before && Waited > 0) ++Dropped;
      // Runs with more than may wait look seldom: the bound must be met.
      switch (Random() % (Run % 4 == 1 ? 3000 : 60)) {
        case 0:  // the kit's clear while the status lines are on
          AtOnce.ClearRows(1, 23);
          Deferred.ClearRows(1, 23);
          Passed += Waited > 0 && Rows == 23;
          break;
        case 1:
          AtOnce.ClrScr();
          Deferred.ClrScr();
          Passed += Waited > 0;
          break;
        case 2:
        case 3: {  // somebody looks
          ASSERT_EQ(AtOnce.Buffer(), Deferred.Buffer()) << "after " << At << " bytes";
          ASSERT_EQ(AtOnce.BellsRung(), Deferred.BellsRung());
          break;
        }
        case 4:
          ASSERT_EQ(AtOnce.WhereX(), Deferred.WhereX());
          ASSERT_EQ(AtOnce.WhereY(), Deferred.WhereY());
          break;
        default: break;
      }
    }
    // The saved cursor, the colour state and a sequence left open.
    const std::string Probe = "5;1mA\x1b[uB\x1b[33mC\x07\x1b[sD\x1b[u";
    AtOnce.Write(Probe);
    Deferred.Write(Probe);
    EXPECT_EQ(AtOnce.Buffer(), Deferred.Buffer());
    EXPECT_EQ(AtOnce.BellsRung(), Deferred.BellsRung());
    if (::testing::Test::HasFailure()) return;
  }
  // The deferred screen took its short cuts: bytes dropped unseen, and
  // clears that passed over what waited.
  EXPECT_GT(Dropped, 5);
  EXPECT_GT(Passed, 20);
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
