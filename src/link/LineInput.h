// An edited line typed by the caller or the sysop, with echo and erase.
#pragma once

#include <string>
#include <string_view>

namespace torvex {

/// Reads a line until Enter. Echo: empty to echo what is typed, else its
/// first character masks every typed one. UpperCase 1 turns a-z into A-Z.
std::string LineInput(std::string_view Echo, int UpperCase, int MaxLen);
/// Erases one character position on both screens.
void Rubout(char Ch);

}  // namespace torvex
