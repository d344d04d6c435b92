// The door configuration file (node, drop-file directory, drop-file name)
// and the conversion of foreign drop files (SFDOORS.DAT, CURRUSER.BBS,
// CALLINFO.BBS, CHAIN.TXT, DOOR32.SYS) into a GAP/PCBoard-style DOOR.SYS,
// which the drop-file reader then reads. A DOOR32.SYS also says which line
// the caller is on (SharedLine).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/Text.h"

namespace torvex {

/// The process's command-line arguments after the program name; the
/// program's entry fills it before ReadDoorConfig runs.
inline std::vector<std::string> CommandLineArgs;

inline Text<255> CfgFileName;     // the first argument, as typed
inline std::int16_t OpenTries = 0;  // failed attempts to open it
inline bool OpenDone = false;     // the configuration file is open
inline Text<255> DropPath;        // configuration line 2; the conversion's directory too
inline bool DropConverted = false;  // a foreign drop file was read; DOOR.SYS is to be written

// Values of a foreign drop file, in the form DOOR.SYS wants them.
inline Text<255> ConvName, ConvBaud, ConvPort, ConvMinutes, ConvLocation, ConvGraphics, ConvSecurity;

/// Reads the configuration file named by the first argument: ends with 10
/// without an argument, with 0 (after the "File Sharing error" message) when
/// 51 attempts to open it fail. Sets UseDoorSys, NodeText, NodeDigits and
/// DropPath when line 3 names a known drop file, and opens and reads a
/// foreign one (DropConverted) with DOOR.SYS created beside it.
void ReadDoorConfig();

/// The check after an attempt to open the configuration file (OpenError is
/// the attempt's DOS error number, 0 when it opened): counts the failure and
/// ends the program after the 51st.
void OpenRetryCheck(int OpenError);

/// Writes the 31 lines of DOOR.SYS from the Conv values and closes it and the
/// foreign file. Only after a conversion.
void WriteDoorSys();

/// DropPath, the separator and Name: where a conversion reads and writes.
/// An empty DropPath gives the root directory.
std::string ConversionFileName(std::string_view Name);

/// CHAIN.TXT line 16, seconds left (as "   2259.58" or "    3600.00"), as
/// whole minutes in text.
std::string ChainMinutes(std::string_view Seconds);

/// Closes what a conversion left open and puts this file's variables back to
/// their start values (tests run many programs in one process).
void ResetDoorConfig();

}  // namespace torvex
