// Screen files: a text file shown line by line to the caller and the sysop.
#pragma once

#include <cstdint>
#include <string_view>

namespace torvex {

/// Clears both screens and shows every line of the file, of any length, up
/// to a Ctrl-Z and without a SAUCE record at its end; a file that cannot be
/// opened is reported as "Error :" and its error number.
void ShowFile(std::string_view Name);
/// A whole line the way ShowFile writes each; CrLf 1 appends CR LF.
void FileLineOut(int CrLf, std::uint8_t Back, std::uint8_t Fore, std::uint8_t Blink, std::string_view Text);

}  // namespace torvex
