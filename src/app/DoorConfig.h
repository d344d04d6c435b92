// The door configuration file (node, drop-file directory, drop-file name)
// and the conversion of foreign drop files (SFDOORS.DAT, CURRUSER.BBS,
// CALLINFO.BBS, CHAIN.TXT, DOOR32.SYS) into a GAP/PCBoard-style DOOR.SYS,
// which the drop-file reader then reads: written beside the foreign file
// for the first four, made in memory for DOOR32.SYS. A DOOR32.SYS also
// says which line the caller is on (SharedLine), by the rules of the known
// board its line 4 names (session/KnownBoards.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/AppState.h"
#include "kit/Text.h"

namespace torvex {

/// Reads the configuration file named by the first argument: ends with 10
/// without an argument, with 0 (after the "File Sharing error" message) when
/// 51 attempts to open it fail. Sets UseDoorSys, NodeText, NodeDigits and
/// DropPath when line 3 names a known drop file, and opens and reads a
/// foreign one (DropConverted), with DOOR.SYS created beside it (not for
/// DOOR32.SYS) and DoorSession.DoorSysFile naming it for the reader.
void ReadDoorConfig();

/// The check after an attempt to open the configuration file (OpenError is
/// the attempt's DOS error number, 0 when it opened): counts the failure and
/// ends the program after the 51st.
void OpenRetryCheck(int OpenError);

/// Writes the 31 lines of DOOR.SYS from the Conv values and closes it and the
/// foreign file; for DOOR32.SYS the lines go to DoorSession.DoorSysLines
/// instead. Only after a conversion.
void WriteDoorSys();

/// DropPath, the separator and Name: where a conversion reads and writes.
/// An empty DropPath is the current directory (Name alone), as for the reader.
std::string ConversionFileName(std::string_view Name);

/// CHAIN.TXT line 16, seconds left (as "   2259.58" or "    3600.00"), as
/// whole minutes in text.
std::string ChainMinutes(std::string_view Seconds);

/// Closes what a conversion left open and puts the application's state
/// (AppState) back to its start values (tests run many programs in one
/// process).
void ResetDoorConfig();

}  // namespace torvex
