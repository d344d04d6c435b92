// Text to the caller and the local screen, with colour as ANSI codes.
// Colours come first (background, foreground, blink), the text last.
#pragma once

#include <cstdint>
#include <string_view>

namespace torvex {

void DoorWriteLine(std::uint8_t Back, std::uint8_t Fore, std::uint8_t Blink, std::string_view Text);
void DoorWrite(std::uint8_t Back, std::uint8_t Fore, std::uint8_t Blink, std::string_view Text);
void LocalWriteLine(std::uint8_t Back, std::uint8_t Fore, std::uint8_t Blink, std::string_view Text);
void LocalWrite(std::uint8_t Back, std::uint8_t Fore, std::uint8_t Blink, std::string_view Text);
void SetColor(std::uint8_t Back, std::uint8_t Fore, std::uint8_t Blink);
void ClearScreen();
void CursorTo(int Row, int Col);
void NewLine();

}  // namespace torvex
