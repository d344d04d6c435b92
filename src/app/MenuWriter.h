// `vistorin --menu [DIR]`: the door's menu.ans made from its pictures, so
// that a sysop who adds a picture need not draw the menu by hand.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/Pictures.h"

namespace torvex {

/// The menu the door shows before its picture prompt: code page 437 text
/// with colour codes, lines ended by CR LF, no line reaching column 80 (a
/// glyph there would wrap), and at most MenuLines lines, so that the prompt
/// after it lands on row 23 and the sysop's status rows stay free. A row
/// per picture (its number, SAUCE title and author, or its file name),
/// in columns when there are more than fit in one. Listed: how many of the
/// pictures it names (fewer only when even numbers alone do not fit).
std::string BuildMenu(const std::vector<PictureFile>& Pictures, std::size_t& Listed);
inline constexpr int MenuLines = 22;

/// Writes DIR/menu.ans (Dir empty: the current directory) from the pictures
/// there. An existing menu.ans (in any case) is kept unless Force, and is
/// then replaced by a rename, never written through. Report says what was
/// done or why not; the result is the exit status, 0 or 1.
int WriteMenu(const std::string& Dir, bool Force, std::string& Report);

}  // namespace torvex
