#include "host/LocalConsole.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "host/HostWait.h"
#include "host/PosixServices.h"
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

void WriteRaw(int Fd, const char* P, std::size_t N) {
  while (N > 0) {
    ssize_t W = ::write(Fd, P, N);
    if (W < 0 && errno == EINTR) continue;
    if (W <= 0) return;
    P += W;
    N -= static_cast<std::size_t>(W);
  }
}

// The signals that end the door without unwinding: the terminal is given
// back, then the signal does what it would have done. SIGINT and SIGQUIT
// come from no key of the sysop's (the keyboard is raw), but from the
// board's terminal or a kill when the sysop watches on LOCAL_TTY.
constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGINT, SIGQUIT};

void OnFatalSignal(int Sig) {
  RestoreLocalTerminal();
  std::signal(Sig, SIG_DFL);
  std::raise(Sig);
}

void OnResize(int) { Resized = 1; }

void InstallHandlersOnce() {
  static bool Installed = false;
  if (Installed) return;
  Installed = true;
  for (int Sig : FatalSignals) {
    struct sigaction Old {};
    sigaction(Sig, nullptr, &Old);
    // A handler someone else installed stays; ours only replaces the default.
    if (Old.sa_handler != SIG_DFL) continue;
    struct sigaction A {};
    A.sa_handler = OnFatalSignal;
    sigemptyset(&A.sa_mask);
    A.sa_flags = SA_RESETHAND;
    sigaction(Sig, &A, nullptr);
  }
  struct sigaction W {};
  W.sa_handler = OnResize;
  sigemptyset(&W.sa_mask);
  W.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &W, nullptr);
  // A path that calls exit() without unwinding still gives the terminal back.
  std::atexit(RestoreLocalTerminal);
}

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

TerminalConsole::TerminalConsole(int Out, int In, TerminalInfo I, ClockService& C)
    : OutFd(Out), InFd(In), Info(std::move(I)), Clock(C), Keys(Info.Keys) {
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
  std::string Back = "\x1b[0m" + Info.KeypadOff + Info.LeaveScreen;
  // With no alternate screen (the Linux console has none) the door's last
  // screen stays in view, all of it; what comes next starts on its bottom
  // row, as after a full-screen program, not over it at the cursor.
  if (Info.LeaveScreen.empty()) Back += "\x1b[25;1H";
  Back.resize(std::min(Back.size(), sizeof(Saved.Bytes)));
  std::memcpy(Saved.Bytes, Back.data(), Back.size());
  Saved.Len = Back.size();
  Saved.Armed = 1;
  ReadTerminalSize(OutFd, Render);
  WriteAll(Info.EnterScreen + (InFd >= 0 ? Info.KeypadOn : std::string()) + "\x1b[0m\x1b[2J");
  PaintNow();
}

void TerminalConsole::Restore() {
  if (!Started) return;
  // The last frame first: on a terminal without an alternate screen it is
  // what stays in view after the door has ended (the farewell, a message
  // written just before an ending without a pause).
  PaintNow();
  Started = false;
  RestoreLocalTerminal();
}

void TerminalConsole::RegisterWith(HostWait& W) {
  Wait = &W;
  if (InFd >= 0) W.AddInputFd(InFd);
  W.AddPendingCheck([this] { return KeyWaiting(); });
  W.AddBeforeWait([this] { PaintNow(); });
  W.AddWaitLimit([this] {
    unsigned Ms = HostWait::NoLimit;
    if (!Started) return Ms;
    // A lone ESC is a key once nothing has followed it for a moment.
    if (Keys.Undecided()) Ms = static_cast<unsigned>(KeyDecoder::EscapeWaitMs);
    if (SizeLookMs > 0 && OutFd >= 0) Ms = std::min(Ms, SizeLookMs);
    return Ms;
  });
}

void TerminalConsole::WriteAll(const std::string& Bytes) {
  const char* P = Bytes.data();
  std::size_t N = Bytes.size();
  while (N > 0 && OutFd >= 0) {
    ssize_t W = ::write(OutFd, P, N);
    if (W < 0 && errno == EINTR) continue;
    if (W < 0 && errno == EAGAIN) {
      pollfd Pf{OutFd, POLLOUT, 0};
      poll(&Pf, 1, 100);
      continue;
    }
    if (W <= 0) {
      // The sysop's terminal has gone: the door goes on headless rather
      // than dropping the caller.
      OutFd = -1;
      return;
    }
    P += W;
    N -= static_cast<std::size_t>(W);
  }
}

void TerminalConsole::PaintNow() {
  if (!Started || OutFd < 0) return;
  std::string Bytes;
  // The size is asked at every paint, not only on SIGWINCH: that signal
  // comes from the controlling terminal alone, and LOCAL_TTY is not it.
  const int Columns = Render.Columns, Rows = Render.Rows;
  ReadTerminalSize(OutFd, Render);
  if (Resized || Columns != Render.Columns || Rows != Render.Rows) {
    // A resized terminal may have moved or dropped what it showed.
    Resized = 0;
    Frame = FrameState{};
    Bytes = "\x1b[0m\x1b[2J";
  }
  Bytes += RenderDiff(Frame, Screen, Render);
  LastPaintMs = Clock.MonotonicMs();
  if (Bytes.empty()) return;
  ++Frames;
  WriteAll(Bytes);
}

void TerminalConsole::Write(std::string_view Bytes) {
  BufferedScreen::Write(Bytes);
  if (Started && Clock.MonotonicMs() - LastPaintMs >= FrameMs) PaintNow();
}

void TerminalConsole::Bell() {
  ++Bells;
  if (Started) WriteAll(Info.BellText);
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
  int Out = -1, In = -1, Owned = -1;
  if (!O.LocalTty.empty()) {
    int Fd = ::open(O.LocalTty.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (Fd >= 0 && isatty(Fd) && !IsCallerLine(Fd, O.CallerFds)) {
      Out = In = Owned = Fd;
    } else if (Fd >= 0) {
      ::close(Fd);
    }
  }
  if (Out < 0 && isatty(STDOUT_FILENO) && !IsCallerLine(STDOUT_FILENO, O.CallerFds)) {
    Out = STDOUT_FILENO;
    if (isatty(STDIN_FILENO) && !IsCallerLine(STDIN_FILENO, O.CallerFds)) In = STDIN_FILENO;
  }
  if (Out < 0) {
    R.Console = std::make_shared<BufferedScreen>();
  } else {
    auto* T = new TerminalConsole(Out, In, LoadTerminalInfo(O.Term), Clock);
    R.Console = std::shared_ptr<BufferedScreen>(T, [Owned](BufferedScreen* P) {
      delete P;
      if (Owned >= 0) ::close(Owned);
    });
    // No SIGWINCH comes from a terminal that is not the controlling one:
    // an idle door looks at LOCAL_TTY's size once a second.
    if (Owned >= 0) T->SizeLookMs = 1000;
    T->Start();
    if (O.Wait) T->RegisterWith(*O.Wait);
    R.Painted = true;
  }
  R.Screen = R.Console.get();
  R.Keyboard = R.Console.get();
  if (R.Painted) {
    auto* T = static_cast<TerminalConsole*>(R.Console.get());
    R.Restore = [Alive = std::weak_ptr<BufferedScreen>(R.Console), T] {
      if (auto Console = Alive.lock()) T->Restore();
      else RestoreLocalTerminal();
    };
  } else {
    R.Restore = [] { RestoreLocalTerminal(); };
  }
  return R;
}

}  // namespace torvex::host
