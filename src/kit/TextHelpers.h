// The small text and file operations every part of the kit shares. Results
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
/// A letter at the start or after a space or hyphen upper case, other capitals lower case.
std::string ProperCase(std::string_view Text);
/// Eight "X"/"-" characters, bit 0 first.
std::string FlagText(std::uint8_t Flags);

/// Any directory entry of that name, directories included; DOS wildcards honoured.
bool FileExists(std::string_view Name);
/// Size of an ordinary file (not hidden, not a directory); 0 when none.
std::int32_t FileSizeOf(std::string_view Name);

/// The directory separator of this platform, in paths the kit composes.
inline constexpr char DirSep = '/';

}  // namespace torvex
