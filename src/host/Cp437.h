// Code page 437, the PC's character set, as Unicode: what the sysop's
// terminal is sent for each cell. All 256 codes are glyphs on the PC screen,
// the control range 00h-1Fh and 7Fh included (smiley faces, arrows, the
// house); 00h and FFh show blank.
#pragma once

#include <cstdint>
#include <string>

namespace torvex::host {

/// The Unicode code point of a code page 437 character.
char32_t Cp437ToUnicode(std::uint8_t Ch);
/// The character's glyph as UTF-8 (1 to 3 bytes), appended to Out.
void AppendGlyphUtf8(std::uint8_t Ch, std::string& Out);
/// The code page 437 character of a code point, or -1 when it has none.
/// 00h and FFh are never found (their glyphs are the space and U+00A0's).
int Cp437FromUnicode(char32_t Cp);

}  // namespace torvex::host
