// The two status rows at the bottom of the sysop's screen: ten pages of a
// top and a bottom text, with macros. Nothing here is ever sent to the caller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kit/Text.h"

namespace torvex {

/// Multi-node checks, page 3 rebuilt, the current page drawn on rows 24-25.
/// The cursor is where it was afterwards.
void RefreshStatus();
/// Pages 1 and 2 from the session record (the last step of GetDorinfo).
void FillStatusPages();
/// Page 1-9 shown, or 10: the status lines off and rows 24-25 cleared.
void SelectStatusPage(std::uint8_t Page);
/// Keeps the cursor above the status rows after a line break.
void KeepAboveStatus();
/// The first Count words of Text (a word ends at a space; two spaces in a
/// row give an empty word), joined by single spaces.
std::string FirstWords(int Count, std::string_view Text);
/// Replaces the macros ~R ~S ~C ~A ~B of Line by their values at this
/// moment; any other "~" becomes "?". Line stays at most 78 characters.
void ExpandStatusMacros(Text<78>& Line);

}  // namespace torvex
