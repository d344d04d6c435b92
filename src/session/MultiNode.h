// The multi-node files of RemoteAccess and QuickBBS boards: the system
// directory, USERON.BBS, the on-line message files and the RAXIT semaphore.
#pragma once

#include <cstdint>
#include <string>

namespace torvex {

/// The board's system directory with one trailing separator.
std::string GetSystemPath();
/// The caller's node from USERON.BBS: 1 when multi-node is off, 0 when the
/// file cannot be opened, -1 when the caller is not in it.
std::int16_t FindUseronNode();
/// Sets MessageWaiting from the on-line message file.
void CheckOnlineMessage();
/// Ends the program with 8 when this node's RAXIT semaphore exists.
void CheckRaxit();

}  // namespace torvex
