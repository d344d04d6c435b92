// The sysop's local console on Linux: the screen buffer painted onto a
// terminal, and that terminal's keys as the PC keyboard; or, with no
// terminal of the sysop's, the buffer alone (headless).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/os/OwnedFd.h"
#include "host/term/BufferedScreen.h"
#include "host/term/KeyDecoder.h"
#include "host/term/Renderer.h"
#include "host/term/Terminfo.h"

namespace torvex::host {

class HostWait;

/// The console on a terminal descriptor. Start puts the terminal in raw
/// mode (input side) and on its alternate screen; Restore undoes both and
/// is safe to call any number of times, also after a fatal signal.
class TerminalConsole : public BufferedScreen {
 public:
  /// Paints Out, reads keys from In (-1: no keyboard). The descriptors stay
  /// the caller's. Out should not block (O_NONBLOCK); SharedOut says it is
  /// a descriptor others use too, made non-blocking only while written.
  TerminalConsole(int Out, int In, TerminalInfo Info, ClockService& Clock, bool SharedOut = false);
  ~TerminalConsole() override;

  void Start();
  void Restore();

  /// Registers the keyboard descriptor, the pending-key check and the
  /// paint before every wait.
  void RegisterWith(HostWait& Wait);

  /// Brings the terminal up to the buffer now.
  void PaintNow();
  /// A decoded key is ready.
  bool KeyWaiting();
  /// Bytes wait to be told apart (a lone ESC or the start of a sequence):
  /// the next look should come within KeyDecoder::EscapeWaitMs.
  bool KeysUndecided() const { return Keys.Undecided(); }

  void Write(std::string_view Bytes) override;
  void Bell() override;
  bool KeyPressed() override;
  std::uint8_t ReadKey() override;

  /// Frames painted so far.
  int Frames = 0;
  /// The terminal took nothing for HeadlessAfterMs: no more painting.
  bool GaveUp() const { return Started && OutFd < 0; }
  /// While the door waits, the terminal's size is looked at (a paint) at
  /// least this often; 0: only when a wait ends for another reason.
  unsigned SizeLookMs = 0;

  /// At most one frame per this many milliseconds while output streams.
  static constexpr std::uint64_t FrameMs = 33;
  /// The terminal is written without blocking. What it has not taken yet
  /// is kept (one frame at most: no frame is made while bytes wait), and a
  /// paint before a wait waits for it up to StallMs. A terminal that has
  /// taken nothing for StallMs is not waited for: frames are dropped until
  /// it takes bytes again, and the next paint brings it up to the buffer.
  static constexpr std::uint64_t StallMs = 250;
  /// A terminal that has taken nothing for this long (a frozen ssh
  /// session) is given up: the door runs headless from then on. A member,
  /// so that a test need not wait ten seconds.
  std::uint64_t HeadlessAfterMs = 10000;
  /// How long a terminal smaller than the screen is told so, unless a key
  /// is pressed first.
  static constexpr std::uint64_t SmallNoticeMs = 10000;

  /// True while the bottom rows must stay in view on a terminal of fewer
  /// than 25 rows (the status lines): the top rows are given up instead.
  /// Empty: the top of the screen shows.
  std::function<bool()> KeepBottomInView;
  /// Says so for a while when the terminal is smaller than the screen.
  bool SayWhenSmall = false;
  /// The terminal's descriptor, when the door opened it for itself: closed
  /// with the console, after the terminal is restored.
  void Keep(OwnedFd Terminal) { Opened = std::move(Terminal); }

 protected:
  /// The terminal rings the sysop's bell as it comes.
  bool BellsHeard() const override { return true; }

 private:
  void ReadInput();
  /// Queues Bytes for the terminal and writes what it takes now.
  void Send(const std::string& Bytes);
  /// Writes queued bytes without blocking; true when none are left.
  bool Drain();
  /// Waits up to Ms (and never once the terminal has stalled) for the queue to empty.
  void DrainFor(std::uint64_t Ms);
  void Paint(bool BeforeWait);
  /// What RestoreLocalTerminal writes, for the terminal's size now.
  void ArmRestore();
  std::string SmallNotice() const;

  std::string Queue;             // bytes the terminal has not taken yet
  std::uint64_t LastMoveMs = 0;  // when the terminal last took bytes (or the queue filled)
  bool ToggleNonBlocking = false;  // OutFd is shared with others: non-blocking only while written

  int OutFd, InFd;
  OwnedFd Opened;
  HostWait* Wait = nullptr;
  TerminalInfo Info;
  ClockService& Clock;
  KeyDecoder Keys;
  FrameState Frame;
  RenderOptions Render;
  std::uint64_t LastPaintMs = 0;
  bool Started = false;
  bool WasSmall = false;
  std::uint64_t NoticeUntilMs = 0;
};

struct LocalConsoleOptions {
  std::string LocalTty;       ///< LOCAL_TTY's value; empty when unset
  std::string Term;           ///< TERM's value
  /// Descriptors that are the caller's line (0 and 1 when the caller is on
  /// standard input and output); a terminal among them is never the sysop's.
  std::vector<int> CallerFds;
  ClockService* Clock = nullptr;
  HostWait* Wait = nullptr;   ///< the terminal console registers here
  /// See TerminalConsole::KeepBottomInView and SayWhenSmall.
  std::function<bool()> KeepBottomInView;
  bool SayWhenSmall = false;
};

struct LocalConsole {
  std::shared_ptr<BufferedScreen> Console;  ///< both services; keep it alive while they are in use
  LocalScreenService* Screen = nullptr;
  KeyboardService* Keyboard = nullptr;
  bool Painted = false;                     ///< a terminal shows it (not headless)
  int OutFd = -1;                           ///< the painted terminal; -1 headless
  /// Why the terminal LOCAL_TTY names is not the sysop's screen; empty when
  /// it is, or when LOCAL_TTY is unset.
  std::string LocalTtyProblem;
  /// Brings the terminal up to the buffer now; nothing when headless.
  std::function<void()> Paint;
  /// Leaves the alternate screen and restores the terminal's mode; safe on
  /// every ending path, any number of times, even after Console is gone.
  std::function<void()> Restore;
};

/// The sysop's console: on the terminal LOCAL_TTY names, else on standard
/// output when it is a terminal and not the caller's line (keys from
/// standard input when that is such a terminal too), else headless.
LocalConsole OpenLocalConsole(const LocalConsoleOptions& Options);

/// Restores the terminal a console started on, if any: the Restore of
/// OpenLocalConsole. Only async-signal-safe calls.
void RestoreLocalTerminal();

/// A and B are open on the same terminal device.
bool SameTerminal(int A, int B);

}  // namespace torvex::host
