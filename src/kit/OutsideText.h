// Text from outside the door (a drop file, the caller's keys, another
// process on a socket, the environment) on its way to a terminal or a log
// that a person reads: no control byte of it goes there raw. An ESC c would
// reset the sysop's terminal, an OSC set its title or write its clipboard,
// a 9Bh start a code on a terminal that takes 8-bit controls.
#pragma once

#include <string>
#include <string_view>

namespace torvex {

/// Text with every control byte shown as \xNN (two lower-case hexadecimal
/// digits): 00h-1Fh and 7Fh; a UTF-8 sequence for a C1 control (U+0080 to
/// U+009F, C2h 80h to C2h 9Fh), byte by byte; and any byte 80h-9Fh that is
/// not part of a whole UTF-8 sequence (a C1 control where the output is
/// 8-bit). Everything else passes as it is: printable ASCII, whole UTF-8
/// sequences of other characters (a board that writes names in UTF-8), and
/// bytes A0h-FFh standing alone (letters of code page 437 or Latin-1, one
/// replacement glyph on a UTF-8 terminal). No C1 control can form where two
/// such texts meet, since a lone byte 80h-9Fh is always escaped.
std::string EscapeControls(std::string_view Text);

}  // namespace torvex
