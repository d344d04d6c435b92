// The Linux FOSSIL driver over real channels: a socketpair and a pty stand
// for the caller's line, the test holds the caller's end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include "common/LoopbackListener.h"
#include "fakes/Fakes.h"
#include "host/line/FossilDriver.h"
#include "host/line/ModemLines.h"
#include "host/os/HostWait.h"
#include "kit/KitState.h"
#include "link/FossilPort.h"
#include "link/KeyInput.h"
#include "link/ShowFile.h"

namespace torvex::testing {
namespace {

using host::FossilDriver;
using host::FossilSettings;

FossilRegs Call(FossilDriver& D, std::uint8_t Ah, std::uint8_t Al = 0, std::uint16_t Dx = 0) {
  FossilRegs R;
  R.AX = static_cast<std::uint16_t>(Ah << 8 | Al);
  R.DX = Dx;
  D.Call(R);
  return R;
}

bool Init(FossilDriver& D, std::uint16_t Port = 0) { return Call(D, 0x1C, 0, Port).AX == 0x1954; }
bool Carrier(FossilDriver& D) { return Call(D, 0x03).AL() & 0x80; }
bool Waiting(FossilDriver& D) { return Call(D, 0x03).AH() & 0x01; }
void Send(FossilDriver& D, const std::string& S) {
  for (char C : S) Call(D, 0x01, static_cast<std::uint8_t>(C));
}

// A string of every byte of a literal, NULs included.
template <std::size_t N>
std::string Bytes(const char (&S)[N]) {
  return std::string(S, N - 1);
}

// The drivers' clock in these tests (flush ages, looks at the line,
// time-outs): it moves only when a test moves it, so no test sleeps for it.
ManualClock DriverClock = [] {
  ManualClock C;
  C.Ms = 1000000;
  return C;
}();

// Polls Pred (which calls the driver) until it holds. The driver looks at
// the line at most once a millisecond, so every try moves the clock on; a
// pty hands bytes on a moment after they are written, so a byte may take a
// few tries.
bool Eventually(const std::function<bool()>& Pred) {
  for (int I = 0; I < 100000; ++I) {
    if (Pred()) return true;
    DriverClock.Advance(1);
    std::this_thread::yield();
  }
  return false;
}

// Everything the door receives until Want bytes have come.
std::string Receive(FossilDriver& D, std::size_t Want) {
  std::string Got;
  while (Got.size() < Want && Eventually([&] { return Waiting(D); }))
    Got.push_back(static_cast<char>(Call(D, 0x02).AL()));
  return Got;
}

// What the caller's end gets, until Want bytes came or the line went quiet.
std::string PeerRead(int Fd, std::size_t Want, int QuietMs = 2000) {
  std::string Got;
  char Buf[65536];
  while (Got.size() < Want) {
    struct pollfd P = {Fd, POLLIN, 0};
    if (poll(&P, 1, QuietMs) <= 0) break;
    ssize_t N = read(Fd, Buf, sizeof Buf);
    if (N <= 0) break;
    Got.append(Buf, static_cast<std::size_t>(N));
  }
  return Got;
}

// The caller's end reads end of file within Ms: the door's end is shut
// down or closed. A quiet line that stays open is not an end.
bool PeerSeesEnd(int Fd, int Ms = 2000) {
  struct pollfd P = {Fd, POLLIN, 0};
  char C;
  return poll(&P, 1, Ms) == 1 && read(Fd, &C, 1) == 0;
}

// Nothing waiting at the caller's end right now (after what was flushed).
bool PeerQuiet(int Fd) {
  struct pollfd P = {Fd, POLLIN, 0};
  return poll(&P, 1, 50) == 0;
}

void PeerWrite(int Fd, const std::string& S) { ASSERT_EQ(static_cast<ssize_t>(S.size()), write(Fd, S.data(), S.size())); }

FossilSettings On(const std::string& Com1, unsigned TimeoutMs = 60000) {
  FossilSettings S;
  S.Lines[0] = Com1;
  S.TxTimeoutMs = TimeoutMs;
  S.Clock = &DriverClock;
  return S;
}

struct SocketLine {
  SocketLine() {
    int Sv[2];
    EXPECT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, Sv));
    Door = Sv[0];
    Peer = Sv[1];
  }
  ~SocketLine() {
    if (Door >= 0) close(Door);
    if (Peer >= 0) close(Peer);
  }
  std::string Value(const char* Kind = "fd:") const { return Kind + std::to_string(Door); }
  int Door = -1, Peer = -1;
};

// What descriptor Fd of this process is open on; empty when it is not open.
std::string LinkOf(int Fd) {
  char Buf[4096];
  ssize_t N = readlink(("/proc/self/fd/" + std::to_string(Fd)).c_str(), Buf, sizeof Buf);
  return N > 0 ? std::string(Buf, static_cast<std::size_t>(N)) : std::string();
}

struct PtyLine {
  PtyLine() { EXPECT_EQ(0, openpty(&Master, &Slave, nullptr, nullptr, nullptr)); }
  ~PtyLine() {
    if (Master >= 0) close(Master);
    if (Slave >= 0) close(Slave);
  }
  int Master = -1, Slave = -1;
};

class FossilDriverTest : public ::testing::Test {
 protected:
  void SetUp() override { signal(SIGPIPE, SIG_IGN); }
};

/// The caller's writes, one read each, and what the door then takes: one
/// row of a table of what the driver makes of the caller's bytes.
struct ArrivalCase {
  std::vector<std::string> Writes;  // separate writes by the caller
  std::string Want;
};

void ExpectArrivals(FossilDriver& D, int Peer, const std::vector<ArrivalCase>& Cases) {
  for (const ArrivalCase& C : Cases) {
    SCOPED_TRACE(C.Want);
    for (const std::string& W : C.Writes) {
      PeerWrite(Peer, W);
      DriverClock.Advance(1);  // the driver looks at the line again: one read per write
      Call(D, 0x03);
    }
    EXPECT_EQ(C.Want, Receive(D, C.Want.size()));
    EXPECT_FALSE(Waiting(D));
  }
}

// ---------------------------------------------------------------- descriptors

TEST_F(FossilDriverTest, SocketCarriesBytesBothWaysAndSeesThePeerClose) {
  SocketLine L;
  FossilDriver D(On(L.Value()));
  // Before the door initialises the port the caller the board handed over
  // is taken to be on line; bytes sent then are dropped.
  EXPECT_TRUE(Carrier(D));
  Send(D, "early");
  ASSERT_TRUE(Init(D)) << D.LastError();
  EXPECT_TRUE(Carrier(D));
  std::string Out = Bytes("Hello\r\n\xFF\x00 caller\0");
  Send(D, Out);
  D.FlushNow();
  EXPECT_EQ(Out, PeerRead(L.Peer, Out.size()));

  PeerWrite(L.Peer, "7\r");
  EXPECT_EQ("7\r", Receive(D, 2));
  EXPECT_FALSE(Waiting(D));

  // Bytes typed just before hanging up are still read; then carrier drops.
  PeerWrite(L.Peer, "bye");
  close(L.Peer);
  L.Peer = -1;
  EXPECT_EQ("bye", Receive(D, 3));
  EXPECT_TRUE(Eventually([&] { return !Carrier(D); }));
  // With carrier gone bytes are discarded, not waited on and not timed out.
  for (int I = 0; I < 3 * int(FossilDriver::TxSize); ++I) EXPECT_FALSE(Call(D, 0x01, 'x').AH() & 0x80);
  EXPECT_TRUE(Call(D, 0x03).AH() & 0x20);
  // A port closed again has no caller.
  Call(D, 0x05);
  EXPECT_FALSE(Carrier(D));
}

TEST_F(FossilDriverTest, LargeStreamsArriveWholeAndInOrder) {
  for (const char* Kind : {"fd:", "telnet:"}) {
    SCOPED_TRACE(Kind);
    SocketLine L;
    FossilDriver D(On(L.Value(Kind)));
    ASSERT_TRUE(Init(D)) << D.LastError();
    std::string Out;
    for (int I = 0; I < 300000; ++I) Out.push_back(static_cast<char>((I * 7 + I / 251) & 0x7F));
    std::string Got;
    std::thread Reader([&] { Got = PeerRead(L.Peer, Out.size()); });
    Send(D, Out);
    D.Shutdown();  // flushes the rest
    Reader.join();
    EXPECT_TRUE(Got == Out) << Got.size() << " of " << Out.size();
  }
  // Input larger than the receive buffer.
  SocketLine L;
  FossilDriver D(On(L.Value()));
  ASSERT_TRUE(Init(D));
  std::string In;
  for (int I = 0; I < 3 * int(FossilDriver::RxSize) + 17; ++I) In.push_back(static_cast<char>('a' + I % 26));
  PeerWrite(L.Peer, In);
  EXPECT_TRUE(Receive(D, In.size()) == In);
}

// Function 19h: CX bytes at ES:DI; AX is how many went into the buffer.
FossilRegs Block(FossilDriver& D, std::string_view Bytes) {
  FossilRegs R;
  R.AX = 0x1900;
  R.CX = static_cast<std::uint16_t>(Bytes.size());
  R.EsDi = reinterpret_cast<const std::uint8_t*>(Bytes.data());
  D.Call(R);
  return R;
}

TEST_F(FossilDriverTest, BlockTransmitTakesWhatFitsAndKeepsTheOrder) {
  for (const char* Kind : {"fd:", "telnet:"}) {
    SCOPED_TRACE(Kind);
    SocketLine L;
    int Small = 4096;
    setsockopt(L.Door, SOL_SOCKET, SO_SNDBUF, &Small, sizeof Small);
    FossilDriver D(On(L.Value(Kind), 200));
    // A port not open takes the block and drops it, as a byte would be.
    EXPECT_EQ(5, Block(D, "early").AX);
    ASSERT_TRUE(Init(D)) << D.LastError();
    std::string Out;
    for (int I = 0; I < 60000; ++I) Out.push_back(static_cast<char>(I % 251 == 0 ? 0xFF : 'a' + I % 26));
    // The caller does not read: blocks are taken until the buffer and the
    // line are full, then nothing is.
    std::size_t Taken = 0;
    std::uint16_t Ax = 1;
    while (Ax != 0 && Taken < Out.size()) {
      Ax = Block(D, std::string_view(Out).substr(Taken, 4000)).AX;
      EXPECT_LE(Ax, 4000);
      Taken += Ax;
    }
    EXPECT_EQ(0, Ax);
    EXPECT_GE(Taken, FossilDriver::TxSize / 2);  // telnet doubles the 0xFF bytes
    EXPECT_LT(Taken, Out.size());
    // What the line has not taken waits in the buffer, no more than it holds.
    int OnLine = 0;
    ASSERT_EQ(ioctl(L.Peer, FIONREAD, &OnLine), 0);
    EXPECT_LE(Taken - static_cast<std::size_t>(OnLine), FossilDriver::TxSize);
    EXPECT_FALSE(Call(D, 0x03).AH() & 0x20);  // no room
    // The time-out is the single transmit's answer: the block only takes nothing.
    DriverClock.Advance(300);
    EXPECT_EQ(0, Block(D, "x").AX);
    EXPECT_TRUE(Call(D, 0x03).AH() & 0x20);
    EXPECT_TRUE(Call(D, 0x01, 'x').AH() & 0x80);

    // Once the caller reads, the rest is taken; everything arrives in order.
    std::string Got;
    std::thread Reader([&] { Got = PeerRead(L.Peer, 2 * Out.size(), 500); });
    while (Taken < Out.size()) {
      Taken += Block(D, std::string_view(Out).substr(Taken, 4000)).AX;
      Call(D, 0x03);  // the room wait's slice
    }
    D.FlushNow();
    D.Shutdown();
    Reader.join();
    std::string Wire = Out;
    if (std::string_view(Kind) == "telnet:")
      for (std::size_t At = Wire.find('\xFF'); At != std::string::npos; At = Wire.find('\xFF', At + 2))
        Wire.insert(At, 1, '\xFF');
    EXPECT_TRUE(Got == Wire) << Got.size() << " of " << Wire.size();
  }

  // The caller hangs up in the middle of a block: the driver takes the
  // rest and drops it, and reports carrier lost.
  SocketLine L;
  int Small = 4096;
  setsockopt(L.Door, SOL_SOCKET, SO_SNDBUF, &Small, sizeof Small);
  FossilDriver D(On(L.Value()));
  ASSERT_TRUE(Init(D));
  const std::string Big(4000, '#');
  while (Block(D, Big).AX != 0) {
  }
  close(L.Peer);
  L.Peer = -1;
  EXPECT_TRUE(Eventually([&] { return Block(D, Big).AX == Big.size(); }));
  EXPECT_FALSE(Carrier(D));
}

TEST_F(FossilDriverTest, PendingBytesLeaveWithoutAWaitOnceTheyAreOld) {
  SocketLine L;
  FossilDriver D(On(L.Value()));
  ASSERT_TRUE(Init(D));
  Send(D, "abc");
  // Ten milliseconds old, and not before: any driver call may flush.
  DriverClock.Advance(9);
  Call(D, 0x03);
  EXPECT_TRUE(PeerQuiet(L.Peer));
  DriverClock.Advance(1);
  Call(D, 0x03);
  EXPECT_EQ("abc", PeerRead(L.Peer, 3, 200));
}

// The status and the block transmit, called several times a line, answer
// from the last look while nothing is due. What is due must still be seen
// by the very call that comes when it is: bytes old enough to leave, a
// hang-up once the next millisecond has come, a hang-up at once after a wait.
TEST_F(FossilDriverTest, TheFrequentCallsStillSeeWhatIsDue) {
  for (std::uint8_t Fn : {0x03, 0x19}) {
    SCOPED_TRACE(Fn);
    // The call under test; a block is "def".
    auto Quick = [&](FossilDriver& D) { return Fn == 0x03 ? Call(D, 0x03) : Block(D, "def"); };
    const std::string Sent = Fn == 0x03 ? "abc" : "abcdef";
    {
      // Old bytes leave with the call, even in the millisecond of a look
      // made by another function (06h looks at the line and sends nothing).
      SocketLine L;
      FossilDriver D(On(L.Value()));
      ASSERT_TRUE(Init(D));
      EXPECT_EQ(3, Block(D, "abc").AX);
      DriverClock.Advance(10);  // old enough to leave
      Call(D, 0x06, 1);
      EXPECT_TRUE(PeerQuiet(L.Peer));
      Quick(D);
      EXPECT_EQ(Sent, PeerRead(L.Peer, Sent.size(), 200));
    }
    {
      // A hang-up is seen by the first call of the next millisecond.
      SocketLine L;
      FossilDriver D(On(L.Value()));
      ASSERT_TRUE(Init(D));
      Quick(D);
      close(L.Peer);
      L.Peer = -1;
      DriverClock.Advance(1);
      const FossilRegs R = Quick(D);
      if (Fn == 0x19) {
        EXPECT_EQ(3, R.AX);  // taken and dropped
      }
      EXPECT_FALSE(Call(D, 0x03).AL() & 0x80);  // the same millisecond: what that call saw
    }
    {
      // After a wait (which flushes first) the next call looks at once.
      SocketLine L;
      FossilDriver D(On(L.Value()));
      ASSERT_TRUE(Init(D));
      Quick(D);
      close(L.Peer);
      L.Peer = -1;
      D.FlushNow();
      Quick(D);
      EXPECT_FALSE(Call(D, 0x03).AL() & 0x80);
    }
  }
}

TEST_F(FossilDriverTest, DtrDropShutsTheSocketDownWithoutClosingIt) {
  SocketLine L;
  int BoardCopy = dup(L.Door);
  FossilDriver D(On(L.Value()));
  ASSERT_TRUE(Init(D));
  Send(D, "farewell");
  Call(D, 0x06, 0);
  // What was queued went out before the line dropped; then end of file.
  EXPECT_EQ("farewell", PeerRead(L.Peer, 8));
  EXPECT_TRUE(PeerSeesEnd(L.Peer));
  EXPECT_FALSE(Carrier(D));
  Call(D, 0x06, 1);  // raising it again cannot call the caller back
  EXPECT_FALSE(Carrier(D));
  EXPECT_NE(-1, fcntl(L.Door, F_GETFD));
  EXPECT_NE(-1, fcntl(BoardCopy, F_GETFD));
  close(BoardCopy);
}

TEST_F(FossilDriverTest, PtyIsMadeRawRestoredAndHungUp) {
  PtyLine L;
  struct termios Cooked;
  ASSERT_EQ(0, tcgetattr(L.Slave, &Cooked));
  ASSERT_TRUE(Cooked.c_lflag & ICANON);
  {
    FossilDriver D(On("fd:" + std::to_string(L.Slave)));
    ASSERT_TRUE(Init(D)) << D.LastError();
    struct termios Raw;
    ASSERT_EQ(0, tcgetattr(L.Slave, &Raw));
    EXPECT_FALSE(Raw.c_lflag & (ICANON | ECHO | ISIG));
    // No translation either way: LF stays LF out, CR stays CR in.
    Send(D, "line\n\x1b[2J");
    D.FlushNow();
    EXPECT_EQ("line\n\x1b[2J", PeerRead(L.Master, 9));
    PeerWrite(L.Master, "x\r\x03");
    EXPECT_EQ("x\r\x03", Receive(D, 3));
    EXPECT_TRUE(Carrier(D));
  }
  struct termios After;
  ASSERT_EQ(0, tcgetattr(L.Slave, &After));
  EXPECT_TRUE(After.c_lflag & ICANON);
  EXPECT_FALSE(fcntl(L.Slave, F_GETFL) & O_NONBLOCK);

  // DTR low closes our copy of the pty: the board's side sees the hang-up.
  FossilDriver D(On("fd:" + std::to_string(L.Slave)));
  ASSERT_TRUE(Init(D));
  Call(D, 0x06, 0);
  EXPECT_FALSE(Carrier(D));
  char C;
  EXPECT_GE(0, read(L.Master, &C, 1));  // EIO: no slave left open
  ASSERT_EQ(0, tcgetattr(L.Master, &After));  // the master is fine, and the modes came back first
}

TEST_F(FossilDriverTest, PtyMasterClosingDropsCarrier) {
  PtyLine L;
  FossilDriver D(On("fd:" + std::to_string(L.Slave)));
  ASSERT_TRUE(Init(D));
  close(L.Master);
  L.Master = -1;
  EXPECT_TRUE(Eventually([&] { return !Carrier(D); }));
}

// Standard input and output belong to the test runner, so a child process
// gets the caller's line there: exit status 0 is success, anything else
// names the step that failed, and a signal means SIGPIPE got through.
int InChild(int In, int Out, const std::function<int()>& Body) {
  pid_t Pid = fork();
  if (Pid == 0) {
    dup2(In, 0);
    dup2(Out, 1);
    _exit(Body());
  }
  int Status = 0;
  waitpid(Pid, &Status, 0);
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
}

TEST_F(FossilDriverTest, StdioOverASocketAndOverPipes) {
  SocketLine L;
  PeerWrite(L.Peer, "ok");
  EXPECT_EQ(0, InChild(L.Door, L.Door, [] {
    FossilDriver D(On(""));  // unset is stdio
    if (!Init(D)) return 1;
    Send(D, "hi");
    D.FlushNow();
    if (Receive(D, 2) != "ok") return 2;
    return 0;
  }));
  EXPECT_EQ("hi", PeerRead(L.Peer, 2, 100));

  // Pipes: the caller stops reading. The write fails with EPIPE, carrier
  // drops, and the door is not killed by SIGPIPE.
  int ToDoor[2], FromDoor[2];
  ASSERT_EQ(0, pipe(ToDoor));
  ASSERT_EQ(0, pipe(FromDoor));
  close(FromDoor[0]);
  int Status = InChild(ToDoor[0], FromDoor[1], [] {
    signal(SIGPIPE, SIG_DFL);
    host::PosixEnv Env;
    auto D = host::MakeFossilDriver(Env, nullptr, &DriverClock);  // ignores SIGPIPE
    if (!Init(*D)) return 1;
    Send(*D, "anyone there?");
    D->FlushNow();
    if (!Eventually([&] { return !Carrier(*D); })) return 2;
    return 0;
  });
  EXPECT_EQ(0, Status);
  close(ToDoor[0]);
  close(ToDoor[1]);
  close(FromDoor[1]);
}

TEST_F(FossilDriverTest, HangUpSignalMeansCarrierLost) {
  SocketLine L;
  FakeEnv Env;
  Env.Vars["FOSSIL_COM1"] = L.Value();
  signal(SIGHUP, SIG_DFL);
  auto D = host::MakeFossilDriver(Env, nullptr, &DriverClock);
  ASSERT_TRUE(Init(*D));
  EXPECT_TRUE(Carrier(*D));
  raise(SIGHUP);  // noted, not fatal
  EXPECT_TRUE(Eventually([&] { return !Carrier(*D); }));
  // A driver made afterwards (another test's) is not affected.
  SocketLine L2;
  FossilDriver Later(On(L2.Value()));
  ASSERT_TRUE(Init(Later));
  EXPECT_TRUE(Carrier(Later));
  signal(SIGHUP, SIG_DFL);
}

// ---------------------------------------------------------------- telnet

TEST_F(FossilDriverTest, TelnetEscapesStripsAndFolds) {
  SocketLine L;
  FossilDriver D(On(L.Value("telnet:")));
  ASSERT_TRUE(Init(D)) << D.LastError();

  Send(D, "a\xFF" "b\r\n");
  D.FlushNow();
  EXPECT_EQ("a\xFF\xFF" "b\r\n", PeerRead(L.Peer, 6));

  const std::vector<ArrivalCase> Cases = {
      {{"1\xFF\xFF" "2"}, "1\xFF" "2"},
      {{"x\xFF\xFB\x01y\xFF\xFD\x03z"}, "xyz"},              // WILL ECHO, DO SGA
      {{Bytes("p\xFF\xFA\x18\x00VT100\xFF\xF0q")}, "pq"},           // SB TTYPE IS VT100 SE
      {{Bytes("p\xFF\xFA\x18\x00VT\xFF\xFF" "100\xFF\xF0q")}, "pq"}, // IAC IAC inside SB
      {{"m\xFF\xF1n\xFF\xF6o"}, "mno"},                      // NOP, AYT
      {{Bytes("a\r\0b")}, "a\rb"},
      {{"a\r\nb"}, "a\rb"},
      {{"a\r", Bytes("\0b")}, "a\rb"},             // CR NUL split across reads
      {{"a\r", "\nb"}, "a\rb"},
      {{"a\r\rb"}, "a\r\rb"},
      {{"1\xFF", "\xFF" "2"}, "1\xFF" "2"},                  // IAC IAC split
      {{"s\xFF\xFA\x1F", Bytes("\x00\x50\x00\x19\xFF\xF0t")}, "st"}, // NAWS split
  };
  ExpectArrivals(D, L.Peer, Cases);
  // The board negotiated; the door answered none of it.
  D.FlushNow();
  EXPECT_TRUE(PeerQuiet(L.Peer));
}

// ---------------------------------------------------------------- the caller's terminal

TEST_F(FossilDriverTest, OneEnterIsOneKeyOnARawLine) {
  SocketLine L;
  FossilDriver D(On(L.Value()));
  ASSERT_TRUE(Init(D)) << D.LastError();
  const std::vector<ArrivalCase> Cases = {
      {{"1\r\n"}, "1\r"},
      {{Bytes("2\r\0")}, "2\r"},
      {{"3\r", "\n4"}, "3\r4"},  // the pair cut across two reads
      {{"\n"}, "\n"},            // a lone LF stays a key
  };
  ExpectArrivals(D, L.Peer, Cases);
}

TEST_F(FossilDriverTest, Utf8CallerOnEveryKindOfLine) {
  for (const char* Kind : {"fd:", "telnet:"}) {
    SCOPED_TRACE(Kind);
    SocketLine L;
    FossilSettings S = On(L.Value(Kind));
    S.Charset = host::CallerCharset::Utf8;
    FossilDriver D(S);
    ASSERT_TRUE(Init(D)) << D.LastError();
    EXPECT_EQ(host::CallerCharset::Utf8, D.Charset(0));
    // A full block, a form feed, a bell, a control byte drawn with, FFh
    // (no IAC doubling: it leaves as U+00A0).
    Send(D, "\xDB\f\a\x01\xFFok");
    D.FlushNow();
    const std::string Want = "\xE2\x96\x88\x1b[2J\x1b[H\a\xE2\x98\xBA\xC2\xA0ok";
    EXPECT_EQ(Want, PeerRead(L.Peer, Want.size()));
    // The same through the block transmit: every path has the charset step.
    EXPECT_EQ(7, Block(D, "\xDB\f\a\x01\xFFok").AX);
    D.FlushNow();
    EXPECT_EQ(Want, PeerRead(L.Peer, Want.size()));
    PeerWrite(L.Peer, "\xC3\xA9\r\n");
    EXPECT_EQ("\x82\r", Receive(D, 2));
  }
}

TEST_F(FossilDriverTest, AutoAsksTheTerminalBeforeAnythingElse) {
  struct Case {
    const char* Answer;
    host::CallerCharset Want;
    const char* Note;  // for the debug log
  } Cases[] = {{"\x1b[7;2R", host::CallerCharset::Utf8, "the terminal answered column 2: utf-8"},
               {"\x1b[7;3R", host::CallerCharset::Cp437, "the terminal answered column 3: cp437"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Answer);
    SocketLine L;
    FossilSettings S = On(L.Value("telnet:"));
    S.Charset = host::CallerCharset::Auto;
    FossilDriver D(S);
    // The terminal: answers the question, and a key typed before the answer
    // is the caller's first key.
    std::string Asked;
    std::thread Terminal([&] {
      Asked = PeerRead(L.Peer, host::CharsetProbe::Question().size());
      PeerWrite(L.Peer, std::string("k") + C.Answer);
    });
    ASSERT_TRUE(Init(D)) << D.LastError();
    Terminal.join();
    EXPECT_EQ(host::CharsetProbe::Question(), Asked);
    EXPECT_EQ(C.Want, D.Charset(0));
    Send(D, "\xB0");
    D.FlushNow();
    const std::string Want = host::CharsetProbe::Erase() + (C.Want == host::CallerCharset::Utf8 ? "\xE2\x96\x91" : "\xB0");
    EXPECT_EQ(Want, PeerRead(L.Peer, Want.size()));
    EXPECT_EQ("k", Receive(D, 1));
    EXPECT_FALSE(Waiting(D));
    EXPECT_EQ(std::string("CALLER_CHARSET=auto on COM1: ") + C.Note, D.TakeNote());
    EXPECT_EQ("", D.TakeNote());
  }
}

// A clock that moves on by Step at every reading: the charset question's
// wait runs out after a few readings, and no test sleeps for it.
struct SteppingClock : ClockService {
  DateTime Now() override { return {}; }
  std::uint64_t MonotonicMs() override { return Ms += Step; }
  std::uint64_t Ms = 1000000;
  std::uint64_t Step = 0;
};

// A driver on a socket pair (Kind "fd:" or "telnet:") that asked the
// terminal for its character set and had no answer within the wait.
struct UnansweredCharset {
  explicit UnansweredCharset(const char* Kind)
      : D([this, Kind] {
          FossilSettings S = On(L.Value(Kind));
          S.Charset = host::CallerCharset::Auto;
          S.Clock = &Clock;
          return S;
        }()) {
    Clock.Step = host::CharsetProbe::WaitMs;
    Opened = Init(D);
    Clock.Step = 1;
  }
  SocketLine L;
  SteppingClock Clock;
  FossilDriver D;
  bool Opened = false;
};

TEST_F(FossilDriverTest, AutoTakesALateAnswerOutOfTheCallersKeys) {
  struct Case {
    const char* Name;
    std::vector<std::string> Writes;  // what the caller's end sends after the wait
    host::CallerCharset Want;
    std::string Glyph;  // B0h as it then leaves
    std::string Note;
  } Cases[] = {
      // A telnet client in line mode sends the report in front of the
      // caller's first line.
      {"a UTF-8 terminal", {"\x1b[24;2Rn\r\n"}, host::CallerCharset::Utf8, "\xE2\x96\x91",
       "a late answer, column 2: utf-8 from now on"},
      {"a PC terminal, the report cut in two", {"\x1b[24;", "3Rn\r\n"}, host::CallerCharset::Cp437, "\xB0",
       "a late answer, column 3: cp437 kept"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    UnansweredCharset U("telnet:");
    FossilDriver& D = U.D;
    SocketLine& L = U.L;
    ASSERT_TRUE(U.Opened) << D.LastError();
    EXPECT_EQ(host::CallerCharset::Cp437, D.Charset(0));
    EXPECT_EQ("CALLER_CHARSET=auto on COM1: no answer within 1500 ms: cp437", D.TakeNote());
    EXPECT_EQ("", D.TakeNote());
    const std::string Asked = host::CharsetProbe::Question() + host::CharsetProbe::Erase();
    D.FlushNow();
    EXPECT_EQ(Asked, PeerRead(L.Peer, Asked.size()));
    for (const std::string& W : C.Writes) {
      PeerWrite(L.Peer, W);
      Call(D, 0x03);  // one read per write (a socket pair hands bytes on at once)
    }
    // The door's first question gets "n" and Enter, nothing of the report.
    EXPECT_EQ("n\r", Receive(D, 2));
    EXPECT_FALSE(Waiting(D));
    EXPECT_EQ(C.Want, D.Charset(0));
    EXPECT_EQ("CALLER_CHARSET=auto on COM1: " + C.Note, D.TakeNote());
    Send(D, "\xB0");
    D.FlushNow();
    EXPECT_EQ(C.Glyph, PeerRead(L.Peer, C.Glyph.size()));
  }
}

// iCE colours switched on while the caller still had code page 437 (the
// terminal's answer had not come): from the late answer on, the UTF-8
// terminal is given bright backgrounds for the blink, as the door's own
// screen shows it.
TEST_F(FossilDriverTest, ALateUtf8AnswerKeepsTheIceColorsOn) {
  struct Case {
    const char* Name;
    std::string Before, After;  // the door's bytes before and after the answer
    std::string Sent;           // what the caller gets after the answer
  } Cases[] = {
      {"blink set before the answer", "\x1b[?33h\x1b[5;44mx", "y\x1b[41mz", "\x1b[25;104my\x1b[101mz"},
      {"blink set after it", "\x1b[?33hx", "\x1b[5;41mz", "\x1b[101mz"},
      // The part that went as it was is broken off by the ESC of the code sent whole.
      {"a code cut by the answer", "\x1b[?33h\x1b[5;4", "4mx\x1b[42mz", "\x1b[104mx\x1b[102mz"},
      {"iCE colours off before it", "\x1b[?33h\x1b[?33lx", "\x1b[5;41mz", "\x1b[5;41mz"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    UnansweredCharset U("fd:");
    FossilDriver& D = U.D;
    SocketLine& L = U.L;
    ASSERT_TRUE(U.Opened) << D.LastError();
    const std::string Asked = host::CharsetProbe::Question() + host::CharsetProbe::Erase();
    Send(D, C.Before);
    D.FlushNow();
    EXPECT_EQ(Asked + C.Before, PeerRead(L.Peer, Asked.size() + C.Before.size()));
    PeerWrite(L.Peer, "\x1b[24;2R");
    Call(D, 0x03);
    ASSERT_EQ(host::CallerCharset::Utf8, D.Charset(0));
    Send(D, C.After);
    D.FlushNow();
    EXPECT_EQ(C.Sent, PeerRead(L.Peer, C.Sent.size(), 300));
  }
}

TEST_F(FossilDriverTest, AutoPassesALoneEscOnAfterItsHold) {
  SocketLine L;
  SteppingClock Clock;
  host::HostWait W(&Clock);
  FossilSettings S = On(L.Value("telnet:"));
  S.Charset = host::CallerCharset::Auto;
  S.Clock = &Clock;
  FossilDriver D(S, &W);
  Clock.Step = host::CharsetProbe::WaitMs;
  ASSERT_TRUE(Init(D)) << D.LastError();
  Clock.Step = 0;
  // No answer came: an ESC of the caller's may be the start of a late one.
  PeerWrite(L.Peer, "\x1b");
  Clock.Ms += 1;
  EXPECT_FALSE(Waiting(D));
  // The idle wait ends when the ESC has waited its time, not at the next
  // clock slot; then it is the caller's key.
  EXPECT_EQ(500u, W.WaitMs(60000));  // the half second an ESC is held
  Clock.Ms += 500;
  EXPECT_EQ(0u, W.WaitMs(60000));
  EXPECT_TRUE(Waiting(D));
  EXPECT_EQ(60000u, W.WaitMs(60000));
  EXPECT_EQ("\x1b", Receive(D, 1));
}

// ---------------------------------------------------------------- the line wrap

// From column 1 a row that ends in column 80, a CR LF of the door's own,
// and a glyph.
const std::string FullRow = "\r" + std::string(80, 'x') + "\r\ny";

TEST_F(FossilDriverTest, TheWrapStepPutsCrLfAfterColumn80ForAnXterm) {
  struct Case {
    const char* Name;
    host::CallerCharset Charset;
    std::optional<host::CallerWrap> Wrap;  // CALLER_WRAP, unset
    host::CallerWrap Want;
  } Cases[] = {
      {"cp437, unset: bbs", host::CallerCharset::Cp437, std::nullopt, host::CallerWrap::Bbs},
      {"utf-8, unset: xterm", host::CallerCharset::Utf8, std::nullopt, host::CallerWrap::Xterm},
      {"cp437, xterm", host::CallerCharset::Cp437, host::CallerWrap::Xterm, host::CallerWrap::Xterm},
      {"utf-8, bbs", host::CallerCharset::Utf8, host::CallerWrap::Bbs, host::CallerWrap::Bbs},
  };
  for (const Case& C : Cases) {
    for (const char* Kind : {"fd:", "telnet:"}) {
      SCOPED_TRACE(std::string(C.Name) + " on " + Kind);
      SocketLine L;
      FossilSettings S = On(L.Value(Kind));
      S.Charset = C.Charset;
      S.Wrap = C.Wrap;
      FossilDriver D(S);
      ASSERT_TRUE(Init(D)) << D.LastError();
      EXPECT_EQ(C.Want, D.Wrap(0));
      // A BBS terminal moves on at the glyph in column 80 and then takes the
      // door's CR LF as well: a blank row, which an xterm gets only with
      // the CR LF put in.
      const std::string Want = C.Want == host::CallerWrap::Xterm ? "\r" + std::string(80, 'x') + "\r\n\r\ny" : FullRow;
      Send(D, FullRow);  // function 01h
      D.FlushNow();
      EXPECT_EQ(Want, PeerRead(L.Peer, Want.size()));
      EXPECT_EQ(FullRow.size(), Block(D, FullRow).AX);  // function 19h: the door's bytes are counted
      D.FlushNow();
      EXPECT_EQ(Want, PeerRead(L.Peer, Want.size()));
      EXPECT_TRUE(PeerQuiet(L.Peer));
    }
  }
}

TEST_F(FossilDriverTest, AutoAsksHowTheTerminalWraps) {
  const std::string Both = host::CharsetProbe::Question() + host::WrapQuestion();
  struct Case {
    const char* Name;
    bool AskCharset;
    std::vector<std::string> Answers;  // the terminal's reports, one to each request
    host::CallerCharset Charset;
    host::CallerWrap Wrap;
    std::string Erase;
    std::vector<std::string> Notes;
  } Cases[] = {
      {"an xterm-type terminal", false, {"\x1b[12;80R"}, host::CallerCharset::Cp437, host::CallerWrap::Xterm,
       "\r          \r", {"CALLER_WRAP=auto on COM1: the terminal answered column 80: xterm"}},
      {"a BBS terminal goes on to the next line", false, {"\x1b[13;1R"}, host::CallerCharset::Cp437,
       host::CallerWrap::Bbs, "\x1b[A\r          \r", {"CALLER_WRAP=auto on COM1: the terminal answered column 1: bbs"}},
      {"both questions, a UTF-8 xterm", true, {"\x1b[12;2R", "\x1b[12;80R"}, host::CallerCharset::Utf8,
       host::CallerWrap::Xterm, "\r          \r",
       {"CALLER_CHARSET=auto on COM1: the terminal answered column 2: utf-8",
        "CALLER_WRAP=auto on COM1: the terminal answered column 80: xterm"}},
      {"both questions, a PC terminal, both reports in one read", true, {"\x1b[25;3R\x1b[25;1R"},
       host::CallerCharset::Cp437, host::CallerWrap::Bbs, "\x1b[A\r          \r",
       {"CALLER_CHARSET=auto on COM1: the terminal answered column 3: cp437",
        "CALLER_WRAP=auto on COM1: the terminal answered column 1: bbs"}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    SocketLine L;
    FossilSettings S = On(L.Value("telnet:"));
    S.Charset = C.AskCharset ? host::CallerCharset::Auto : host::CallerCharset::Cp437;
    S.Wrap = host::CallerWrap::Auto;
    FossilDriver D(S);
    const std::string Question = C.AskCharset ? Both : host::WrapQuestion();
    std::string Asked;
    std::thread Terminal([&] {
      Asked = PeerRead(L.Peer, Question.size());
      for (const std::string& A : C.Answers) PeerWrite(L.Peer, A);
    });
    ASSERT_TRUE(Init(D)) << D.LastError();
    Terminal.join();
    EXPECT_EQ(Question, Asked);
    EXPECT_EQ(C.Charset, D.Charset(0));
    EXPECT_EQ(C.Wrap, D.Wrap(0));
    for (const std::string& N : C.Notes) EXPECT_EQ(N, D.TakeNote());
    EXPECT_EQ("", D.TakeNote());
    Send(D, std::string(80, 'x'));
    D.FlushNow();
    const std::string Want = C.Erase + std::string(80, 'x') + (C.Wrap == host::CallerWrap::Xterm ? "\r\n" : "");
    EXPECT_EQ(Want, PeerRead(L.Peer, Want.size()));
    EXPECT_TRUE(PeerQuiet(L.Peer));
    EXPECT_FALSE(Waiting(D));  // the reports are no keys
  }
}

TEST_F(FossilDriverTest, NoWrapAnswerIsBbsUntilALateOneComes) {
  struct Case {
    const char* Name;
    host::CallerCharset Charset;
    std::optional<host::CallerWrap> Wrap;
    std::string Late;  // the reports, in front of the caller's first line
    std::vector<std::string> Notes;  // after the wait, then after the late answer
  } Cases[] = {
      {"CALLER_WRAP=auto", host::CallerCharset::Utf8, host::CallerWrap::Auto, "\x1b[24;80R",
       {"CALLER_WRAP=auto on COM1: no answer within 1500 ms: bbs",
        "CALLER_WRAP=auto on COM1: a late answer, column 80: xterm from now on"}},
      {"both auto", host::CallerCharset::Auto, host::CallerWrap::Auto, "\x1b[24;2R\x1b[24;80R",
       {"CALLER_CHARSET=auto on COM1: no answer within 1500 ms: cp437",
        "CALLER_WRAP=auto on COM1: no answer within 1500 ms: bbs",
        "CALLER_CHARSET=auto on COM1: a late answer, column 2: utf-8 from now on",
        "CALLER_WRAP=auto on COM1: a late answer, column 80: xterm from now on"}},
      {"the default follows a late UTF-8 answer", host::CallerCharset::Auto, std::nullopt, "\x1b[24;2R",
       {"CALLER_CHARSET=auto on COM1: no answer within 1500 ms: cp437",
        "CALLER_CHARSET=auto on COM1: a late answer, column 2: utf-8 from now on",
        "CALLER_WRAP on COM1: xterm from now on (the default for a UTF-8 caller)"}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    SocketLine L;
    SteppingClock Clock;
    FossilSettings S = On(L.Value("fd:"));
    S.Charset = C.Charset;
    S.Wrap = C.Wrap;
    S.Clock = &Clock;
    FossilDriver D(S);
    Clock.Step = host::ReportProbe::WaitMs;
    ASSERT_TRUE(Init(D)) << D.LastError();
    Clock.Step = 1;
    EXPECT_EQ(host::CallerWrap::Bbs, D.Wrap(0));
    D.FlushNow();
    PeerRead(L.Peer, 1, 200);  // the questions and their erasing
    // The door's first prompt ends in column 80: a BBS terminal's cursor
    // is on the next line, an xterm's waits in column 80.
    Send(D, std::string(80, 'x'));
    D.FlushNow();
    EXPECT_EQ(std::string(80, 'x'), PeerRead(L.Peer, 80));
    PeerWrite(L.Peer, C.Late + "y\r");
    Call(D, 0x03);
    EXPECT_EQ("y\r", Receive(D, 2));
    EXPECT_FALSE(Waiting(D));
    EXPECT_EQ(host::CallerWrap::Xterm, D.Wrap(0));
    for (const std::string& N : C.Notes) EXPECT_EQ(N, D.TakeNote());
    EXPECT_EQ("", D.TakeNote());
    // The switch puts the waiting cursor where a BBS terminal's is at once;
    // from then on every glyph in column 80 is followed by CR LF.
    Send(D, "ab");
    D.FlushNow();
    EXPECT_EQ("\r\nab", PeerRead(L.Peer, 4));
    Send(D, std::string(78, 'x'));
    D.FlushNow();
    EXPECT_EQ(std::string(78, 'x') + "\r\n", PeerRead(L.Peer, 80));
  }
}

TEST_F(FossilDriverTest, UnknownWrapOpensNoLine) {
  SocketLine L;
  FakeEnv Env;
  Env.Vars["FOSSIL_COM1"] = L.Value();
  Env.Vars["CALLER_WRAP"] = "vt100";
  FossilDriver D(host::ReadFossilSettings(Env));
  EXPECT_FALSE(Init(D));
  EXPECT_EQ("COM1 (FOSSIL_COM1=" + L.Value() + "): CALLER_WRAP=\"vt100\" is not bbs, xterm or auto", D.LastError());
  for (const auto& [Value, Want] : std::vector<std::pair<std::string, std::optional<host::CallerWrap>>>{
           {"", std::nullopt}, {"xterm", host::CallerWrap::Xterm}, {"AUTO", host::CallerWrap::Auto}}) {
    Env.Vars["CALLER_WRAP"] = Value;
    const FossilSettings S = host::ReadFossilSettings(Env);
    EXPECT_EQ(Want, S.Wrap) << Value;
    EXPECT_FALSE(S.BadWrap) << Value;
  }
}

TEST_F(FossilDriverTest, UnknownCharsetOpensNoLine) {
  SocketLine L;
  FakeEnv Env;
  Env.Vars["FOSSIL_COM1"] = L.Value();
  Env.Vars["CALLER_CHARSET"] = "latin1";
  FossilDriver D(host::ReadFossilSettings(Env));
  EXPECT_FALSE(Init(D));
  EXPECT_EQ("COM1 (FOSSIL_COM1=" + L.Value() + "): CALLER_CHARSET=\"latin1\" is not cp437, utf-8 or auto", D.LastError());
  Env.Vars["CALLER_CHARSET"] = "auto";
  EXPECT_EQ(host::CallerCharset::Auto, host::ReadFossilSettings(Env).Charset);
}

// ---------------------------------------------------------------- serial device

TEST_F(FossilDriverTest, SerialDeviceKeepsTheLineSettingsAndSwitchesFlowControl) {
  PtyLine L;
  struct termios T;
  ASSERT_EQ(0, tcgetattr(L.Slave, &T));
  cfsetispeed(&T, B2400);
  cfsetospeed(&T, B2400);
  T.c_cflag |= CSTOPB;  // a pty keeps CS8 and no parity whatever is set; stop bits it keeps
  ASSERT_EQ(0, tcsetattr(L.Slave, TCSANOW, &T));
  std::string Path = ttyname(L.Slave);

  FossilDriver D(On(Path));
  Call(D, 0x0F, 0x02);  // the kit switches flow control before opening
  ASSERT_TRUE(Init(D)) << D.LastError();
  ASSERT_EQ(0, tcgetattr(L.Slave, &T));
  EXPECT_EQ(B2400, cfgetospeed(&T));
  EXPECT_TRUE(T.c_cflag & CSTOPB);
  EXPECT_TRUE(T.c_cflag & CRTSCTS);
  EXPECT_FALSE(T.c_lflag & ICANON);
  EXPECT_FALSE(T.c_iflag & IXON);

  // A pty has no modem lines: carrier while open.
  EXPECT_TRUE(Carrier(D));
  Send(D, "ATZ\r");
  D.FlushNow();
  EXPECT_EQ("ATZ\r", PeerRead(L.Master, 4));
  PeerWrite(L.Master, "OK");
  EXPECT_EQ("OK", Receive(D, 2));

  // DTR low closes the device, the hang-up the board sees; /dev/null keeps
  // the driver's number taken (its wait still watches it) until the port closes.
  int Ours = -1;
  for (int Fd = 3; Fd < 1024 && Ours < 0; ++Fd)
    if (Fd != L.Slave && LinkOf(Fd) == Path) Ours = Fd;
  ASSERT_LE(0, Ours);
  close(L.Slave);
  L.Slave = -1;
  Call(D, 0x06, 0);
  EXPECT_FALSE(Carrier(D));
  char C;
  EXPECT_GE(0, read(L.Master, &C, 1));  // EIO: no slave left open
  EXPECT_EQ("/dev/null", LinkOf(Ours));
  Call(D, 0x05);
  EXPECT_EQ(-1, fcntl(Ours, F_GETFD));
}

TEST_F(FossilDriverTest, SerialDeviceHangUpDropsCarrier) {
  PtyLine L;
  std::string Path = ttyname(L.Slave);
  close(L.Slave);
  L.Slave = -1;
  FossilDriver D(On(Path));
  ASSERT_TRUE(Init(D)) << D.LastError();
  EXPECT_TRUE(Carrier(D));
  close(L.Master);
  L.Master = -1;
  EXPECT_TRUE(Eventually([&] { return !Carrier(D); }));
}

// ---------------------------------------------------------------- a line the drop file hands over

/// A modem on the serial line, driven by the test: its carrier detect, and
/// every change of DTR the driver makes. A pty stands for the device.
struct FakeModem : host::ModemLines {
  FakeModem() { host::UseModemLines(this); }
  ~FakeModem() override { host::UseModemLines(nullptr); }
  bool ReadCarrier(int Fd, bool& Carrier) override {
    Carrier = Dcd;
    return true;
  }
  void SetDtr(int Fd, bool High) override { Dtr.push_back(High); }
  bool Dcd = true;
  std::vector<bool> Dtr;
};

TEST_F(FossilDriverTest, SerialDeviceWithModemLinesFollowsCarrierDetectAndDtr) {
  PtyLine L;
  const std::string Path = ttyname(L.Slave);
  FakeModem Modem;
  host::HostWait W(&DriverClock);
  FossilDriver D(On(Path), &W);
  ASSERT_TRUE(Init(D)) << D.LastError();
  EXPECT_TRUE(Carrier(D));
  // A change of DCD wakes no poll: an idle wait looks at it every second.
  EXPECT_EQ(1000u, W.WaitMs(60000));

  // DTR goes to the modem; the device stays open (the modem hangs up).
  int Ours = -1;
  for (int Fd = 3; Fd < 1024 && Ours < 0; ++Fd)
    if (Fd != L.Slave && LinkOf(Fd) == Path) Ours = Fd;
  ASSERT_LE(0, Ours);
  Call(D, 0x06, 0);
  Call(D, 0x06, 1);
  EXPECT_EQ((std::vector<bool>{false, true}), Modem.Dtr);
  EXPECT_EQ(Path, LinkOf(Ours));
  EXPECT_TRUE(Carrier(D));

  // The caller's modem drops the carrier while the device stays open.
  Modem.Dcd = false;
  EXPECT_TRUE(Eventually([&] { return !Carrier(D); }));
}

TEST_F(FossilDriverTest, SerialDeviceWithoutModemLinesLeavesTheWaitToThePoll) {
  PtyLine L;
  host::HostWait W(&DriverClock);
  FossilDriver D(On(ttyname(L.Slave)), &W);
  ASSERT_TRUE(Init(D)) << D.LastError();
  EXPECT_EQ(60000u, W.WaitMs(60000));
}

TEST_F(FossilDriverTest, ALineTheDropFileHandsOverStandsForThePort) {
  using K = SharedLineKind;
  {
    SCOPED_TRACE("telnet socket");
    SocketLine L;
    FossilDriver D(On(""));
    D.OfferLine(0, {K::Telnet, L.Door});
    EXPECT_FALSE(D.CallerOnStandardStreams(0));
    ASSERT_TRUE(Init(D)) << D.LastError();
    // The caller's client answers the board's negotiation: no keys.
    PeerWrite(L.Peer, "\xFF\xFB\x01" "7\xFF\xFD\x03");
    EXPECT_EQ("7", Receive(D, 1));
    EXPECT_FALSE(Waiting(D));
    Send(D, "\xFF");
    D.FlushNow();
    EXPECT_EQ("\xFF\xFF", PeerRead(L.Peer, 2));
  }
  {
    SCOPED_TRACE("an explicit FOSSIL_COM1 wins");
    SocketLine Named, Offered;
    FossilDriver D(On(Named.Value("fd:")));
    D.OfferLine(0, {K::Telnet, Offered.Door});
    ASSERT_TRUE(Init(D)) << D.LastError();
    Send(D, "\xFF");
    D.FlushNow();
    EXPECT_EQ("\xFF", PeerRead(Named.Peer, 2, 200));
    EXPECT_TRUE(PeerQuiet(Offered.Peer));
  }
  {
    SCOPED_TRACE("a serial line on a terminal");
    PtyLine L;
    {
      FossilDriver D(On(""));
      D.OfferLine(0, {K::Serial, L.Slave});
      ASSERT_TRUE(Init(D)) << D.LastError();
      struct termios Raw;
      ASSERT_EQ(0, tcgetattr(L.Slave, &Raw));
      EXPECT_FALSE(Raw.c_lflag & (ICANON | ECHO | ISIG));
      PeerWrite(L.Master, "x\r");
      EXPECT_EQ("x\r", Receive(D, 2));
      Send(D, "\xFF\n");
      D.FlushNow();
      EXPECT_EQ("\xFF\n", PeerRead(L.Master, 2));
    }
    // Given back to the board cooked, blocking and still open.
    struct termios After;
    ASSERT_EQ(0, tcgetattr(L.Slave, &After));
    EXPECT_TRUE(After.c_lflag & ICANON);
    EXPECT_FALSE(fcntl(L.Slave, F_GETFL) & O_NONBLOCK);
  }
  {
    SCOPED_TRACE("a serial line on a socket carries raw bytes");
    SocketLine L;
    FossilDriver D(On(""));
    D.OfferLine(0, {K::Serial, L.Door});
    ASSERT_TRUE(Init(D)) << D.LastError();
    PeerWrite(L.Peer, "\xFF\xFB\x01");
    EXPECT_EQ("\xFF\xFB\x01", Receive(D, 3));
  }
  {
    // Synchronet does the telnet itself: its socket's bytes are the caller's.
    SCOPED_TRACE("a socket of raw bytes");
    SocketLine L;
    FossilDriver D(On(""));
    D.OfferLine(0, {K::Raw, L.Door});
    EXPECT_FALSE(D.CallerOnStandardStreams(0));
    ASSERT_TRUE(Init(D)) << D.LastError();
    PeerWrite(L.Peer, "\xFF\xFB\x01");
    EXPECT_EQ("\xFF\xFB\x01", Receive(D, 3));
    Send(D, "\xFFok");
    D.FlushNow();
    EXPECT_EQ("\xFFok", PeerRead(L.Peer, 3));
    EXPECT_TRUE(PeerQuiet(L.Peer));
  }
  {
    // DOOR32.SYS comm type 0: the handle when it is a socket the door was
    // given (WWIV), else standard input and output.
    SCOPED_TRACE("comm type 0 with a socket");
    SocketLine L;
    FossilDriver D(On(""));
    SharedLineRecord Line(K::Telnet, L.Door);
    Line.StdioUnlessSocket = true;
    D.OfferLine(0, Line);
    EXPECT_FALSE(D.CallerOnStandardStreams(0));
    ASSERT_TRUE(Init(D)) << D.LastError();
    Send(D, "\xFF");
    D.FlushNow();
    EXPECT_EQ("\xFF\xFF", PeerRead(L.Peer, 2));
  }
  for (const char* What : {"a terminal", "a number not open", "a socket the door opened itself"}) {
    SCOPED_TRACE(std::string("comm type 0 with ") + What + ": standard input and output");
    PtyLine Terminal;
    int Own[2] = {-1, -1};
    int Fd = Terminal.Slave;
    if (What[2] == 'n') Fd = 987;
    if (What[2] == 's') {
      ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Own));
      Fd = Own[0];
    }
    FossilDriver D(On(""));
    SharedLineRecord Line(K::Telnet, Fd);
    Line.StdioUnlessSocket = true;
    D.OfferLine(0, Line);
    EXPECT_TRUE(D.CallerOnStandardStreams(0));
    EXPECT_EQ(K::Stdio, host::ChooseSharedLine(Line).Kind);
    if (Own[0] >= 0) {
      close(Own[0]);
      close(Own[1]);
    }
  }
  {
    SCOPED_TRACE("standard streams");
    FossilDriver D(On(""));
    D.OfferLine(0, {K::Stdio, -1});
    EXPECT_TRUE(D.CallerOnStandardStreams(0));
    FossilDriver E(On("fd:9"));
    E.OfferLine(0, {K::Stdio, -1});
    EXPECT_FALSE(E.CallerOnStandardStreams(0));
  }
}

TEST_F(FossilDriverTest, AHandedOverLineThatIsNotThereDoesNotAnswer) {
  using K = SharedLineKind;
  struct Case {
    SharedLineRecord Line;
    std::string Why;
  } Cases[] = {
      {{K::Telnet, 999}, "COM1 (DOOR32.SYS line 2: telnet socket 999): descriptor 999 is not open"},
      {{K::Serial, 999}, "COM1 (DOOR32.SYS line 2: serial line 999): descriptor 999 is not open"},
      {{K::Telnet, 1}, "COM1 (DOOR32.SYS line 2: telnet socket 1): descriptor 1 is a standard stream"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Why);
    FossilDriver D(On(""));
    D.OfferLine(0, C.Line);
    EXPECT_FALSE(Init(D));
    EXPECT_EQ(0u, D.LastError().find(C.Why)) << D.LastError();
  }
  // A board that names a descriptor it did not hand over: the number may
  // by then be one the door opened for itself (the sysop's terminal, the
  // watch socket). That is no caller's line, and nothing goes to it.
  for (K Kind : {K::Telnet, K::Serial}) {
    FossilDriver D(On(""));
    SocketLine Own;
    PtyLine OwnTerminal;
    const int Fd = Kind == K::Telnet ? Own.Door : OwnTerminal.Slave;
    SCOPED_TRACE(Fd);
    D.OfferLine(0, {Kind, Fd});
    EXPECT_FALSE(Init(D));
    const std::string Why = "descriptor " + std::to_string(Fd) + " is not open";
    EXPECT_NE(std::string::npos, D.LastError().find("): " + Why)) << D.LastError();
    struct termios Mode;
    ASSERT_EQ(0, tcgetattr(OwnTerminal.Slave, &Mode));
    EXPECT_TRUE(Mode.c_lflag & ICANON);  // not made raw
  }
  // Nor one the door opened for itself before the driver (its wake-up
  // pipe): the door opens its own close-on-exec, and nothing a board hands
  // over through exec can be.
  {
    int Sv[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Sv));
    FossilDriver D(On(""));
    D.OfferLine(0, {K::Telnet, Sv[0]});
    EXPECT_FALSE(Init(D));
    EXPECT_NE(std::string::npos, D.LastError().find("): descriptor " + std::to_string(Sv[0]) + " is not open"))
        << D.LastError();
    close(Sv[0]);
    close(Sv[1]);
  }
  // The same for a number the board puts in FOSSIL_COM1 (telnet:%H) but
  // did not hand over.
  for (const char* Value : {"fd:900", "telnet:900"}) {
    SCOPED_TRACE(Value);
    FossilDriver D(On(Value));
    SocketLine Own;
    ASSERT_EQ(900, dup2(Own.Door, 900));
    EXPECT_FALSE(Init(D));
    EXPECT_NE(std::string::npos, D.LastError().find("): descriptor 900 is not open")) << D.LastError();
    close(900);
  }
}

// ---------------------------------------------------------------- a board that listens

using Listener = testnet::LoopbackListener;

TEST_F(FossilDriverTest, TcpConnectsToTheBoardAndCarriesRawBytes) {
  Listener Board;
  FossilDriver D(On(Board.Value()));
  ASSERT_TRUE(Init(D)) << D.LastError();
  int Caller = accept(Board.Fd, nullptr, nullptr);
  ASSERT_GE(Caller, 0);
  EXPECT_FALSE(D.CallerOnStandardStreams(0));
  // No telnet here: every byte both ways as it is.
  Send(D, "A\xFF\r\n");
  D.FlushNow();
  EXPECT_EQ("A\xFF\r\n", PeerRead(Caller, 4));
  PeerWrite(Caller, "\xFF\xFB\x01" "7\r");
  EXPECT_EQ("\xFF\xFB\x01" "7\r", Receive(D, 5));
  EXPECT_TRUE(Carrier(D));
  // DTR low ends the connection: the board reads its end.
  Send(D, "bye");
  Call(D, 0x06, 0);
  EXPECT_EQ("bye", PeerRead(Caller, 100));
  EXPECT_FALSE(Carrier(D));
  close(Caller);

  // The board closing its end is carrier lost.
  FossilDriver E(On(Board.Value()));
  ASSERT_TRUE(Init(E)) << E.LastError();
  Caller = accept(Board.Fd, nullptr, nullptr);
  ASSERT_GE(Caller, 0);
  close(Caller);
  EXPECT_TRUE(Eventually([&] { return !Carrier(E); }));
}

TEST_F(FossilDriverTest, TcpToNoListenerDoesNotAnswer) {
  std::string Value;
  {
    Listener Gone;
    Value = Gone.Value();
  }
  FossilDriver D(On(Value));
  EXPECT_FALSE(Init(D));
  EXPECT_EQ("COM1 (FOSSIL_COM1=" + Value + "): cannot connect to 127.0.0.1:" + Value.substr(14) +
                ": Connection refused",
            D.LastError());
}

// ---------------------------------------------------------------- refused lines

TEST_F(FossilDriverTest, UnusableLinesDoNotAnswer) {
  int Pipe[2];
  ASSERT_EQ(0, pipe(Pipe));
  int Unconnected = socket(AF_UNIX, SOCK_STREAM, 0);
  int File = open("/proc/self/exe", O_RDONLY);
  struct Case {
    std::string Value;
  } Cases[] = {
      {"fd:"}, {"fd:x"}, {"fd:-4"}, {"fd:4x"}, {"fd: 4"}, {"telnet:"}, {"COM1"}, {"stdio "},
      {"tcp:"}, {"tcp:localhost"}, {"tcp::2323"}, {"tcp:localhost:0"}, {"tcp:localhost:65536"},
      {"tcp:localhost:x"}, {"tcp:localhost:"}, {"tcp:no.such.host.invalid:2323"},
      {"fd:0"}, {"fd:1"}, {"telnet:2"},                                   // standard streams
      {"fd:999999"}, {"fd:12345678901"},                                  // not open, too long
      {"/nonexistent/ttyS9"}, {"/dev/null"},                              // missing, not a serial device
      {"fd:" + std::to_string(Pipe[0])},                                  // one direction only
      {"telnet:" + std::to_string(Pipe[0])},                              // telnet needs a socket
      {"fd:" + std::to_string(Unconnected)},                              // nobody on the other end
      {"fd:" + std::to_string(File)},                                     // a regular file
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Value);
    FossilDriver D(On(C.Value));
    EXPECT_EQ(0x1954, Call(D, 0x1C, 0, 0x00FF).AX);  // the driver itself is there
    EXPECT_FALSE(Init(D));
    EXPECT_NE(std::string::npos, D.LastError().find("COM1")) << D.LastError();
    EXPECT_FALSE(Carrier(D));
    EXPECT_FALSE(Call(D, 0x01, 'x').AH() & 0x80);  // nothing to time out on
  }
  FossilDriver D(On("fd:"));
  EXPECT_FALSE(Init(D, 99));  // COM100 does not exist (COM5 to COM99 do)
  close(Pipe[0]);
  close(Pipe[1]);
  close(Unconnected);
  close(File);
}

TEST_F(FossilDriverTest, SettingsFromTheEnvironment) {
  FakeEnv Env;
  Env.Vars["FOSSIL_COM2"] = "telnet:5";
  Env.Vars["FOSSIL_TX_TIMEOUT_MS"] = "250";
  FossilSettings S = host::ReadFossilSettings(Env);
  EXPECT_EQ("", S.Lines[0]);
  EXPECT_EQ("telnet:5", S.Lines[1]);
  EXPECT_EQ(250u, S.TxTimeoutMs);
  // A board with more lines than four: COM5 to COM99 are named the same way.
  Env.Vars["FOSSIL_COM12"] = "fd:9";
  Env.Vars["FOSSIL_COM99"] = "telnet:8";
  Env.Vars["FOSSIL_COM100"] = "fd:7";
  S = host::ReadFossilSettings(Env);
  EXPECT_EQ("fd:9", S.Lines[11]);
  EXPECT_EQ("telnet:8", S.Lines[98]);
  EXPECT_EQ(99u, S.Lines.size());
  for (const char* Bad : {"", "0", "-5", "5s", "99999999999"}) {
    Env.Vars["FOSSIL_TX_TIMEOUT_MS"] = Bad;
    EXPECT_EQ(60000u, host::ReadFossilSettings(Env).TxTimeoutMs) << Bad;
  }
  EXPECT_TRUE(host::NamesStandardStreams(""));
  EXPECT_TRUE(host::NamesStandardStreams("stdio"));
  EXPECT_FALSE(host::NamesStandardStreams("fd:3"));
}

// ---------------------------------------------------------------- through the kit

class FossilKitTest : public KitTest {
 protected:
  void Open(FossilDriver& D) {
    Os.Fossil = &D;
    DoorSession.LocalMode = false;
    DoorSession.ComPort = 0;
    ASSERT_TRUE(FossilStart());
    EXPECT_EQ(0x1C, FossilInitFunction);
  }
};

TEST_F(FossilKitTest, StalledLineEndsWithSevenAndDeadLineDoesNot) {
  signal(SIGPIPE, SIG_IGN);
  // Byte by byte, in blocks, and as the lines of a screen file.
  const std::string Line(200, '#');
  const std::function<void()> Senders[] = {
      [] { SendChar('#'); },
      [&] { SendBlock(Line); },
      [&] { FileLineOut(0, 0, 15, 0, Line); },
  };
  for (int Way = 0; Way < 3; ++Way)
  for (bool Buffered : {false, true}) {
    SCOPED_TRACE(Buffered);
    SCOPED_TRACE(Way);
    OutputBuffered = Buffered;
    SocketLine L;
    int Small = 4096;
    setsockopt(L.Door, SOL_SOCKET, SO_SNDBUF, &Small, sizeof Small);
    // A clock that moves a millisecond at every reading: the kit's own
    // waits for room see the time-out come too.
    struct TickingClock : ManualClock {
      std::uint64_t MonotonicMs() override { return Ms++; }
    } Ticking;
    FossilSettings S = On(L.Value(), 200);
    S.Clock = &Ticking;
    FossilDriver D(S);
    Open(D);
    // The caller never reads: the line fills, makes no progress, and the
    // transmit answers the time-out.
    long Sent = 0;
    int Code = RunAsProgram([&] {
      for (;;) {
        Senders[Way]();
        ++Sent;
      }
    });
    EXPECT_EQ(7, Code);
    EXPECT_GT(Sent * (Way == 0 ? 1 : long(Line.size())), long(FossilDriver::TxSize));
    D.Shutdown();  // gives up at once after a time-out
  }
  // The caller hangs up while the line is full: bytes are discarded, no
  // time-out, and the kit sees the carrier loss.
  OutputBuffered = false;
  SocketLine L;
  FossilDriver D(On(L.Value(), 60000));
  Open(D);
  std::thread Hang([&] {
    // Once the door's end of the line takes nothing more, the caller hangs up.
    struct pollfd Room = {L.Door, POLLOUT, 0};
    while (poll(&Room, 1, 0) == 1) std::this_thread::yield();
    shutdown(L.Peer, SHUT_RDWR);
  });
  int Code = RunAsProgram([&] {
    while (CarrierPresent()) SendChar('#');
    for (int I = 0; I < 100000; ++I) SendChar('#');
    for (int I = 0; I < 1000; ++I) SendBlock(Line);
  });
  Hang.join();
  EXPECT_EQ(0, Code);
}

TEST_F(FossilKitTest, HangUpThroughTheKitIsSeenByTheCaller) {
  SocketLine L;
  FossilDriver D(On(L.Value()));
  Open(D);
  for (char C : std::string("NO CARRIER")) SendChar(static_cast<std::uint8_t>(C));
  HangUp();
  EXPECT_EQ("NO CARRIER", PeerRead(L.Peer, 10));
  // Then end of file, though the board (here the test) holds its own copy
  // of the door's end of the socket.
  EXPECT_TRUE(PeerSeesEnd(L.Peer));
  EXPECT_FALSE(CarrierPresent());
  FossilStop();
  EXPECT_FALSE(FossilPresent);
}

TEST_F(FossilKitTest, CarrierDetectDroppingOnAModemIsCarrierLost) {
  PtyLine L;
  FakeModem Modem;
  // A clock that moves at every reading: the driver looks at the line again.
  struct TickingClock : ManualClock {
    std::uint64_t MonotonicMs() override { return Ms++; }
  } Ticking;
  FossilSettings S = On(ttyname(L.Slave));
  S.Clock = &Ticking;
  FossilDriver D(S);
  Open(D);
  int Ticks = 0;
  EXPECT_EQ(1, RunAsProgram([&] {
              for (; Ticks < 10000; ++Ticks) {
                if (Ticks == 10) Modem.Dcd = false;
                ClockTick();
              }
            }));
  EXPECT_LE(10, Ticks);
  EXPECT_GT(10000, Ticks);
  // The kit's hang-up on a modem: DTR down, a pause, DTR up again.
  Modem.Dcd = true;
  HangUp();
  EXPECT_EQ((std::vector<bool>{false, true}), Modem.Dtr);
}

// ---------------------------------------------------------------- waiting

TEST_F(FossilDriverTest, WaitFlushesFirstAndReturnsForInput) {
  SocketLine L;
  // A second further on at every reading: a pause is over at its first
  // look, so the test never sleeps.
  SteppingClock PauseClock;
  PauseClock.Step = 1000;
  host::HostWait W(&PauseClock);
  int Steps = 0;
  unsigned Other = host::HostWait::NoLimit;  // another party's limit
  W.AddBeforeWait([&] { ++Steps; });
  {
    FossilDriver D(On(L.Value()), &W);
    ASSERT_TRUE(Init(D));
    Send(D, "prompt: ");
    W.Pause(1);
    EXPECT_EQ(1, Steps);
    EXPECT_EQ("prompt: ", PeerRead(L.Peer, 8, 100));
    Send(D, "again");
    W.IdleWait(0);
    EXPECT_EQ("again", PeerRead(L.Peer, 5, 100));

    // A byte on the line ends the wait (a lost wake-up would hang here).
    PeerWrite(L.Peer, "k");
    W.IdleWait(600000);
    // Read into the receive buffer but not taken: the wait returns at once.
    ASSERT_TRUE(Eventually([&] { return Waiting(D); }));
    W.IdleWait(600000);
    EXPECT_EQ('k', Call(D, 0x02).AL());

    // A pause does not read keys: the byte stays for the door.
    PeerWrite(L.Peer, "z");
    W.Pause(5);
    EXPECT_EQ("z", Receive(D, 1));

    // The time-out: what the door asks for, or sooner while bytes are
    // still to be sent or another party needs a look.
    EXPECT_EQ(4990u, W.WaitMs(4990));
    int Small = 4096;
    setsockopt(L.Door, SOL_SOCKET, SO_SNDBUF, &Small, sizeof Small);
    while (Call(D, 0x03).AH() & 0x20) Call(D, 0x01, '#');  // the caller reads nothing
    W.IdleWait(0);
    EXPECT_EQ(10u, W.WaitMs(4990));
    do W.IdleWait(0);  // the caller reads: the rest leaves
    while (!PeerRead(L.Peer, 1u << 20, 100).empty());
    EXPECT_EQ(4990u, W.WaitMs(4990));
    Other = 300;
    W.AddWaitLimit([&] { return Other; });
    EXPECT_EQ(300u, W.WaitMs(4990));
    EXPECT_EQ(200u, W.WaitMs(200));
    Other = host::HostWait::NoLimit;
    EXPECT_EQ(4990u, W.WaitMs(4990));

    // A signal that came just before the wait blocked still ends it (a
    // lost wake-up would hang here).
    host::HostWait::WakeFromSignal();
    W.IdleWait(600000);
  }
  // The driver is gone; the wait's steps do nothing and nothing dangles.
  W.IdleWait(0);
  W.Pause(0);
}

}  // namespace
}  // namespace torvex::testing
