// The hooks that go up the layers: a lower layer calls them, the layer that
// owns them sets them. They are kept apart from KitState, so that start-up's
// reset of the kit's records (KitState = KitRecord{}) never touches them:
// what the host and the application wired before the program's first
// statement stays wired. Each owner sets its whole group in one place:
//
//   Run   run/KitStartup.cpp, WireRun        NodeCheckHook
//   App   the application (Vistorin: app/Viewer.cpp, WireViewer)
//                                            ExitHook, RebuildStatusPages
//   Host  host/DoorHost.cpp, DoorHost::Wire  PortChosenHook, FossilFailureReason,
//                                            FossilNote, FossilNoteWaiting,
//                                            SysopNotice
//
// An empty hook is not called. Only the tests' reset between sessions
// (ResetKitState) puts the whole record back, and then wires the run layer
// again. A new hook goes into its owner's group here and is set where the
// rest of that group is.
#pragma once

#include <functional>
#include <string>

namespace torvex {

using KitProc = std::function<void()>;

struct KitWiringRecord {
  /// Set by run/ for the layers below it.
  struct RunHooks {
    /// The multi-node checks made every few seconds by the clock and the
    /// status lines (the on-line message file, the RAXIT semaphore, which
    /// may end the program with 8), so that neither reaches up into the
    /// multi-node files itself. Empty: no checks.
    KitProc NodeCheckHook;
  } Run;

  /// Set by the application.
  struct AppHooks {
    /// Called last by the exit procedure (KitExitProc).
    KitProc ExitHook;
    /// Run by every status redraw before the page is chosen: an application
    /// whose page texts hold live values rebuilds them here (Vistorin's
    /// page 1 shows the time left). Empty: the texts stay as written.
    KitProc RebuildStatusPages;
  } App;

  /// Set by the host (the program's Linux services) before the program
  /// begins, and taken away when it gives the machine back.
  struct HostHooks {
    /// Run once the drop file has said whether there is a caller and on
    /// which port: by GetDorinfo right after reading it, and by FossilStart
    /// before anything else (for a door that sets the port itself). The
    /// host uses it to decide whether standard output is the caller's line
    /// or the sysop's; it may run more than once.
    KitProc PortChosenHook;
    /// Why the driver did not answer the port's initialisation, for the
    /// debug log.
    std::function<std::string()> FossilFailureReason;
    /// Takes the driver's next line for the debug log into its argument: a
    /// choice it made on its own (what the caller's terminal speaks, and
    /// why). False when it has none (asked at every clock tick, so it makes
    /// no string then); unset for a driver that makes none.
    std::function<bool(std::string&)> FossilNote;
    /// Set by the host when its driver has made a note for FossilNote: the
    /// clock tick asks for notes only then, not at every tick.
    bool FossilNoteWaiting = false;
    /// A line for the sysop that belongs on no screen: why a screen file
    /// could not be opened, say. The host writes it to standard error.
    std::function<void(const std::string&)> SysopNotice;
  } Host;
};

inline KitWiringRecord KitWiring;

// ---------------------------------------------------------------- run/
inline KitProc& NodeCheckHook = KitWiring.Run.NodeCheckHook;

// ---------------------------------------------------------------- the application
inline KitProc& ExitHook = KitWiring.App.ExitHook;
inline KitProc& RebuildStatusPages = KitWiring.App.RebuildStatusPages;

// ---------------------------------------------------------------- host/
inline KitProc& PortChosenHook = KitWiring.Host.PortChosenHook;
inline std::function<std::string()>& FossilFailureReason = KitWiring.Host.FossilFailureReason;
inline std::function<bool(std::string&)>& FossilNote = KitWiring.Host.FossilNote;
inline bool& FossilNoteWaiting = KitWiring.Host.FossilNoteWaiting;
inline std::function<void(const std::string&)>& SysopNotice = KitWiring.Host.SysopNotice;

}  // namespace torvex
