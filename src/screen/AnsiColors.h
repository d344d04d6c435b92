// The order of the eight colours: ANSI's SGR digits (30-37, 40-47) count
// black, red, green, yellow, blue, magenta, cyan, white; the PC's colour
// numbers count black, blue, green, cyan, red, magenta, brown, light grey.
#pragma once

#include <array>
#include <cstdint>

namespace torvex {

/// PC colour number (0-7) to the digit of its ANSI colour, and ANSI digit to
/// PC colour number: the map is its own inverse.
inline constexpr std::array<std::uint8_t, 8> AnsiColorMap = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace torvex
