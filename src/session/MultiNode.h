// The multi-node files of RemoteAccess and QuickBBS boards: the system
// directory, USERON.BBS, the on-line message files and the RAXIT semaphore.
// The door only looks at them; it never writes or locks any of them.
#pragma once

#include <cstdint>
#include <string>

namespace torvex {

/// The board's system directory (RA, else QUICK) with one trailing
/// separator, at most 45 characters. When neither is set on a RemoteAccess
/// or QuickBBS board, warns the sysop once, pauses 2 s, turns multi-node
/// functions off and gives the current directory. Ends with 6 when the
/// directory cannot be entered.
std::string GetSystemPath();
/// The caller's node from USERON.BBS: 1 when multi-node is off, 0 when the
/// file cannot be opened, -1 when the caller is not in it; the last
/// matching record wins. Sets BbsRa110 on a RemoteAccess board.
std::int16_t FindUseronNode();
/// Sets MessageWaiting from the on-line message file.
void CheckOnlineMessage();
/// Ends the program with 8 when this node's RAXIT semaphore exists.
void CheckRaxit();

/// The end of GetDorinfo: the debug texts and OnlineMessageName, formed
/// from the system directory and the caller's node (node0N.ra on
/// RemoteAccess 1.0x, nodeN.ra on 1.10 in the semaphore directory when one
/// is set, node0N.dat on QuickBBS); empty unless MultiNode is on.
void AssignOnlineMessageName();

}  // namespace torvex
