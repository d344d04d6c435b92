// The board's directories named in drop files and the environment: each is
// entered and left once before the door relies on it.
#pragma once

#include <string>
#include <string_view>

namespace torvex {

/// The directory with exactly one trailing separator, after entering it and
/// coming back; ends the program with 6 when it cannot be entered.
std::string CheckDirectory(std::string_view Path);

}  // namespace torvex
