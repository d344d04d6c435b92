// The drop-file reader: who the caller is, from the file the board leaves
// for the door (DOOR.SYS in its two layouts, or DORINFOn.DEF with the
// optional EXITINFO.BBS), into DoorSession.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace torvex {

/// Which file the last GetDorinfo read (or looked for, when it ended
/// because the file was missing) and in which layout: what `vistorin
/// --check` reports.
struct DropFileReadRecord {
  DropFileReadRecord() = default;
  DropFileReadRecord(std::string N, std::string L) : Name(std::move(N)), Layout(std::move(L)) {}
  std::string Name;    ///< as the reader named it ("/bbs/node1/door.sys")
  /// "GAP/PCBoard", "RemoteAccess", "DORINFO" or "DOOR32.SYS" (a DOOR.SYS
  /// made in memory from it); empty until read
  std::string Layout;
  std::size_t Lines = 0;        ///< lines of a DOOR.SYS read that the file has
  std::size_t LayoutLines = 0;  ///< the last line its layout takes a value from (20 or 5); 0 for the others
  /// The drop file's own node: DOOR.SYS line 4, the n of DORINFOn.DEF (not
  /// of DORINFO1.DEF, which boards write on every node); empty when it
  /// names none. NodeFrom says where it stands.
  std::string Node;
  std::string NodeFrom;
};
inline DropFileReadRecord DropFileRead;

/// Fills DoorSession from the drop file in Path (empty: the current
/// directory; with or without a trailing separator). Node forms the
/// DORINFOn.DEF name unless UseDorinfo1. Ends the program with 9 (no
/// DOOR.SYS), 4 (no DORINFOn.DEF), 5 (no EXITINFO.BBS when it is to be read)
/// or 6 (Path cannot be entered); a file that cannot be read is a run-time error.
void GetDorinfo(std::string_view Node, std::string_view Path);

}  // namespace torvex
