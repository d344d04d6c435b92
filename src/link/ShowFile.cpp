// Placeholder until the terminal I/O work lands.
#include "link/ShowFile.h"
namespace torvex {
void ShowFile(std::string_view) {}
void FileLineOut(int, std::uint8_t, std::uint8_t, std::uint8_t, std::string_view) {}
}  // namespace torvex
