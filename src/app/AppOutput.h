// The application's own writes: text to the caller and the local screen in
// the application's current colours.
#pragma once

#include <cstdint>
#include <string_view>

namespace torvex {

/// The application's current colours (PC colour numbers); zero at start.
inline std::int16_t AppFore = 0;
inline std::int16_t AppBack = 0;

/// Text and a line end in AppBack on AppFore, no blink (low 8 bits of each).
void AppWriteLine(std::string_view Text);
/// The same without a line end.
void AppWrite(std::string_view Text);

}  // namespace torvex
