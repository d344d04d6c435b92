// The small text and number operations every part of the kit shares. Results
// are texts of at most 255 characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace torvex {

/// Right-aligned in Width columns; a longer text keeps its first Width characters.
std::string PadLeft(std::string_view Text, int Width);
/// Left-aligned and filled to Width; a longer text keeps its first Width characters.
std::string PadRight(std::string_view Text, int Width);
/// (Width - length) div 2 spaces, then the text; nothing on the right.
std::string CentreText(std::string_view Text, int Width);
/// Count copies of Ch (none for 0 or less), at most 255.
std::string RepeatChar(int Count, char Ch);
std::string LongToText(std::int32_t Value);
/// a-z to A-Z; every other byte, code page 437 letters included, unchanged.
std::string UpperCase(std::string_view Text);
/// Equal but for the case of a-z (as DOS compares names; no length cut).
bool EqualNoCase(std::string_view A, std::string_view B);
/// A letter at the start or after a space or hyphen upper case, other capitals lower case.
std::string ProperCase(std::string_view Text);
/// Eight "X"/"-" characters, bit 0 first.
std::string FlagText(std::uint8_t Flags);
/// "ON" or "OFF".
std::string OnOff(bool On);

/// The text without the spaces (character 32 only) at its end.
std::string TrimTrailing(std::string_view Text);
/// The text without the spaces (character 32 only) at its start.
std::string TrimLeading(std::string_view Text);
/// The text without the spaces and tabs at either end: a drop file's line
/// as boards pad it ("30  ", "\t1").
std::string TrimBlanks(std::string_view Text);
/// One or more of the digits 0-9, and nothing else.
bool AllDigits(std::string_view Text);

/// A number as drop files write it: spaces and tabs around it, an optional
/// sign, then decimal digits or "$" and hexadecimal digits, and nothing else.
/// Anything else gives 0. Values beyond 32 bits saturate.
std::int32_t DropFileNumber(std::string_view Text);
/// A number too large for a 16-bit field keeps the nearest value the field
/// holds: a wrapped 40000 minutes would be a negative time that ends the
/// session.
std::int16_t SaturateInt16(std::int32_t Value);


/// The directory separator of this platform, in paths the kit composes.
inline constexpr char DirSep = '/';

}  // namespace torvex
