#include "host/term/LocalConsole.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "host/os/HostWait.h"
#include "host/os/PosixServices.h"
#include "host/os/Signals.h"
#include "kit/EndSignal.h"

namespace torvex::host {

namespace {

// What it takes to give the terminal back, kept where a signal handler can
// reach it: plain data, written once at start, read with write() and
// tcsetattr() only (both async-signal-safe).
struct TerminalRestore {
  int OutFd = -1;
  int InFd = -1;
  termios Mode{};
  bool HaveMode = false;
  char Bytes[512] = {};
  std::size_t Len = 0;
  volatile std::sig_atomic_t Armed = 0;
};
TerminalRestore Saved;

volatile std::sig_atomic_t Resized = 0;

// How long the terminal has not taken bytes is real time, whatever clock
// the console's frames follow (tests run those on a manual one).
std::uint64_t RealMs() {
  struct timespec Ts;
  clock_gettime(CLOCK_MONOTONIC, &Ts);
  return static_cast<std::uint64_t>(Ts.tv_sec) * 1000u + static_cast<std::uint64_t>(Ts.tv_nsec / 1000000);
}

// The terminal does not block: a terminal that takes nothing for a second
// does not get the rest.
void WriteRaw(int Fd, const char* P, std::size_t N) {
  int Waits = 0;
  while (N > 0) {
    ssize_t W = ::write(Fd, P, N);
    if (W < 0 && errno == EINTR) continue;
    if (W < 0 && errno == EAGAIN && ++Waits <= 10) {
      pollfd Pf{Fd, POLLOUT, 0};
      poll(&Pf, 1, 100);
      continue;
    }
    if (W <= 0) return;
    Waits = 0;
    P += W;
    N -= static_cast<std::size_t>(W);
  }
}

void InstallHandlersOnce() {
  static bool Installed = false;
  if (Installed) return;
  Installed = true;
  InstallTerminalSignals(RestoreLocalTerminal, &Resized);
  // A path that calls exit() without unwinding still gives the terminal back.
  std::atexit(RestoreLocalTerminal);
}

}  // namespace

bool SameTerminal(int A, int B) {
  struct stat Sa {}, Sb {};
  return A >= 0 && B >= 0 && fstat(A, &Sa) == 0 && fstat(B, &Sb) == 0 && S_ISCHR(Sa.st_mode) &&
         S_ISCHR(Sb.st_mode) && Sa.st_rdev == Sb.st_rdev;
}

namespace {

bool IsCallerLine(int Fd, const std::vector<int>& CallerFds) {
  struct stat Mine {};
  if (fstat(Fd, &Mine) != 0) return true;
  for (int C : CallerFds) {
    if (C == Fd) return true;
    struct stat Theirs {};
    if (fstat(C, &Theirs) == 0 && Theirs.st_dev == Mine.st_dev && Theirs.st_ino == Mine.st_ino &&
        Theirs.st_rdev == Mine.st_rdev)
      return true;
  }
  return false;
}

// The terminal's size as it reports it; what was known stays when it
// reports none (not every terminal knows its size).
void ReadTerminalSize(int Fd, RenderOptions& Render) {
  struct winsize Ws {};
  if (Fd < 0 || ioctl(Fd, TIOCGWINSZ, &Ws) != 0 || Ws.ws_col == 0 || Ws.ws_row == 0) return;
  Render.Columns = Ws.ws_col;
  Render.Rows = Ws.ws_row;
}

}  // namespace

void RestoreLocalTerminal() {
  if (!Saved.Armed) return;
  Saved.Armed = 0;
  if (Saved.OutFd >= 0) WriteRaw(Saved.OutFd, Saved.Bytes, Saved.Len);
  if (Saved.HaveMode) tcsetattr(Saved.InFd, TCSANOW, &Saved.Mode);
}

TerminalConsole::TerminalConsole(int Out, int In, TerminalInfo I, ClockService& C, bool SharedOut)
    : ToggleNonBlocking(SharedOut), OutFd(Out), InFd(In), Info(std::move(I)), Clock(C), Keys(Info.Keys) {
  Render.BrightByBold = Info.Colors < 16;
}

TerminalConsole::~TerminalConsole() { Restore(); }

void TerminalConsole::Start() {
  if (Started) return;
  Started = true;
  InstallHandlersOnce();
  Saved = TerminalRestore{};
  Saved.OutFd = OutFd;
  if (InFd >= 0 && tcgetattr(InFd, &Saved.Mode) == 0) {
    Saved.InFd = InFd;
    Saved.HaveMode = true;
    termios Raw = Saved.Mode;
    // Input: no break signal, no CR to LF, no parity strip, no XON/XOFF
    // (Ctrl-S and Ctrl-Q are keys of the door).
    Raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON | IXOFF);
    // Local: no echo, no line editing, no Ctrl-C or Ctrl-Z signals (Ctrl-C
    // is the door's own hot key), no literal-next.
    Raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    Raw.c_cflag |= CS8;
    // Reads return at once with what is there; the wait is poll()'s.
    Raw.c_cc[VMIN] = 0;
    Raw.c_cc[VTIME] = 0;
    tcsetattr(InFd, TCSANOW, &Raw);
  }
  ReadTerminalSize(OutFd, Render);
  ArmRestore();
  Send(Info.EnterScreen + (InFd >= 0 ? Info.KeypadOn : std::string()) + "\x1b[0m\x1b[2J");
  PaintNow();
}

void TerminalConsole::ArmRestore() {
  std::string Back = "\x1b[0m" + Info.KeypadOff + Info.LeaveScreen;
  // With no alternate screen (the Linux console, TERM=dumb) the door's last
  // screen stays in view, all of it. The shell goes on below it, on a line
  // of its own: from the last row the door drew, one line further, which
  // scrolls the terminal when that row is its bottom one. No scroll region
  // is left behind to keep that line from scrolling.
  if (Info.LeaveScreen.empty())
    Back += "\x1b[r\x1b[" + std::to_string(std::clamp(Render.Rows, 1, ScreenRows)) + ";1H\r\n";
  Saved.Armed = 0;
  Back.resize(std::min(Back.size(), sizeof(Saved.Bytes)));
  std::memcpy(Saved.Bytes, Back.data(), Back.size());
  Saved.Len = Back.size();
  Saved.Armed = 1;
}

std::string TerminalConsole::SmallNotice() const {
  std::string S = "Terminal " + std::to_string(Render.Columns) + " x " + std::to_string(Render.Rows) +
                  " is smaller than 80 x 25:";
  const int Hidden = ScreenRows - std::min(Render.Rows, ScreenRows);
  if (Hidden > 0) {
    S += Render.FirstRow > 1 ? " top " : " bottom ";
    S += Hidden == 1 ? std::string("row") : std::to_string(Hidden) + " rows";
    if (Render.Columns < ScreenColumns) S += ",";
  }
  if (Render.Columns < ScreenColumns)
    S += " columns " + std::to_string(Render.Columns + 1) + "-" + std::to_string(ScreenColumns);
  return S + " not shown";
}

void TerminalConsole::Restore() {
  if (!Started) return;
  // The last frame first: on a terminal without an alternate screen it is
  // what stays in view after the door has ended (the farewell, a message
  // written just before an ending without a pause).
  PaintNow();
  // What the terminal has not taken yet goes before the way back (a slow
  // terminal gets a second for it; a stalled one is not waited for).
  if (OutFd >= 0) DrainFor(1000);
  Started = false;
  RestoreLocalTerminal();
}

void TerminalConsole::RegisterWith(HostWait& W) {
  Wait = &W;
  if (InFd >= 0) W.AddInputFd(InFd);
  W.AddPendingCheck([this] { return KeyWaiting(); });
  W.AddBeforeWait([this] { Paint(true); });
  W.AddWaitLimit([this] {
    unsigned Ms = HostWait::NoLimit;
    if (!Started) return Ms;
    // A lone ESC is a key once nothing has followed it for a moment.
    if (Keys.Undecided()) Ms = static_cast<unsigned>(KeyDecoder::EscapeWaitMs);
    if (SizeLookMs > 0 && OutFd >= 0) Ms = std::min(Ms, SizeLookMs);
    // A terminal that has not taken the last frame yet: the rest, or the
    // frame that replaces a dropped one, goes at the next frame time.
    if (OutFd >= 0 && !Queue.empty()) Ms = std::min(Ms, static_cast<unsigned>(FrameMs));
    return Ms;
  });
}

bool TerminalConsole::Drain() {
  if (OutFd < 0) {
    Queue.clear();
    return true;
  }
  int Flags = 0;
  if (ToggleNonBlocking && !Queue.empty()) {
    Flags = fcntl(OutFd, F_GETFL);
    if (Flags >= 0 && !(Flags & O_NONBLOCK)) fcntl(OutFd, F_SETFL, Flags | O_NONBLOCK);
  }
  std::size_t Done = 0;
  bool Gone = false;
  while (Done < Queue.size()) {
    ssize_t W = ::write(OutFd, Queue.data() + Done, Queue.size() - Done);
    if (W < 0 && errno == EINTR) continue;
    if (W < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (W <= 0) {
      Gone = true;
      break;
    }
    Done += static_cast<std::size_t>(W);
  }
  if (ToggleNonBlocking && Flags >= 0 && !(Flags & O_NONBLOCK)) fcntl(OutFd, F_SETFL, Flags);
  if (Done > 0) {
    Queue.erase(0, Done);
    LastMoveMs = RealMs();
  }
  if (Gone) {
    // The sysop's terminal has gone: the door goes on headless rather
    // than dropping the caller.
    OutFd = -1;
    Queue.clear();
  }
  return Queue.empty();
}

void TerminalConsole::DrainFor(std::uint64_t Ms) {
  const std::uint64_t Start = RealMs();
  while (!Drain()) {
    const std::uint64_t Now = RealMs();
    if (Now - LastMoveMs >= StallMs || Now - Start >= Ms) return;
    pollfd Pf{OutFd, POLLOUT, 0};
    // A signal ends the poll early; the door then acts on it.
    if (poll(&Pf, 1, static_cast<int>(std::min(Ms - (Now - Start), StallMs))) < 0 && errno == EINTR) return;
  }
}

void TerminalConsole::Send(const std::string& Bytes) {
  if (OutFd < 0 || Bytes.empty()) return;
  if (Queue.empty()) LastMoveMs = RealMs();
  Queue += Bytes;
  Drain();
}

void TerminalConsole::PaintNow() { Paint(true); }

void TerminalConsole::Paint(bool BeforeWait) {
  if (!Started || OutFd < 0) return;
  // What waits is drawn for the frame (the terminal shows the screen at
  // frames only, so between them the stream may wait like a headless one).
  Settle();
  LastPaintMs = Clock.MonotonicMs();
  // The last frame first. A paint before a wait waits a little for it, a
  // paint while output streams does not (the caller's bytes go first).
  if (BeforeWait) DrainFor(StallMs);
  else Drain();
  if (!Queue.empty()) {
    // The frame is dropped: the next one that is made carries every change
    // since the last one the terminal got.
    if (RealMs() - LastMoveMs >= HeadlessAfterMs) {
      OutFd = -1;
      Queue.clear();
      Saved.OutFd = -1;  // not even the way back is waited for
    }
    return;
  }
  std::string Bytes;
  // The size is asked at every paint, not only on SIGWINCH: that signal
  // comes from the controlling terminal alone, and LOCAL_TTY is not it.
  const int Columns = Render.Columns, Rows = Render.Rows, FirstRow = Render.FirstRow;
  ReadTerminalSize(OutFd, Render);
  Render.FirstRow = Render.Rows < ScreenRows && KeepBottomInView && KeepBottomInView() ? ScreenRows + 1 - Render.Rows : 1;
  const bool NewSize = Columns != Render.Columns || Rows != Render.Rows;
  if (Resized || NewSize || FirstRow != Render.FirstRow) {
    // A resized terminal may have moved or dropped what it showed.
    Resized = 0;
    Frame = FrameState{};
    Bytes = "\x1b[0m\x1b[2J";
    if (NewSize) ArmRestore();
  }
  // Said once each time the terminal becomes too small: over the upper
  // status line when the status lines are kept in view (the picture's top
  // rows hold the caller's prompt), else on the top row.
  const bool Small = SayWhenSmall && (Render.Columns < ScreenColumns || Render.Rows < ScreenRows);
  if (Small && !WasSmall) NoticeUntilMs = LastPaintMs + SmallNoticeMs;
  WasSmall = Small;
  if (Small && LastPaintMs < NoticeUntilMs) {
    ScreenBuffer Shown = Screen;
    const std::string Text = SmallNotice();
    const int Row = Render.FirstRow > 1 ? ScreenRows - 1 : 1;
    for (int Col = 1; Col <= ScreenColumns; ++Col) {
      const std::size_t I = static_cast<std::size_t>(Col - 1);
      Shown.At(Col, Row) = Cell{static_cast<std::uint8_t>(I < Text.size() ? Text[I] : ' '), 0x4F};
    }
    Bytes += RenderDiff(Frame, Shown, Render);
  } else {
    Bytes += RenderDiff(Frame, Screen, Render);
  }
  if (Bytes.empty()) return;
  ++Frames;
  Send(Bytes);
}

void TerminalConsole::Write(std::string_view Bytes) {
  BufferedScreen::Write(Bytes);
  if (Started && Clock.MonotonicMs() - LastPaintMs >= FrameMs) Paint(false);
}

void TerminalConsole::Bell() {
  ++Bells;
  if (Started && Queue.size() < 65536) Send(Info.BellText);
}

void TerminalConsole::ReadInput() {
  if (!Started || InFd < 0) return;
  for (;;) {
    pollfd Pf{InFd, POLLIN, 0};
    if (poll(&Pf, 1, 0) <= 0) return;
    if (Pf.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      // The keyboard's terminal has gone. Its descriptor leaves the wait
      // too: a hung-up terminal polls as ready for ever, and every idle
      // wait would return at once.
      if (Wait) Wait->RemoveInputFd(InFd);
      InFd = -1;
      return;
    }
    char Buf[256];
    ssize_t N = ::read(InFd, Buf, sizeof Buf);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) return;
    NoticeUntilMs = 0;  // the sysop has read it
    Keys.Feed(std::string_view(Buf, static_cast<std::size_t>(N)), Clock.MonotonicMs());
  }
}

bool TerminalConsole::KeyWaiting() {
  ReadInput();
  return Keys.KeyReady(Clock.MonotonicMs());
}

bool TerminalConsole::KeyPressed() { return KeyWaiting(); }

std::uint8_t TerminalConsole::ReadKey() {
  while (!KeyPressed()) {
    if (InFd < 0 && !Keys.Undecided()) return 0;  // no keyboard: no key will come
    CheckEndSignal();
    if (Os.Wait) {
      Os.Wait->IdleWait(100);
    } else {
      PaintNow();
      pollfd Pf{InFd, POLLIN, 0};
      poll(&Pf, 1, 20);
    }
  }
  return Keys.Take();
}

LocalConsole OpenLocalConsole(const LocalConsoleOptions& O) {
  static PosixClock DefaultClock;
  ClockService& Clock = O.Clock ? *O.Clock : DefaultClock;
  LocalConsole R;
  int Out = -1, In = -1;
  OwnedFd Owned;  // a terminal the door opened for itself
  bool SharedOut = false;
  if (!O.LocalTty.empty()) {
    // Not blocking, in the open (a serial terminal without carrier) nor in
    // a write: a terminal that stops reading must not stop the door.
    OwnedFd Fd(::open(O.LocalTty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    const int OpenErrno = errno;
    const std::string Named = "LOCAL_TTY=" + O.LocalTty;
    if (!Fd) {
      R.LocalTtyProblem = Named + " cannot be opened: " + std::strerror(OpenErrno);
    } else if (!isatty(Fd.Get())) {
      R.LocalTtyProblem = Named + " is not a terminal";
    } else if (IsCallerLine(Fd.Get(), O.CallerFds)) {
      R.LocalTtyProblem = Named + " is the caller's line";
    } else {
      Out = In = Fd.Get();
      Owned = std::move(Fd);
    }
  }
  if (Out < 0 && isatty(STDOUT_FILENO) && !IsCallerLine(STDOUT_FILENO, O.CallerFds)) {
    // Standard output's open file is the board's and its shell's too: made
    // non-blocking it would stay so for them. The terminal is opened again
    // for the door's own writes; where that fails, standard output is made
    // non-blocking only while the door writes to it.
    const char* Name = ttyname(STDOUT_FILENO);
    OwnedFd Fd(Name ? ::open(Name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1);
    if (Fd && isatty(Fd.Get())) {
      Out = Fd.Get();
      Owned = std::move(Fd);
    } else {
      Fd.Close();
      Out = STDOUT_FILENO;
      SharedOut = true;
    }
    if (isatty(STDIN_FILENO) && !IsCallerLine(STDIN_FILENO, O.CallerFds)) In = STDIN_FILENO;
  }
  if (Out < 0) {
    R.Console = std::make_shared<BufferedScreen>();
    R.Console->DeferDrawing(true);  // nobody sees it until it is looked at
  } else {
    auto* T = new TerminalConsole(Out, In, LoadTerminalInfo(O.Term), Clock, SharedOut);
    T->KeepBottomInView = O.KeepBottomInView;
    T->SayWhenSmall = O.SayWhenSmall;
    R.Console = std::shared_ptr<BufferedScreen>(T);
    // No SIGWINCH comes from a terminal that is not the controlling one:
    // an idle door looks at LOCAL_TTY's size once a second.
    if (Owned) T->SizeLookMs = 1000;
    T->Keep(std::move(Owned));
    T->Start();
    // Drawn for each frame, as late as the frame: a frame shows the screen
    // as every byte before it made it.
    T->DeferDrawing(true);
    if (O.Wait) T->RegisterWith(*O.Wait);
    R.Painted = true;
    R.OutFd = Out;
  }
  R.Screen = R.Console.get();
  R.Keyboard = R.Console.get();
  if (R.Painted) {
    auto* T = static_cast<TerminalConsole*>(R.Console.get());
    R.Restore = [Alive = std::weak_ptr<BufferedScreen>(R.Console), T] {
      if (auto Console = Alive.lock()) T->Restore();
      else RestoreLocalTerminal();
    };
    R.Paint = [Alive = std::weak_ptr<BufferedScreen>(R.Console), T] {
      if (auto Console = Alive.lock()) T->PaintNow();
    };
  } else {
    R.Restore = [] { RestoreLocalTerminal(); };
    R.Paint = [] {};
  }
  return R;
}

}  // namespace torvex::host
