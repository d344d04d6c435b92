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
/// digits), for output read as Utf8 or as 8-bit characters.
///
/// Always: 00h-1Fh and 7Fh. In 8-bit output (Utf8 false: a log file, whose
/// reader's terminal is not known, or a terminal whose locale is not
/// UTF-8) every byte 80h-9Fh as well, since each is a C1 control there
/// (9Bh starts a code); bytes A0h-FFh pass (letters of code page 437 or
/// Latin-1). In UTF-8 output the C1 controls are U+0080 to U+009F (C2h
/// 80h-9Fh), escaped byte by byte; every other whole UTF-8 sequence passes
/// (a board that writes names in UTF-8), and of the bytes that are in no
/// whole sequence 80h-9Fh are escaped and A0h-FFh pass (one replacement
/// glyph each). Either way no control can form where two such texts meet.
std::string EscapeControls(std::string_view Text, bool Utf8 = false);

/// Whether a terminal written to now reads UTF-8: the locale's character
/// set names it, from LC_ALL, else LC_CTYPE, else LANG (the first one set).
bool Utf8Locale(std::string_view LcAll, std::string_view LcCtype, std::string_view Lang);

}  // namespace torvex
