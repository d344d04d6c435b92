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
/// The character 80h-FFh whose glyph is Cp, or -1 when none is: what a key
/// typed on a UTF-8 terminal is on a PC. The glyphs of the control range
/// (the smiley faces, the arrows) are never found, so typing one cannot
/// make a control byte.
int Cp437HighFromUnicode(char32_t Cp);

/// UTF-8 from a terminal in, code page 437 out. Keeps a character that a
/// read cut in two until its last byte comes. Bytes below 80h pass as they
/// are; a character with no code page 437 form, and bytes that are no
/// UTF-8 (a stray continuation byte, an overlong or cut-off sequence, a
/// surrogate), are dropped. A byte that breaks a sequence starts afresh.
class Utf8ToCp437 {
 public:
  void Feed(std::uint8_t Byte, std::string& Out);
  /// Nothing is held back waiting for the rest of a character.
  bool Idle() const { return Need == 0; }

 private:
  void Start(std::uint8_t Byte, std::string& Out);
  char32_t Cp = 0;
  char32_t Min = 0;  // the least code point the sequence's length may carry
  int Need = 0;      // continuation bytes still to come
};

}  // namespace torvex::host
