// Placeholder until the terminal I/O work lands: local screen only.
#include "link/TextOutput.h"

#include "kit/Services.h"

namespace torvex {
void DoorWriteLine(std::uint8_t, std::uint8_t, std::uint8_t, std::string_view T) {
  if (Os.Screen) { Os.Screen->Write(T); Os.Screen->Write("\r\n"); }
}
void DoorWrite(std::uint8_t, std::uint8_t, std::uint8_t, std::string_view T) { if (Os.Screen) Os.Screen->Write(T); }
void LocalWriteLine(std::uint8_t B, std::uint8_t F, std::uint8_t K, std::string_view T) { DoorWriteLine(B, F, K, T); }
void LocalWrite(std::uint8_t B, std::uint8_t F, std::uint8_t K, std::string_view T) { DoorWrite(B, F, K, T); }
void SetColor(std::uint8_t, std::uint8_t, std::uint8_t) {}
void ClearScreen() {}
void CursorTo(int, int) {}
void NewLine() { if (Os.Screen) Os.Screen->Write("\r\n"); }
}  // namespace torvex
