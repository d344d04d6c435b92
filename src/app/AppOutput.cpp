#include "app/AppOutput.h"

#include "link/TextOutput.h"

namespace torvex {

void AppWriteLine(std::string_view Text) {
  DoorWriteLine(static_cast<std::uint8_t>(AppBack & 0xFF), static_cast<std::uint8_t>(AppFore & 0xFF), 0, Text);
}

void AppWrite(std::string_view Text) {
  DoorWrite(static_cast<std::uint8_t>(AppBack & 0xFF), static_cast<std::uint8_t>(AppFore & 0xFF), 0, Text);
}

}  // namespace torvex
