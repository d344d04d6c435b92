// The kit's process-wide state: the caller record and the kit's switches,
// grouped in records whose member initialisers are the start values. The
// kit's own names (DoorSession, SnoopOn, StatusPage, ...) are references to
// the fields. Start-up puts the records back to those values in one
// assignment (KitStartup), the application sets a few switches, and the rest
// of the kit reads them. Tests reset them through the same assignment. The
// hooks that go up the layers are not here but in KitWiring.h, which that
// assignment never touches.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kit/Text.h"

namespace torvex {

/// Size of a RemoteAccess 1.xx EXITINFO.BBS record.
inline constexpr std::size_t Ra1ExitInfoSize = 1493;

struct DoorSessionRecord {
  // Caller and board, filled by GetDorinfo.
  Text<255> BbsName;
  Text<35> SysopName;
  Text<35> UserName;
  Text<35> UserFirstName;
  Text<35> UserLastName;
  Text<35> SysopFirstName;
  Text<35> SysopLastName;
  Text<35> BaudText;
  std::array<Text<8>, 4> UserFlags;  // sets A, B, C, D as "X"/"-" texts
  Text<255> UserLocation;
  std::uint16_t SecurityLevel = 0;

  // Line and time.
  std::uint8_t ComPort = 0;      // 0 is COM1
  bool LocalMode = true;         // no caller on a port
  std::uint8_t GraphicsMode = 0; // 1: ANSI colour and cursor codes
  std::int16_t TimeLeft = 5;     // minutes
  std::uint8_t ScreenLength = 24;

  // Node, files and time stamp.
  Text<2> NodeText = "1";
  Text<2> NodeDigits = "01";
  Text<255> ExitPath;            // ends in one separator; empty: current directory
  Text<255> ExitinfoFile;
  std::array<std::uint8_t, Ra1ExitInfoSize> ExitInfo{};  // always the RA 1.xx form
  Text<45> OnlineMessageName;
  Text<45> SemaphorePath;
  Text<20> StartDate;
  Text<10> StartTime;

  // BBS type; more than one may be true.
  bool BbsRa004 = false;
  bool BbsRa1xx = false;
  bool BbsRa110 = false;
  bool BbsQbbs275 = false;
  // The board's QuickBBS 2.75 record waits as EXITINFO.QCK for the exit.
  // Apart from BbsQbbs275, which the multi-node set-up clears when neither
  // RA nor QUICK is set: the board must get its record back all the same.
  bool QbbsExitinfoKept = false;

  // Switches set before GetDorinfo, and one result flag.
  bool UseDoorSys = false;
  bool UseDorinfo1 = true;
  // The DORINFOn.DEF the door configuration names ("dorinfo3.def"): read
  // before dorinfo1.def, which is only the fallback when it is missing.
  Text<12> DorinfoName;
  // The DOOR.SYS a conversion wrote, named as it was created: read exactly,
  // in place of "door.sys" in the drop directory (empty: that one).
  Text<255> DoorSysFile;
  // A DOOR.SYS made in memory from a drop file the door leaves as the board
  // wrote it (DOOR32.SYS): its lines, read in place of any file, and the
  // name of the file they came from. Empty: a file is read.
  std::vector<std::string> DoorSysLines;
  std::string DoorSysFrom;
  bool ReadExitinfo = true;
  bool MultiNode = false;
  bool RaxitCheck = false;
  bool MessageCheck = false;
  bool MessageWaiting = false;
  bool SysopWindowAtStart = true;
};

using KitProc = std::function<void()>;

/// Start-up and ending.
struct KitStartRecord {
  Text<20> ProgramName;           // PROG_ERR.LOG header name
  bool KeepFossil = true;         // leave the port open at exit
  bool OutputBuffered = false;    // OUTBUFF=ON
  bool ShareLoaded = false;
  bool DebugOn = false;           // QZ_DEBUG=ON
};

/// A caller's line the drop file hands over with the port (DOOR32.SYS lines
/// 1 and 2): the kind of line and the descriptor the board let the door
/// inherit. The program's entry uses it for that port when the environment
/// names no line for it. Serial, Telnet and Raw carry a descriptor number:
/// Telnet a socket speaking the telnet protocol, Raw one carrying the
/// caller's bytes as they are (a board that does the telnet itself).
enum class SharedLineKind : std::uint8_t { None, Stdio, Serial, Telnet, Raw };
struct SharedLineRecord {
  SharedLineRecord() = default;
  SharedLineRecord(SharedLineKind K, int H) : Kind(K), Handle(H) {}
  SharedLineKind Kind = SharedLineKind::None;
  int Handle = -1;
  /// Comm type 0 with a handle: the handle is the caller's line only when it
  /// is a socket the door was started with; otherwise the caller is on
  /// standard input and output.
  bool StdioUnlessSocket = false;
  /// DOOR32.SYS line 1 as a number (-1: none read), for the reports.
  int CommType = -1;
  /// The known board whose rules chose Kind (empty: none), for the reports.
  std::string Board;
};

/// The caller's port.
struct KitPortRecord {
  /// The line the drop file hands over, if any.
  SharedLineRecord SharedLine;
  bool FossilPresent = false;
  std::uint16_t FossilInitFunction = 0;
  /// FossilStart found the caller's line, or the session is local: the
  /// caller's session has begun. The text of an ending before it is also
  /// written to standard error by the program's entry.
  bool SessionStarted = false;
};

/// Output and colours.
struct KitOutputRecord {
  std::uint8_t CurBack = 0, CurFore = 15, CurBlink = 0;
  bool SnoopOn = true;            // caller's output shown locally
  char PendingKey = 0;
  bool OutputAborted = false;
  bool AbortKeysOn = false;
  std::array<bool, 256> AbortKeys = [] { std::array<bool, 256> A{}; A[0] = true; return A; }();
  bool DropAbortKey = false;      // an abort key is discarded, not kept in PendingKey
  bool IceColorsOn = false;       // the caller's terminal and the local screen show iCE colours
  /// Screen files go out at this many bits a second (10 a byte), the way a
  /// modem of that speed brought them; 0 is full speed.
  std::uint32_t PaceBps = 0;
};

/// Keys and clock.
struct KitKeysRecord {
  bool ExtendedKey = false;
  bool KeyFromKeyboard = false;
  bool SysopKeysOn = false, UserKeysOn = false;
  std::array<Text<2>, 20> SysopKeys, UserKeys;  // [0] is hot key 1
  std::array<KitProc, 20> SysopKeyActions, UserKeyActions;
  std::uint8_t IdleLimit = 5;
  std::uint8_t IdleLeft = 5;
  bool IdleCounting = false;
  std::uint16_t ClockHour = 0, ClockMinute = 0, ClockSecond = 0, ClockHundredths = 0;
  std::int16_t LastMinuteStamp = 0;
  std::int16_t LastSlot = 0;
};

/// Line input.
struct KitLineInputRecord {
  bool AcceptSpecialChars = false;
  Text<255> InputBuffer;          // the line being typed; after Enter it ends in CR
};

/// The local screen.
struct KitLocalScreenRecord {
  bool StatusLineOn = false;
  std::uint8_t StatusPage = 1;
  std::array<Text<78>, 10> StatusTop, StatusBottom;  // [0] is page 1
  std::int32_t ExplodeDelay = 100;       // pause factor between ExplodeWindow frames
  bool SnowCheck = false;
  bool UnderDesqView = false;
  std::uint16_t VideoAdapterSegment = 0;  // B800h colour, B000h monochrome
  std::uint16_t VideoSegment = 0, VideoOffset = 0;
  std::uint16_t ScreenError = 0;          // last failure of a screen operation
  bool ScreenErrorReport = false;         // show the failure and end
};

/// All of the kit's state.
struct KitRecord {
  DoorSessionRecord DoorSession;
  KitStartRecord Start;
  KitPortRecord Port;
  KitOutputRecord Output;
  KitKeysRecord Keys;
  KitLineInputRecord LineInput;
  KitLocalScreenRecord LocalScreen;
};

inline KitRecord KitState;

inline DoorSessionRecord& DoorSession = KitState.DoorSession;

// ---------------------------------------------------------------- start-up and ending
inline Text<20>& ProgramName = KitState.Start.ProgramName;
inline bool& KeepFossil = KitState.Start.KeepFossil;
inline bool& OutputBuffered = KitState.Start.OutputBuffered;
inline bool& ShareLoaded = KitState.Start.ShareLoaded;
inline bool& DebugOn = KitState.Start.DebugOn;

// ---------------------------------------------------------------- caller's port
inline SharedLineRecord& SharedLine = KitState.Port.SharedLine;
inline bool& FossilPresent = KitState.Port.FossilPresent;
inline std::uint16_t& FossilInitFunction = KitState.Port.FossilInitFunction;
inline bool& SessionStarted = KitState.Port.SessionStarted;

// ---------------------------------------------------------------- output and colours
inline std::uint8_t& CurBack = KitState.Output.CurBack;
inline std::uint8_t& CurFore = KitState.Output.CurFore;
inline std::uint8_t& CurBlink = KitState.Output.CurBlink;
inline bool& SnoopOn = KitState.Output.SnoopOn;
inline char& PendingKey = KitState.Output.PendingKey;
inline bool& OutputAborted = KitState.Output.OutputAborted;
inline bool& AbortKeysOn = KitState.Output.AbortKeysOn;
inline std::array<bool, 256>& AbortKeys = KitState.Output.AbortKeys;
inline bool& DropAbortKey = KitState.Output.DropAbortKey;
inline bool& IceColorsOn = KitState.Output.IceColorsOn;
inline std::uint32_t& PaceBps = KitState.Output.PaceBps;

// ---------------------------------------------------------------- keys and clock
inline bool& ExtendedKey = KitState.Keys.ExtendedKey;
inline bool& KeyFromKeyboard = KitState.Keys.KeyFromKeyboard;
inline bool& SysopKeysOn = KitState.Keys.SysopKeysOn;
inline bool& UserKeysOn = KitState.Keys.UserKeysOn;
inline std::array<Text<2>, 20>& SysopKeys = KitState.Keys.SysopKeys;
inline std::array<Text<2>, 20>& UserKeys = KitState.Keys.UserKeys;
inline std::array<KitProc, 20>& SysopKeyActions = KitState.Keys.SysopKeyActions;
inline std::array<KitProc, 20>& UserKeyActions = KitState.Keys.UserKeyActions;
inline std::uint8_t& IdleLimit = KitState.Keys.IdleLimit;
inline std::uint8_t& IdleLeft = KitState.Keys.IdleLeft;
inline bool& IdleCounting = KitState.Keys.IdleCounting;
inline std::uint16_t& ClockHour = KitState.Keys.ClockHour;
inline std::uint16_t& ClockMinute = KitState.Keys.ClockMinute;
inline std::uint16_t& ClockSecond = KitState.Keys.ClockSecond;
inline std::uint16_t& ClockHundredths = KitState.Keys.ClockHundredths;
inline std::int16_t& LastMinuteStamp = KitState.Keys.LastMinuteStamp;
inline std::int16_t& LastSlot = KitState.Keys.LastSlot;

// ---------------------------------------------------------------- line input
inline bool& AcceptSpecialChars = KitState.LineInput.AcceptSpecialChars;
inline Text<255>& InputBuffer = KitState.LineInput.InputBuffer;

// ---------------------------------------------------------------- local screen
inline bool& StatusLineOn = KitState.LocalScreen.StatusLineOn;
inline std::uint8_t& StatusPage = KitState.LocalScreen.StatusPage;
inline std::array<Text<78>, 10>& StatusTop = KitState.LocalScreen.StatusTop;
inline std::array<Text<78>, 10>& StatusBottom = KitState.LocalScreen.StatusBottom;
inline std::int32_t& ExplodeDelay = KitState.LocalScreen.ExplodeDelay;
inline bool& SnowCheck = KitState.LocalScreen.SnowCheck;
inline bool& UnderDesqView = KitState.LocalScreen.UnderDesqView;
inline std::uint16_t& VideoAdapterSegment = KitState.LocalScreen.VideoAdapterSegment;
inline std::uint16_t& VideoSegment = KitState.LocalScreen.VideoSegment;
inline std::uint16_t& VideoOffset = KitState.LocalScreen.VideoOffset;
inline std::uint16_t& ScreenError = KitState.LocalScreen.ScreenError;
inline bool& ScreenErrorReport = KitState.LocalScreen.ScreenErrorReport;

}  // namespace torvex
