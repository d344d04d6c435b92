#include "app/DoorCheck.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "app/AppState.h"
#include "app/CheckFiles.h"
#include "app/DoorConfig.h"
#include "app/ExitMeaning.h"
#include "app/Pictures.h"
#include "app/Viewer.h"
#include "kit/DosError.h"
#include "kit/DosFile.h"
#include "kit/Ending.h"
#include "kit/KitState.h"
#include "kit/OutsideText.h"
#include "kit/Services.h"
#include "kit/TextHelpers.h"
#include "run/KitStartup.h"
#include "session/DropFile.h"
#include "session/KnownBoards.h"

namespace torvex {

namespace {

// ---------------------------------------------------------------- no caller

/// A driver with no caller: every byte is taken, carrier is there, nothing
/// arrives. --check never opens a port; writes to a remote caller (a
/// directory error's message) go nowhere.
class NoCallerFossil : public FossilService {
 public:
  void Call(FossilRegs& R) override {
    if (R.AH() == FossilStatus)
      R.AX = (FossilRoom | FossilTxEmpty) << 8 | FossilAlwaysSet | FossilCarrier;
  }
};

class NoWait : public WaitService {
 public:
  void Pause(unsigned) override {}
  void IdleWait(unsigned) override {}
};

// ---------------------------------------------------------------- report

struct Item {
  std::string Name;
  bool Ok = true;
  std::string Text;  ///< what was found, or the problem
  std::string Fix;
};

class CheckReport {
 public:
  void Ok(const std::string& Name, const std::string& Text) { Items.push_back({Name, true, Text, ""}); }
  /// A problem; Stops when the door would not start and show its title.
  void Problem(const std::string& Name, const std::string& Text, const std::string& Fix, bool Stops) {
    Items.push_back({Name, false, Text, Fix});
    if (Stops && FirstStop.empty()) FirstStop = Name;
    if (!Stops) ++Others;
  }
  bool Stopped() const { return !FirstStop.empty(); }

  /// Utf8: the report's reader reads UTF-8 (the locale says so).
  std::string Text(bool Utf8) const {
    std::string Out;
    // Items quote drop files, configuration lines and the environment: a
    // caller's name of ESC codes or a NUL is shown escaped, one line an item.
    for (const Item& I : Items)
      Out += EscapeControls(I.Name + ": " + (I.Ok ? "ok: " + I.Text : I.Text + "; fix: " + I.Fix), Utf8) + "\n";
    if (Stopped()) {
      Out += "result: the door would not start and show its title (see " + FirstStop + ")\n";
    } else {
      Out += "result: ok: the door would start and show its title";
      if (Others) Out += " (" + std::to_string(Others) + (Others == 1 ? " item" : " items") + " to look at above)";
      Out += "\n";
    }
    return Out;
  }

 private:
  std::vector<Item> Items;
  std::string FirstStop;
  int Others = 0;
};

/// "File not found" for DOS error 2: the run-time error table's words.
std::string DosWords(int Code) {
  return "error " + std::to_string(Code) + ", " + ErrorWords(static_cast<std::int16_t>(Code));
}

std::string Quoted(std::string_view S) { return "\"" + std::string(S) + "\""; }

const char NotFoundNote[] = "Error :2 File Not Found...";

struct Checker {
  const SetupProbes& Probes;
  CheckFiles& Files;
  FileService& Disk;
  CheckReport R;
  std::string DoorDir;
  bool ConfigRead = false;
  bool ConversionFailed = false;  ///< the configuration was read, the board's drop file was not
  bool DropRead = false;
  bool RaFailed = false;

  std::string InDoorDir(const std::string& Name) const {
    return DoorDir.empty() ? Name : DoorDir + (DoorDir.back() == DirSep ? "" : std::string(1, DirSep)) + Name;
  }

  void Configuration(const std::string& ConfigName) {
    CommandLineArgs = {ConfigName};
    const char* Item = "configuration file";
    try {
      ReadDoorConfig();
      if (DropConverted) WriteDoorSys();
    } catch (const ProgramEnd& E) {
      // The only ending here: 51 attempts to open the file failed.
      TextReader Cfg;
      int Err = Cfg.Open(ConfigName, LineRule::DosOrLf);
      R.Problem(Item,
                Quoted(ConfigName) + " cannot be opened from " + DoorDir + " (" + DosWords(Err ? Err : DosFileNotFound) +
                    "): the door would say \"File Sharing error occured while accessing file\" and end with " +
                    std::to_string(E.Code),
                "give the configuration file's path, absolute or from the door's directory", true);
      return;
    } catch (const RunTimeError& E) {
      if (!AppState.ConvertedFrom.empty()) {
        ConversionFailed = true;
        R.Ok(Item, ConfigText());
        R.Problem("conversion",
                  AppState.ConvertedFrom + " cannot be read (" + DosWords(E.Code) +
                      "): the door would end with run-time error " + std::to_string(E.Code),
                  "line 2 must be the directory the board writes " + FileBase(AppState.ConvertedFrom) +
                      " into, and line 3 the drop file the board writes",
                  true);
      } else {
        R.Problem(Item, Quoted(ConfigName) + " cannot be read (" + DosWords(E.Code) + ")",
                  "make it a readable text file of three lines", true);
      }
      return;
    }
    ConfigRead = true;
    if (AppState.ConfigDropKnown) {
      R.Ok(Item, ConfigText());
    } else {
      std::string Line3 = AppState.ConfigLines.size() >= 3 ? AppState.ConfigLines[2] : "";
      R.Problem(Item,
                ConfigText() + "; line 3 " + Quoted(Line3) +
                    " names no drop file the door knows, so it reads dorinfo1.def in its own directory as node 01",
                "line 3 DOOR.SYS, DOOR32.SYS, DORINFO1.DEF..DORINFO9.DEF, DORINFOX.DEF, SFDOORS.DAT, CURRUSER.BBS, "
                "CALLINFO.BBS or CHAIN.TXT",
                false);
    }
    if (DropConverted) Conversion();
  }

  std::string ConfigText() const {
    const auto& L = AppState.ConfigLines;
    std::string T = CfgFileName.Str() + ", " + std::to_string(L.size()) + (L.size() == 1 ? " line" : " lines") +
                    " read";
    if (AppState.ConfigDropKnown)
      T += ": node " + DoorSession.NodeText.Str() + ", drop-file directory " + Quoted(DropPath.View()) +
           ", drop file " + (L.size() >= 3 ? L[2] : std::string());
    return T;
  }

  static std::string FileBase(const std::string& Path) {
    std::size_t Slash = Path.find_last_of(DirSep);
    return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
  }

  /// The DOOR.SYS a conversion writes: the one there, as it is spelt, or the new one.
  std::string ConvertedTarget() {
    const std::string Target = ConversionFileName("DOOR.SYS");
    FoundEntry E;
    return Disk.FindFirst(Target, AttrAnyFile, E) == 0 ? Disk.Resolve(Target) : Target;
  }

  LinkProbe LinkAt(const std::string& Name) const { return Probes.Link ? Probes.Link(Name) : LinkProbe{}; }

  static std::string Whose(const LinkProbe& L) {
    return L.Trusted ? "the door's user's or root's" : "uid " + std::to_string(L.Owner) + "'s";
  }

  void Conversion() {
    if (!DoorSession.DoorSysLines.empty()) {
      // DOOR32.SYS: read in memory, no file written.
      const std::string From = Disk.Resolve(AppState.ConvertedFrom);
      const std::string Text = From + " read in memory; no DOOR.SYS is written, the drop directory stays as the "
                                      "board wrote it";
      if (AppState.Door32Lines < 11)
        R.Problem("conversion",
                  Text + "; it has " + std::to_string(AppState.Door32Lines) + " of its 11 lines: the others read "
                         "as empty (no minutes left, no node, ...)",
                  "a DOOR32.SYS the board writes for this call, all 11 lines", false);
      else
        R.Ok("conversion", Text);
      Board();
      return;
    }
    std::string Target = ConversionFileName("DOOR.SYS");
    std::string OnDisk = Disk.Resolve(Target);
    FoundEntry E;
    // A link there (dangling too) is replaced by the door's own file.
    const LinkProbe Link = LinkAt(OnDisk);
    bool Replaces = Link.IsLink || Disk.FindFirst(Target, AttrAnyFile, E) == 0;
    std::size_t Lines = 0, Bytes = 0;
    for (const auto& W : Files.WrittenFiles())
      if (UpperCase(W.Name) == UpperCase(Target)) {
        Bytes = W.Data->size();
        Lines = static_cast<std::size_t>(std::count(W.Data->begin(), W.Data->end(), '\n'));
      }
    // Both files named as they are spelt on disk (a board on Linux writes door32.sys).
    const std::string Place =
        Link.IsLink ? ", in the place of the link there (to " + Link.Target + ", " + Whose(Link) +
                          "), not through it"
                    : Replaces ? ", replacing the one there" : "";
    std::string Text = Disk.Resolve(AppState.ConvertedFrom) + " read; the door would write " + (Replaces ? OnDisk : Target) +
                       " (" + std::to_string(Lines) + " lines, " + std::to_string(Bytes) + " bytes" + Place +
                       "); --check writes nothing";
    // A new file is written beside the name and renamed over it: what
    // counts is the directory, not the file or link there.
    std::string Why = Probes.ReplaceProblem ? Probes.ReplaceProblem(Replaces ? OnDisk : Target)
                                            : Probes.AppendProblem(Replaces ? OnDisk : Target);
    if (Why.empty() && !Link.Trusted) {
      // Someone else may write the drop-file directory: worth knowing.
      R.Problem("conversion", Text, "remove the link, and see who else may write in " + Quoted(DropPath.View()),
                false);
    } else if (Why.empty()) {
      R.Ok("conversion", Text);
    } else {
      R.Problem("conversion", Text + ", but " + Why + ": the door would end with run-time error 5",
                "let the door's user write in " + Quoted(DropPath.View()), true);
    }
  }

  /// The known board DOOR32.SYS line 4 names, and the rules the door
  /// keeps for it.
  void Board() {
    const KnownBoard* B = AppState.Door32Board;
    const std::string Line4 = "DOOR32.SYS line 4 " + Quoted(AppState.Door32Line4);
    if (!B) {
      R.Ok("board", Line4 + " names no board the door has rules of its own for: DOOR32.SYS is read as written");
      return;
    }
    R.Ok("board", std::string(B->Name) + " (" + Line4 + "): " + std::string(B->Rules) + "; the rule rests on: " +
                      std::string(B->Fact));
  }

  /// The configuration's node against the drop file's own node line.
  void Node() {
    std::string Theirs = DropFileRead.Node, Where = DropFileRead.NodeFrom;
    if (!DoorSession.DoorSysLines.empty()) {
      Theirs = AppState.Door32Node;
      Where = "DOOR32.SYS line 11";
    }
    if (Theirs.empty() || Where.empty()) return;
    const std::string Ours = DoorSession.NodeText.Str();
    if (DropFileNumber(Ours) == DropFileNumber(Theirs) && DropFileNumber(Ours) != 0) return;
    R.Problem("node",
              "the configuration's line 1 says node " + Quoted(Ours) + ", the drop file's " + Where + " says " +
                  Quoted(Theirs) + ": the door goes on as node " + Ours +
                  " (its status line, log entries and watch socket)",
              "one configuration file per node, its line 1 that node's number", false);
  }

  void Drop() {
    const char* Item = "drop file";
    if (!ConfigRead) {
      R.Problem(Item,
                ConversionFailed ? "not read: the board's drop file cannot be read (see conversion)"
                                 : "not read: the configuration file comes first",
                "see above", true);
      return;
    }
    DropFileRead = {};
    try {
      GetDorinfo(DoorSession.NodeText, DropPath);
    } catch (const ProgramEnd& E) {
      if (E.Code == 6 && !DropFileRead.Layout.empty()) {
        RaFailed = true;  // the file was read; the board's system directory failed
        DropReport();
        return;
      }
      std::string Dir = DropPath.empty() ? DoorDir : DropPath.Str();
      if (E.Code == 9 || E.Code == 4)
        R.Problem(Item,
                  DropFileRead.Name + " not found: the door would end with " + std::to_string(E.Code) + " (" +
                      ExitMeaning(E.Code) + ")",
                  "line 2 of the configuration file must be the directory the board writes its drop file into, "
                  "line 3 that file's name",
                  true);
      else if (E.Code == 6)
        R.Problem(Item,
                  "the drop-file directory " + Quoted(Dir) + " cannot be entered: the door would end with 6",
                  "line 2 of the configuration file must be a directory that exists", true);
      else
        R.Problem(Item, "the door would end with " + std::to_string(E.Code) + " (" + ExitMeaning(E.Code) + ")",
                  "see vistorin(1), EXIT STATUS", true);
      return;
    } catch (const RunTimeError& E) {
      R.Problem(Item,
                DropFileRead.Name + " cannot be read (" + DosWords(E.Code) +
                    "): the door would end with run-time error " + std::to_string(E.Code),
                "let the door's user read it", true);
      return;
    }
    DropReport();
  }

  void DropReport() {
    DropRead = true;
    const auto& S = DoorSession;
    std::string Name = DropFileRead.Name;
    const bool InMemory = !S.DoorSysLines.empty();
    std::string Where = InMemory        ? Disk.Resolve(S.DoorSysFrom)
                        : DropConverted ? ConvertedTarget() + " as the conversion would write it"
                                        : Disk.Resolve(Name);
    std::string Layout = DropFileRead.Layout == "DORINFO" || InMemory ? "" : ", " + DropFileRead.Layout + " layout";
    // That layout's line 2 is a port number the door takes as it stands.
    if (DropFileRead.Layout == "RemoteAccess" && !S.LocalMode)
      Layout += " (port line 2 is " + std::to_string(S.ComPort) + ", which the door takes as COM" +
                std::to_string(S.ComPort + 1) + ")";
    std::string Port = "COM" + std::to_string(S.ComPort + 1);
    // Ports beyond the first four are named by their own FOSSIL_COMn.
    if (!S.LocalMode && S.ComPort >= 4) Port += " (a port beyond COM4: FOSSIL_" + Port + " names its line)";
    std::string Text = Where + Layout + ": caller " + Quoted(S.UserName.View()) + ", " +
                       std::to_string(S.TimeLeft) + (S.TimeLeft == 1 ? " minute" : " minutes") + " left, " +
                       (S.GraphicsMode ? "ANSI" : "no ANSI") + ", node " + S.NodeText.Str() + ", " +
                       (S.LocalMode ? "local (no caller's line)" : Port + ", remote");
    // A DOOR.SYS the board cut short: the lines it lacks read as empty.
    const bool Short = !DropConverted && DropFileRead.LayoutLines > 0 && DropFileRead.Lines < DropFileRead.LayoutLines;
    if (Short) {
      const std::size_t First = DropFileRead.Lines + 1, Last = DropFileRead.LayoutLines;
      Text += "; the file has " + std::to_string(DropFileRead.Lines) + (DropFileRead.Lines == 1 ? " line" : " lines") +
              ", fewer than the " + std::to_string(Last) + " its layout takes values from: " +
              (First == Last ? "line " + std::to_string(Last) + " reads"
                             : "lines " + std::to_string(First) + " to " + std::to_string(Last) + " read") +
              " as empty";
    }
    // The first clock tick charges the minute begun: with one minute or
    // less the caller is sent back before the title.
    if (S.TimeLeft <= 1)
      R.Problem("drop file",
                Text + ": the door charges the first minute as it starts and would end at once with 2 (" +
                    ExitMeaning(2) + ")",
                "a drop file the board writes for this call, with the caller's minutes", true);
    else if (Short)
      R.Problem("drop file", Text, "a DOOR.SYS the board writes whole for this call", false);
    else
      R.Ok("drop file", Text);
    Node();
  }

  void Line() {
    const char* Item = "caller's line";
    if (!DropRead) {
      R.Problem(Item, "not checked: the drop file says which port", "see above", true);
      return;
    }
    const auto& S = DoorSession;
    if (S.LocalMode) {
      R.Ok(Item, "a local session: the door opens no line");
      return;
    }
    const std::string Com = "COM" + std::to_string(S.ComPort + 1);
    const std::string NoFossil = "the door would say \"WARNING!  Fossil not detected!\" and end with 0";
    LineProbe P = Probes.Line(S.ComPort, SharedLine);
    std::string Head = Com + " (" + P.From + "): ";
    if (P.Stdio) {
      // Under the board these are the caller's; run by hand they are the
      // sysop's terminal, or where the report goes.
      R.Ok(Item, Head + "standard input and output, which the board gives the door the caller on (here: " +
                     (P.Opens ? P.Found : P.Error) + ")");
      return;
    }
    if (P.Opens) {
      R.Ok(Item, Head + P.Found);
      return;
    }
    std::string Value = Os.Env->Get("FOSSIL_COM" + std::to_string(S.ComPort + 1));
    std::string Fix;
    if (P.Error.starts_with("CALLER_CHARSET"))
      Fix = "CALLER_CHARSET unset (cp437), cp437, utf-8 or auto";
    else if (P.Error.starts_with("CALLER_WRAP"))
      Fix = "CALLER_WRAP unset (xterm for a UTF-8 caller, bbs otherwise), bbs, xterm or auto";
    else if (P.Error.find("names a standard stream") != std::string::npos)
      Fix = "FOSSIL_COM" + std::to_string(S.ComPort + 1) + "=stdio for a caller on standard input and output";
    else if (Value.starts_with("fd:") || Value.starts_with("telnet:"))
      Fix = "the board must start the door with the caller's connection open as that descriptor; "
            "run --check the way the board starts the door";
    else if (Value.empty())
      Fix = "the board must leave the descriptor of DOOR32.SYS line 2 open for the door (run --check the way "
            "the board starts the door), or set FOSSIL_COM" +
            std::to_string(S.ComPort + 1) + " only when the caller is on another line";
    else if (Value.starts_with("tcp:"))
      Fix = "tcp:HOST:PORT with the host the board listens on";
    else if (Value.find('/') != std::string::npos)
      Fix = "the serial device the modem is on, readable and writable by the door's user";
    else
      Fix = "FOSSIL_COM" + std::to_string(S.ComPort + 1) +
            " unset or stdio, a device path, fd:N, telnet:N or tcp:HOST:PORT";
    R.Problem(Item, Head + P.Error + ": " + NoFossil, Fix, true);
  }

  /// Opens a screen file as the door shows it; 0 or the DOS error.
  static int ScreenFileError(const std::string& Name) {
    TextReader F;
    int Err = F.Open(Name, LineRule::Dos);
    F.Close();
    return Err;
  }

  void Screens() {
    auto Missing = [&](const std::string& Name, int Err, const std::string& Instead) {
      return InDoorDir(Name) + " cannot be opened (" + DosWords(Err) + "): the caller would get " +
             Quoted(NotFoundNote) + " " + Instead;
    };
    const std::string Copy = "copy it into the door's directory (the samples are in share/vistorin/), "
                             "and start the door from there";
    if (int Err = ScreenFileError(TitleFile))
      R.Problem("title screen", Missing(TitleFile, Err, "in place of the title"), Copy, true);
    else
      R.Ok("title screen", InDoorDir(Disk.Resolve(TitleFile)));
    if (int Err = ScreenFileError(MenuFile))
      R.Problem("menu", Missing(MenuFile, Err, "in place of the menu"), Copy, false);
    else
      R.Ok("menu", InDoorDir(Disk.Resolve(MenuFile)));

    // The caller types at most three characters: pictures 1 to 999.
    std::vector<int> Found;
    for (int N = 1; N <= 999; ++N)
      if (ScreenFileError(std::to_string(N) + ".ans") == 0) Found.push_back(N);
    if (Found.empty()) {
      R.Problem("pictures", "no numbered picture (1.ans, 2.ans, ...) in " + DoorDir + ": every number the caller types gives " + Quoted(NotFoundNote),
                "put the pictures, named by number, into the door's directory", false);
      return;
    }
    std::string List;
    for (std::size_t I = 0; I < Found.size();) {
      std::size_t J = I;
      while (J + 1 < Found.size() && Found[J + 1] == Found[J] + 1) ++J;
      if (!List.empty()) List += ", ";
      List += std::to_string(Found[I]) + (J > I ? "-" + std::to_string(Found[J]) : "");
      I = J + 1;
    }
    R.Ok("pictures", std::to_string(Found.size()) + " found: " + List + " (.ans)");
  }

  /// What each picture's SAUCE record says it is.
  void PictureRecords() {
    for (const PictureFile& P : FindPictures("")) {
      std::string Text = P.Name;
      const SauceRecord& S = P.Sauce;
      if (!S.Present) {
        Text += ", no SAUCE record";
      } else {
        const auto Field = [](const char* What, const std::string& Value) {
          return Value.empty() ? std::string("no ") + What : std::string(What) + " " + Quoted(SauceTextShown(Value));
        };
        Text += ": " + Field("title", S.Title) + ", " + Field("author", S.Author) + ", " + Field("group", S.Group) +
                ", " +
                (S.Width() > 0 && S.Height() > 0 ? std::to_string(S.Width()) + " x " + std::to_string(S.Height())
                                                 : std::string("size not given")) +
                (S.IceColors() ? ", iCE colours" : ", no iCE colours");
      }
      R.Ok("picture " + std::to_string(P.Number), Text);
    }
  }

  void Playback() {
    const PlaybackSpeed S = ParsePlaybackSpeed(Os.Env->Get("VISTORIN_BPS"));
    if (!S.Problem.empty())
      R.Problem("playback", S.Problem, "VISTORIN_BPS unset (full speed), or a speed from 300 to 115200 (9600, say)",
                false);
    else if (S.Bps == 0)
      R.Ok("playback", "full speed (VISTORIN_BPS not set)");
    else
      R.Ok("playback", "VISTORIN_BPS=" + std::to_string(S.Bps) + ": screen files at " + std::to_string(S.Bps) +
                           " bits a second (" + std::to_string(S.Bps / 10) +
                           " bytes a second); the caller's key shows the rest at once, Escape ends it");
  }

  void Log(const char* Item, const std::string& Name, const std::string& What) {
    std::string OnDisk = InDoorDir(Disk.Resolve(Name));
    FoundEntry E;
    bool There = Disk.FindFirst(OnDisk, AttrAnyFile, E) == 0;
    std::string Why = Probes.AppendProblem(OnDisk);
    // A log is written through a link of the door's own user or root (a
    // sysop's log in /var/log), never through anyone else's.
    const LinkProbe Link = LinkAt(OnDisk);
    const std::string Through = Link.IsLink ? " through the link there (to " + Link.Target + ", " + Whose(Link) + ")" : "";
    if (Link.IsLink && !Link.Trusted)
      R.Problem(Item,
                OnDisk + " is a link (to " + Link.Target + ") of " + Whose(Link) +
                    ", neither the door's user's nor root's, which the door does not write through: " + What +
                    " would be lost (the door still runs)",
                "remove the link, or give it to the door's user (chown -h)", false);
    else if (Why.empty())
      R.Ok(Item, OnDisk + (There ? " can be appended to" : " can be created") + Through + " (" + What + ")");
    else
      R.Problem(Item, Why + ": " + What + " would be lost (the door still runs)",
                "let the door's user write " + Name + " in the door's directory", false);
  }

  void Logs() {
    Log("error log", "PROG_ERR.LOG", "an entry for each abnormal ending");
    if (DebugOn) Log("debug log", "QZ_Debug.Log", "the trace of QZ_DEBUG=ON");
  }

  /// RA, QUICK and RASEM are kept to the kit's 45 characters: a longer
  /// value names a directory the door does not enter. Empty when Value
  /// fits; else what the door would enter instead, for Set ("RA=...").
  static std::string CutDirectory(const std::string& Set, const std::string& Value) {
    constexpr std::size_t Kept = decltype(DoorSession.SemaphorePath)::Capacity();
    if (Value.size() <= Kept) return "";
    return Set + " is longer than the " + std::to_string(Kept) +
           " characters the door keeps of it: the door would enter " + Quoted(Value.substr(0, Kept));
  }
  static constexpr char CutFix[] =
      "a path of at most 45 characters to the directory (a symbolic link of a short name to it, say)";

  void Ra() {
    const char* Item = "RA/QUICK";
    std::string Ra = Os.Env->Get("RA"), Quick = Os.Env->Get("QUICK");
    std::string Set = !Ra.empty() ? "RA=" + Ra : !Quick.empty() ? "QUICK=" + Quick : "";
    const std::string Cut = CutDirectory(Set, !Ra.empty() ? Ra : Quick);
    bool Dorinfo = DropRead && DropFileRead.Layout == "DORINFO";
    if (RaFailed && !Cut.empty()) {
      R.Problem(Item, Cut + ", which cannot be entered, and end with 6 before the caller sees anything", CutFix,
                true);
    } else if (RaFailed) {
      R.Problem(Item, Set + " cannot be entered: the door would end with 6 before the caller sees anything",
                "name the board's system directory, or unset it", true);
    } else if (Dorinfo && !Cut.empty()) {
      R.Problem(Item, Cut + " for its multi-node files", CutFix, false);
    } else if (!DropRead) {
      R.Ok(Item, Set.empty() ? "not set" : Set + " (not checked: the drop file comes first)");
    } else if (!Dorinfo) {
      R.Ok(Item, (Set.empty() ? "not set" : Set) + std::string(", not used with DOOR.SYS"));
    } else if (Set.empty()) {
      R.Problem(Item,
                "not set: with DORINFO the local screen warns \"Environment Variable RA is not set\" for two "
                "seconds and the door does no multi-node work",
                "RA=/bbs/ra (the board's system directory) for a RemoteAccess board", false);
    } else {
      R.Ok(Item, Set + " (multi-node files there)");
    }
  }

  void Rasem(bool Failed) {
    std::string V = Os.Env->Get("RASEM");
    const std::string Cut = CutDirectory("RASEM=" + V, V);
    if (!Cut.empty())
      R.Problem("RASEM", Cut + (Failed ? ", which cannot be entered, and end with 6 as it starts" : ""), CutFix,
                Failed);
    else if (Failed)
      R.Problem("RASEM", "RASEM=" + V + " cannot be entered: the door would end with 6 as it starts",
                "unset RASEM, or name a directory that exists", true);
    else
      R.Ok("RASEM", V.empty() ? std::string("not set") : "RASEM=" + V + " (a directory; the door checks no semaphore)");
  }

  void OtherWrites() {
    std::string Target = UpperCase(ConversionFileName("DOOR.SYS"));
    std::string List;
    for (const auto& W : Files.WrittenFiles()) {
      std::string U = UpperCase(W.Name);
      if ((DropConverted && U == Target) || U.ends_with("QZ_DEBUG.LOG")) continue;
      List += (List.empty() ? "" : ", ") + W.Name;
    }
    for (const auto& K : Files.RemovedFiles()) List += (List.empty() ? "removed " : ", removed ") + K;
    if (!List.empty()) R.Ok("other files", "the door would also write " + List + "; --check writes nothing");
  }
};

}  // namespace

int CheckSetup(const std::string& ConfigName, const SetupProbes& Probes, std::string& Report) {
  Services Saved = Os;
  CheckFiles Files(*Os.Files);
  NoCallerFossil Fossil;
  NoWait Wait;
  Os.Files = &Files;
  Os.Fossil = &Fossil;
  Os.Wait = &Wait;

  Checker C{Probes, Files, *Saved.Files, {}, {}};
  Saved.Files->GetCurrentDir(C.DoorDir);

  bool RasemFailed = false;
  try {
    KitStartup();
  } catch (const ProgramEnd&) {
    // The RASEM directory could not be entered; the rest starts as usual.
    RasemFailed = true;
    SetKitDefaults();
  }
  SetUpViewer();
  BuildStatusTexts();

  C.Configuration(ConfigName);
  C.Drop();
  C.Line();
  C.Screens();
  C.PictureRecords();
  C.Playback();
  C.Logs();
  C.Ra();
  C.Rasem(RasemFailed);
  C.OtherWrites();

  Os = Saved;
  Report = C.R.Text(Utf8Locale(Os.Env->Get("LC_ALL"), Os.Env->Get("LC_CTYPE"), Os.Env->Get("LANG")));
  return C.R.Stopped() ? 1 : 0;
}

}  // namespace torvex
