// The drop-file reader: who the caller is, from the file the board leaves
// for the door (DOOR.SYS in its two layouts, or DORINFOn.DEF with the
// optional EXITINFO.BBS), into DoorSession.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace torvex {

/// Which file the last GetDorinfo read (or looked for, when it ended
/// because the file was missing) and in which layout: what `vistorin
/// --check` reports.
struct DropFileReadRecord {
  std::string Name;    ///< as the reader named it ("/bbs/node1/door.sys")
  std::string Layout;  ///< "GAP/PCBoard", "RemoteAccess" or "DORINFO"; empty until read
};
inline DropFileReadRecord DropFileRead;

/// Fills DoorSession from the drop file in Path (empty: the current
/// directory; with or without a trailing separator). Node forms the
/// DORINFOn.DEF name unless UseDorinfo1. Ends the program with 9 (no
/// DOOR.SYS), 4 (no DORINFOn.DEF), 5 (no EXITINFO.BBS when it is to be read)
/// or 6 (Path cannot be entered); a file that cannot be read is a run-time error.
void GetDorinfo(std::string_view Node, std::string_view Path);

}  // namespace torvex
