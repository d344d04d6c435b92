// Placeholder until the terminal I/O work lands.
#include "link/LineInput.h"
namespace torvex {
std::string LineInput(std::string_view, int, int) { return std::string(); }
void Rubout(char) {}
}  // namespace torvex
