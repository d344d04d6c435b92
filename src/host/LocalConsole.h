// The sysop's local console on Linux: the screen buffer painted onto a
// terminal, and that terminal's keys as the PC keyboard; or, with no
// terminal of the sysop's, the buffer alone (headless).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/BufferedScreen.h"
#include "host/KeyDecoder.h"
#include "host/Renderer.h"
#include "host/Terminfo.h"

namespace torvex::host {

class HostWait;

/// The console on a terminal descriptor. Start puts the terminal in raw
/// mode (input side) and on its alternate screen; Restore undoes both and
/// is safe to call any number of times, also after a fatal signal.
class TerminalConsole : public BufferedScreen {
 public:
  /// Paints Out, reads keys from In (-1: no keyboard). The descriptors stay the caller's.
  TerminalConsole(int Out, int In, TerminalInfo Info, ClockService& Clock);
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
  /// While the door waits, the terminal's size is looked at (a paint) at
  /// least this often; 0: only when a wait ends for another reason.
  unsigned SizeLookMs = 0;

  /// At most one frame per this many milliseconds while output streams.
  static constexpr std::uint64_t FrameMs = 33;

 private:
  void ReadInput();
  void WriteAll(const std::string& Bytes);

  int OutFd, InFd;
  HostWait* Wait = nullptr;
  TerminalInfo Info;
  ClockService& Clock;
  KeyDecoder Keys;
  FrameState Frame;
  RenderOptions Render;
  std::uint64_t LastPaintMs = 0;
  bool Started = false;
};

struct LocalConsoleOptions {
  std::string LocalTty;       ///< LOCAL_TTY's value; empty when unset
  std::string Term;           ///< TERM's value
  /// Descriptors that are the caller's line (0 and 1 when the caller is on
  /// standard input and output); a terminal among them is never the sysop's.
  std::vector<int> CallerFds;
  ClockService* Clock = nullptr;
  HostWait* Wait = nullptr;   ///< the terminal console registers here
};

struct LocalConsole {
  std::shared_ptr<BufferedScreen> Console;  ///< both services; keep it alive while they are in use
  LocalScreenService* Screen = nullptr;
  KeyboardService* Keyboard = nullptr;
  bool Painted = false;                     ///< a terminal shows it (not headless)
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

}  // namespace torvex::host
