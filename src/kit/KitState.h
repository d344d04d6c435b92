// The kit's process-wide state: the caller record and the kit's switches.
// Plain global data, as the kit was designed: start-up gives every variable
// its start value (SetKitDefaults), the application sets a few switches, and
// the rest of the kit reads them. Tests reset them through the same routine.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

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
  bool ReadExitinfo = true;
  bool MultiNode = false;
  bool RaxitCheck = false;
  bool MessageCheck = false;
  bool MessageWaiting = false;
  bool SysopWindowAtStart = true;
};

inline DoorSessionRecord DoorSession;

using KitProc = std::function<void()>;

// ---------------------------------------------------------------- start-up and ending
inline KitProc ExitHook;               // called last by KitExitProc; empty is NoExitHook
inline Text<20> ProgramName;           // PROG_ERR.LOG header name
inline bool KeepFossil = true;         // leave the port open at exit
inline bool OutputBuffered = false;    // OUTBUFF=ON
inline bool ShareLoaded = false;
inline bool DebugOn = false;           // QZ_DEBUG=ON

// ---------------------------------------------------------------- caller's port
/// Run by FossilStart before anything else, once the drop file has said
/// whether there is a caller and on which port. The program's entry uses it
/// to decide whether standard output is the caller's line or the sysop's.
inline KitProc PortChosenHook;
/// Why the driver did not answer the port's initialisation, for the debug log.
inline std::function<std::string()> FossilFailureReason;
inline bool FossilPresent = false;
inline std::uint16_t FossilInitFunction = 0;

// ---------------------------------------------------------------- output and colours
inline std::uint8_t CurBack = 0, CurFore = 15, CurBlink = 0;
inline bool SnoopOn = true;            // caller's output shown locally
inline char PendingKey = 0;
inline bool OutputAborted = false;
inline bool AbortKeysOn = false;
inline std::array<bool, 256> AbortKeys = [] { std::array<bool, 256> A{}; A[0] = true; return A; }();
inline bool DropAbortKey = false;      // an abort key is discarded, not kept in PendingKey

// ---------------------------------------------------------------- keys and clock
inline bool ExtendedKey = false;
inline bool KeyFromKeyboard = false;
inline bool SysopKeysOn = false, UserKeysOn = false;
inline std::array<Text<2>, 20> SysopKeys, UserKeys;  // [0] is hot key 1
inline std::array<KitProc, 20> SysopKeyActions, UserKeyActions;
inline std::uint8_t IdleLimit = 5;
inline std::uint8_t IdleLeft = 5;
inline bool IdleCounting = false;
inline std::uint16_t ClockHour = 0, ClockMinute = 0, ClockSecond = 0, ClockHundredths = 0;
inline std::int16_t LastMinuteStamp = 0;
inline std::int16_t LastSlot = 0;
/// The multi-node checks made every few seconds by the clock and the status
/// lines (the on-line message file, the RAXIT semaphore, which may end the
/// program with 8). Start-up sets it, so that neither reaches up into the
/// multi-node files itself; empty: no checks.
inline KitProc NodeCheckHook;

// ---------------------------------------------------------------- line input
inline bool AcceptSpecialChars = false;
inline Text<255> InputBuffer;          // the line being typed; after Enter it ends in CR

// ---------------------------------------------------------------- local screen
inline bool StatusLineOn = false;
inline std::uint8_t StatusPage = 1;
inline std::array<Text<78>, 10> StatusTop, StatusBottom;  // [0] is page 1
inline std::int32_t ExplodeDelay = 100;       // pause factor between ExplodeWindow frames
inline bool SnowCheck = false;
inline bool UnderDesqView = false;
inline std::uint16_t VideoAdapterSegment = 0;  // B800h colour, B000h monochrome
inline std::uint16_t VideoSegment = 0, VideoOffset = 0;
inline std::uint16_t ScreenError = 0;          // last failure of a screen operation
inline bool ScreenErrorReport = false;         // show the failure and end

}  // namespace torvex
